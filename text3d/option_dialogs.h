// The designer's three option dialogs: object (colour, material, texture), light
// colours and fog. They are made once and keep their controls between uses and
// between openings of the designer.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "scene.h"

class QColorDialog;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class TColorSwatch;

// A fixed 296 x 311 dialog with one page control above its buttons.
class TOptionDialog : public QDialog {
  Q_OBJECT
public:
  TOptionDialog(const QString& caption, const QString& name, bool withCancel, QWidget* parent);
  QTabWidget* Pages() const { return pages_; }

protected:
  // A page with its heading; controls go into the returned layout.
  QVBoxLayout* AddPage(const QString& title, const QString& heading);
  TColorSwatch* AddSwatch(QWidget* page, const QString& name, QSize size);
  // A swatch on the page as a captioned row of form.
  TColorSwatch* AddSwatchRow(QWidget* page, QFormLayout* form, const QString& caption, const QString& name,
                             QSize size);
  // Colour dialog preset with the swatch's colour; on OK the swatch takes the choice.
  void EditSwatch(TColorSwatch* swatch);

private:
  QTabWidget* pages_ = nullptr;
  QColorDialog* colorDialog_ = nullptr;
};

class TObjectOption : public TOptionDialog {
  Q_OBJECT
public:
  explicit TObjectOption(QWidget* parent = nullptr);

  void LoadFrom(const TSceneObject& object);
  // Stores the controls; loadTexture reads the texture from an existing file named in
  // the file name box (and reports its own failures).
  void StoreInto(TSceneObject& object, const std::function<void(const QString&)>& loadTexture);
  // Run by "Clear": frees the edited object's texture at once.
  std::function<void()> OnClearTexture;

  TColorSwatch* ObjectColor() const { return colorShape_; }
  TColorSwatch* Ambient() const { return ambientShape_; }
  TColorSwatch* Diffuse() const { return diffuseShape_; }
  TColorSwatch* Specular() const { return specularShape_; }
  TColorSwatch* Emission() const { return emissShape_; }
  QLineEdit* FileNameEdit() const { return fileNameEdit_; }

protected:
  void showEvent(QShowEvent* event) override;

private:
  void ChooseFileBtnClick();

  TColorSwatch* colorShape_ = nullptr;
  QSpinBox* optionEdits_[4] = {};
  TColorSwatch* ambientShape_ = nullptr;
  TColorSwatch* diffuseShape_ = nullptr;
  TColorSwatch* specularShape_ = nullptr;
  TColorSwatch* emissShape_ = nullptr;
  QSpinBox* slicesMEdit_ = nullptr;
  QLineEdit* fileNameEdit_ = nullptr;
  QComboBox* textureMode_ = nullptr;
  QComboBox* textureWrap_ = nullptr;
  QComboBox* minFilter_ = nullptr;
  QComboBox* maxFilter_ = nullptr;
};

class TLightsForm : public TOptionDialog {
  Q_OBJECT
public:
  explicit TLightsForm(QWidget* parent = nullptr);
  void LoadFrom(const TSceneLight& light);
  // Ambient, diffuse and specular from the swatches, alpha 1; the position stays.
  void StoreInto(TSceneLight& light) const;

  TColorSwatch* Ambient() const { return ambientShape_; }
  TColorSwatch* Diffuse() const { return diffuseShape_; }
  TColorSwatch* Specular() const { return specularShape_; }

private:
  TColorSwatch* ambientShape_ = nullptr;
  TColorSwatch* diffuseShape_ = nullptr;
  TColorSwatch* specularShape_ = nullptr;
};

class TFogForm : public TOptionDialog {
  Q_OBJECT
public:
  explicit TFogForm(QWidget* parent = nullptr);
  // Fog type and density as the scene pass reads them.
  TFogSettings Settings() const;
  TColorSwatch* ShadeColor() const { return shadeColor_; }
  QSpinBox* DensityEdit() const { return densityEdit_; }
  QRadioButton* TypeButton(int type) const { return typeButtons_[type - 1]; }

private:
  TColorSwatch* shadeColor_ = nullptr;
  QSpinBox* densityEdit_ = nullptr;
  QRadioButton* typeButtons_[3] = {};
};

// The three dialogs, made once (the studio makes them at the designer's first opening).
// A parent (the main window) may own them; otherwise these go with this holder.
struct TDesignerDialogs {
  explicit TDesignerDialogs(QWidget* parent = nullptr);
  ~TDesignerDialogs();
  TDesignerDialogs(const TDesignerDialogs&) = delete;
  TDesignerDialogs& operator=(const TDesignerDialogs&) = delete;
  QPointer<TObjectOption> ObjectOption;
  QPointer<TLightsForm> LightsForm;
  QPointer<TFogForm> FogForm;
};
