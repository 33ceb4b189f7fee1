// "Extensions explorer": every frame's extension blocks and local colour map. The
// easy page sets the timing, looping and transparency of one frame or of all; the
// professional page lists the blocks with their fields, a hex dump of application
// data and the local palette, and adds, edits, deletes and saves blocks.
//
// It edits the host's document directly; after each change the host's shown copy
// is made afresh and the document marked modified. A field that is not a whole
// number or does not fit the block is refused with a message naming it, and
// nothing is changed.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <optional>

#include "extension_model.h"
#include "extensions_host.h"

class TPaletteBox;
class TEditPropertyForm;
class TExtensType;

// The transparent colour's swatch: a click chooses the colour.
class TTransparentSwatch : public QWidget {
  Q_OBJECT
public:
  explicit TTransparentSwatch(QWidget* parent);
  void SetColor(TColor color);
  TColor Color() const { return color_; }

signals:
  void Clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  TColor color_ = clBlack;
};

class TExtensionsForm : public QDialog {
  Q_OBJECT
public:
  // Node data: what a node stands for, its picture and the block or map it carries.
  enum TNodeKind { FrameNode = 0, ExtensionNode = 1, PaletteNode = 2 };
  static constexpr int KindRole = Qt::UserRole, PictureRole = Qt::UserRole + 1, ObjectRole = Qt::UserRole + 2;

  explicit TExtensionsForm(TExtensionsHost& host, QWidget* parent = nullptr);

  // The easy page shown, "Save" off, both trees rebuilt (what showing does).
  void FormShow();
  int exec() override;
  void Rebuild();

  int EasyFrameIndex = 0;
  int BlockFrameIndex = 0;

  QTabWidget* PageControl = nullptr;
  // Easy page
  QTreeWidget* EasyTreeView = nullptr;
  QLineEdit* DelayEdit = nullptr;
  QLineEdit* LoopsEdit = nullptr;
  QLineEdit* TransparentEdit = nullptr;
  TTransparentSwatch* ColorShape = nullptr;
  QPushButton* ColorButton = nullptr;
  QLabel* DisposalLabel = nullptr;
  QComboBox* DisposalList = nullptr;
  QCheckBox* TransparentCheck = nullptr;
  QCheckBox* WaitInputCheck = nullptr;
  QPushButton* ApplyButton = nullptr;
  QPushButton* ApplyAllButton = nullptr;
  // Professional page
  QTreeWidget* ExtenTree = nullptr;
  QTreeWidget* ListViewInfo = nullptr;
  QPlainTextEdit* MemoPreview = nullptr;
  TPaletteBox* PaintBoxPalette = nullptr;
  QLabel* StatusPanels[2] = {};
  QPushButton* AddButton = nullptr;
  QPushButton* EditButton = nullptr;
  QPushButton* DelButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QAction* EditPropertyAction = nullptr;
  TEditPropertyForm* EditPropertyForm = nullptr;
  TExtensType* ExtensType = nullptr;

  // The handlers, callable as the controls call them.
  void EasyTreeViewChange();
  void ApplyButtonClick();
  void ApplyAllButtonClick();
  void ColorButtonClick();
  void ExtenTreeChange();
  void EditpropertyClick();
  void SaveButtonClick();
  void DelButtonClick();
  void AddButtonClick();

private:
  QWidget* BuildEasyPage();
  QWidget* BuildBlockPage();
  // The easy page's fields read; nothing (after a message) when one is no number.
  std::optional<TEasyValues> ReadEasyPage();
  void ShowBlock(QTreeWidgetItem* node);
  void PaletteMouseMove(int index);
  void PaletteMouseUp(int index);
  TGifFrame* DocumentFrame(int index) const;
  TGifFrame* DisplayFrame(int index) const;
  QTreeWidgetItem* CurrentBlockNode() const;
  void SetLoadedText(const QString& text);
  void Changed();

  TExtensionsHost& host_;
  bool loadingText_ = false;
};
