// "Text": what the frame editor's text tool writes, in which font, and its shadow.
#pragma once

#include <QDialog>
#include <QFont>
#include <functional>
#include <optional>

#include "gif_types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

enum class TShadowPosition { LeftTop, RightTop, RightBottom, LeftBottom };

class TTextForm : public QDialog {
  Q_OBJECT
public:
  explicit TTextForm(QWidget* parent = nullptr);

  QLineEdit* TextEdit = nullptr;
  QPushButton* FontButton = nullptr;
  QCheckBox* ShadowCheck = nullptr;
  QLineEdit* DisplacementEdit = nullptr;
  QComboBox* PositionBox = nullptr;
  QWidget* ColorShape = nullptr;
  QPushButton* ColorButton = nullptr;
  QLabel* PreviewLabel = nullptr;

  QString Text() const;
  QFont TextFont() const;
  // The colour the text is written in (the editor's foreground colour); the preview
  // shows it.
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor color);
  bool Shadow() const;
  TShadowPosition Position() const;
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor color);
  // The displacement as a whole number; none when its text is not one.
  std::optional<int> Displacement() const;

  // The font and colour dialogs; tests put their own answers here.
  std::function<bool(QFont& font)> ChooseFont;
  std::function<bool(TColor& color)> ChooseColor;

protected:
  void showEvent(QShowEvent* event) override;

private:
  void FontButtonClick();
  void ColorClick();

  TColor shadowColor_ = 0x808080;  // gray
  TColor fontColor_ = clBlack;
};
