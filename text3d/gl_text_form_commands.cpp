/*
 * Carries out the designer's tool-page commands and its mouse editing on the panel. Each command
 * changes the form's TScene and then calls Repaint. Where OpenGL state follows the scene (glyph
 * lists, lights, the texture size limit), the change goes through InContext. Object 0 is the text.
 * The text options and the quick colour both edit it through the shared TObjectOption dialog,
 * loading from the object and storing back into it. The light combo box index picks the light that
 * delete, options and dragging act on. A mouse press sets one of four drag flags, moves act on
 * them and a release clears them all.
 */
#include "gl_text_form.h"

#include <GL/gl.h>

#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

#include "color_swatch.h"
#include "designer_host.h"
#include "file_filter.h"
#include "gif_document.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "option_dialogs.h"
#include "picture_errors.h"
#include "scene_pass.h"
#include "scene_pictures.h"
#include "text3d_texts.h"

// The tool pages' commands and the mouse on the panel.

// --- "Text" page ---

void TGLTextForm::ClearButtonClick() {
  // The fog colour goes back to black and at most the first object, the text, is kept; a scene
  // with no objects stays empty. The selection is reset to object 0 either way.
  scene_.FogColor[0] = scene_.FogColor[1] = scene_.FogColor[2] = 0;
  scene_.Objects.resize(std::min<size_t>(scene_.Objects.size(), 1));
  scene_.Selected = 0;
  Repaint();
}

void TGLTextForm::BackButtonClick() {
  // Cancelling the file dialog keeps the current background, but the projection is still set and
  // the scene redrawn.
  const QString path = AskExistingFile(this, QString::fromUtf8(Text3DText::PictureFilter));
  if (!path.isEmpty()) LoadBackground(path);
  SetProjection();
  Repaint();
}

void TGLTextForm::LoadBackground(const QString& path) {
  try {
    // The picture is loaded at the panel's current pixel size. The background is replaced only
    // once the load has returned.
    auto picture = std::make_unique<TRgbPicture>(
        LoadBackgroundPicture(path, panel_->width(), panel_->height()));
    scene_.Background = std::move(picture);
  } catch (const std::exception& error) {
    // The old background stays.
    ShowException(this, error);
  }
}

void TGLTextForm::Shape1MouseDown() {
  // This colour dialog is shared with the quick colour swatch. The accepted colour's channels are
  // copied as bytes into BackgroundRGB, and the scene is redrawn even on cancel.
  if (colorDialog_->exec() == QDialog::Accepted) {
    shape1_->SetColor(colorDialog_->selectedColor());
    const QColor color = shape1_->Color();
    scene_.BackgroundRGB[0] = uint8_t(color.red());
    scene_.BackgroundRGB[1] = uint8_t(color.green());
    scene_.BackgroundRGB[2] = uint8_t(color.blue());
  }
  SetProjection();
  Repaint();
}

void TGLTextForm::TextEditChange() {
  // The text is stored as one byte per character in the glyph code page; characters without a code
  // become '?'. While fitted_ is set, every edit fits the text to the panel again.
  scene_.TextBytes = EncodeGlyphText(textEdit_->text());
  if (fitted_) FitText();
  Repaint();
}

void TGLTextForm::ToolButton2Click() {
  // Bold italic 16-pixel Times New Roman is only the dialog's starting choice. Only scalable fonts
  // are offered, and Qt's own dialog is used rather than the platform's.
  QFont proposed(QStringLiteral("Times New Roman"));
  proposed.setPixelSize(16);
  proposed.setBold(true);
  proposed.setItalic(true);
  QFontDialog dialog(proposed, this);
  dialog.setOptions(QFontDialog::ScalableFonts | QFontDialog::DontUseNativeDialog);
  if (dialog.exec() == QDialog::Accepted) SetGlyphFont(dialog.selectedFont());
}

void TGLTextForm::SetGlyphFont(const QFont& font) {
  // glyphFont_ keeps the user's choice, while outlines come from outlineFont_, which OutlineFont
  // may swap for the default family. Its note is empty when no swap happened.
  glyphFont_ = font;
  panel_->setFont(font);
  QString note;
  outlineFont_ = OutlineFont(font, &note);
  fontNote_->setText(note);
  // This rebuilds every glyph display list and metrics_ from the outline font. Lists are OpenGL
  // objects, so the context must be current.
  InContext([this] { BuildGlyphOutlines(outlineFont_, metrics_); });
  if (fitted_) FitText();
  Repaint();
}

// Frame navigation goes to the host; the designer's scene is left as it is.
void TGLTextForm::PrevButtonClick() { host_.PreviousFrame(); }
void TGLTextForm::NextButtonClick() { host_.NextFrame(); }

void TGLTextForm::SaveButtonClick() {
  TGifDocument* document = host_.Document();
  const int index = host_.SelectedFrame();
  // With no document, or with a selection outside the frame list, nothing happens, not even a
  // redraw.
  if (!document || index < 0 || index >= document->FrameItems().ItemCount()) return;
  TGifFrame* frame = document->FrameItems().FrameAt(index);
  const QImage picture = RenderPicture(false);
  // The document is marked modified before the size check, even when nothing is then written.
  host_.MarkModified();
  QSize size(frame->FrameWidth(), frame->FrameHeight());
  // The bitmap's size, when the frame has one, wins over the frame's own size. For example, a
  // 500x350 render for a 1000x700 bitmap is stretched to 1000x700 without keeping the aspect ratio
  // and without smoothing.
  if (const TBitmap* bitmap = frame->FrameBitmap()) size = QSize(bitmap->Width(), bitmap->Height());
  if (!picture.isNull() && !size.isEmpty()) {
    const QImage stretched =
        picture.size() == size
            ? picture
            : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // The picture is converted to 24-bit RGB before it becomes a host bitmap. FrameReplaced lets
    // the host react to the new graphic.
    const TBitmap bitmap = ImageToBitmap(stretched.convertToFormat(QImage::Format_RGB888));
    frame->ReplaceFromGraphic(&bitmap);
    host_.FrameReplaced();
  }
  Repaint();
}

void TGLTextForm::CloseButtonClick() { close(); }

void TGLTextForm::FogButtonClick() {
  scene_.FogOn = fogButton_->isChecked();
  Repaint();
}

// --- Text options ---

void TGLTextForm::LoadTexture(TSceneObject& object, const QString& path) {
  // 1024 is the limit used when no context exists yet. Otherwise the driver's GL_MAX_TEXTURE_SIZE
  // is read and handed to the loader.
  int maxSize = 1024;
  InContext([&] { glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize); });
  try {
    auto texture = std::make_unique<TRgbPicture>(LoadTexturePixels(path, maxSize));
    object.Texture = std::move(texture);
  } catch (const ETextureError&) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::ErrorReadTexture));
  }
}

void TGLTextForm::TextOptionButtonClick() {
  scene_.Selected = 0;
  TSceneObject& text = scene_.Objects.at(0);
  TObjectOption& dialog = *dialogs_.ObjectOption;
  dialog.LoadFrom(text);
  // While the dialog is open, its clear-texture action drops the text's texture at once, so a
  // later cancel does not restore it. The callback is removed afterwards so the shared dialog
  // keeps no reference to this window.
  dialog.OnClearTexture = [this] { scene_.Objects.at(0).Texture.reset(); };
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  dialog.OnClearTexture = nullptr;
  if (confirmed) {
    try {
      dialog.StoreInto(text, [&](const QString& path) { LoadTexture(text, path); });
    } catch (const std::exception& error) {
      ShowException(this, error);
    }
  }
  SetProjection();
  Repaint();
}

void TGLTextForm::ColorShapeMouseDown() {
  // The picker opens on the swatch's colour. ColorBox1Change runs even on cancel, applying the
  // swatch colour again.
  colorDialog_->setCurrentColor(colorShape_->Color());
  if (colorDialog_->exec() == QDialog::Accepted) colorShape_->SetColor(colorDialog_->selectedColor());
  ColorBox1Change();
}

void TGLTextForm::ColorBox1Change() {
  // Applies the quick colour through the text options dialog without showing it. The dialog is
  // loaded from the text, the swatch colour is set as ambient and emission, specular and diffuse
  // are set to white, and the result is stored back into the text.
  scene_.Selected = 0;
  TSceneObject& text = scene_.Objects.at(0);
  TObjectOption& dialog = *dialogs_.ObjectOption;
  dialog.LoadFrom(text);
  dialog.Ambient()->SetColor(colorShape_->Color());
  dialog.Emission()->SetColor(colorShape_->Color());
  dialog.Specular()->SetColor(Qt::white);
  dialog.Diffuse()->SetColor(Qt::white);
  try {
    dialog.StoreInto(text, [&](const QString& path) { LoadTexture(text, path); });
  } catch (const std::exception& error) {
    ShowException(this, error);
  }
  Repaint();
}

// --- Lights ---

void TGLTextForm::RebuildLightList() {
  // Lights are listed as 1, 2, …, so box index i is scene_.Lights[i]. No item is left selected, so
  // deleting, options and dragging need a new selection.
  lightsBox_->clear();
  for (size_t i = 0; i < scene_.Lights.size(); ++i) lightsBox_->addItem(QString::number(i + 1));
  lightsBox_->setCurrentIndex(-1);
}

bool TGLTextForm::RoomForLight() {
  // The limit is 8 until a context exists; after that MaxLights asks the current context. With the
  // limit already reached, the message names it and false is returned.
  int maxLights = 8;
  InContext([&] { maxLights = MaxLights(); });
  if (int(scene_.Lights.size()) < maxLights) return true;
  ShowErrorMessage(QString::fromUtf8(Text3DText::TooManyLights).arg(maxLights));
  return false;
}

void TGLTextForm::AddLight() {
  if (!RoomForLight()) return;
  // A default light is appended, selected in the list, and then filled from the light dialog's
  // current settings.
  scene_.Lights.emplace_back();
  const int index = int(scene_.Lights.size()) - 1;
  RebuildLightList();
  lightsBox_->setCurrentIndex(index);
  dialogs_.LightsForm->StoreInto(scene_.Lights[index]);
  InContext([&] {
    // The light's vector index is its OpenGL light number, so GL_LIGHT0 + index is the light just
    // sent. It is enabled at once only while lights are shown.
    SendLight(index, scene_.Lights[index]);
    if (showLightButton_->isChecked()) glEnable(GL_LIGHT0 + index);
  });
  SetProjection();
  Repaint();
}

void TGLTextForm::SwitchLightsOff() {
  // Keeps the button's check and label, lightsOn_ and the OpenGL light switches in step.
  showLightButton_->setChecked(false);
  showLightButton_->setText(QStringLiteral("Show"));
  lightsOn_ = false;
  InContext([this] { SwitchLights(scene_, false); });
}

void TGLTextForm::ShowLightButtonClick() {
  if (showLightButton_->isChecked()) {
    // Showing lights when there are none is refused: the button is unchecked again and no redraw
    // follows.
    if (scene_.Lights.empty()) {
      ShowErrorMessage(QString::fromUtf8(Text3DText::NoLights));
      showLightButton_->setChecked(false);
      return;
    }
    showLightButton_->setText(QStringLiteral("Hide"));
    lightsOn_ = true;
    InContext([this] { SwitchLights(scene_, true); });
  } else {
    SwitchLightsOff();
  }
  Repaint();
}

void TGLTextForm::CreateLightBtnClick() {
  // This check runs before the dialog opens, so a full scene is reported without asking for
  // settings; AddLight checks again.
  if (!RoomForLight()) return;
  if (dialogs_.LightsForm->exec() == QDialog::Accepted) AddLight();
}

void TGLTextForm::DelLightBtnClick() {
  const int selected = lightsBox_->currentIndex();
  // Index -1, which is what every list rebuild leaves, reports that no light is selected. Lights
  // are switched off before the erase, and each light after it moves down one index.
  if (selected < 0 || selected >= int(scene_.Lights.size())) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::NoLightSelected));
  } else {
    SwitchLightsOff();
    scene_.Lights.erase(scene_.Lights.begin() + selected);
  }
  RebuildLightList();
  Repaint();
}

void TGLTextForm::LightOptBtnClick() {
  // With no lights, the command also turns the light display off.
  if (scene_.Lights.empty()) {
    ShowErrorMessage(QString::fromUtf8(Text3DText::NoLights));
    SwitchLightsOff();
    Repaint();
    return;
  }
  const int selected = lightsBox_->currentIndex();
  if (selected < 0 || selected >= int(scene_.Lights.size())) return;
  TLightsForm& dialog = *dialogs_.LightsForm;
  dialog.LoadFrom(scene_.Lights[selected]);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.StoreInto(scene_.Lights[selected]);
  // Only the edited light is sent again, under its own index.
  InContext([&] { SendLight(selected, scene_.Lights[selected]); });
  SetProjection();
  Repaint();
}

// --- Fog ---

void TGLTextForm::FogOptionBtnClick() {
  TFogForm& dialog = *dialogs_.FogForm;
  // The dialog's swatch starts at the fog colour. Its colour is read back however the dialog was
  // closed.
  dialog.ShadeColor()->SetSceneColor(scene_.FogColor);
  dialog.exec();
  const QColor color = dialog.ShadeColor()->Color();
  // Each 0–255 channel is multiplied by 1/255: 255 gives 1.0 and 128 gives about 0.502. Alpha is
  // always 1.
  scene_.FogColor = {float(color.red() * 0.00392156862745098),
                     float(color.green() * 0.00392156862745098),
                     float(color.blue() * 0.00392156862745098), 1.0f};
  Repaint();
}

// --- Mouse ---

void TGLTextForm::Image1MouseDown(Qt::MouseButton button, QPoint at) {
  const int light = lightsBox_->currentIndex();
  // On the Light page with a valid light selected, presses drag that light; otherwise they act on
  // objects.
  const bool onLight = pages_->currentIndex() == LightPage && light >= 0 &&
                       light < int(scene_.Lights.size());
  if (button == Qt::LeftButton) {
    dragObjectRight_ = dragLightRight_ = false;
    lastX_ = at.x();
    lastY_ = at.y();
    if (onLight) {
      dragLightLeft_ = true;
    } else {
      // The object under the pointer is picked in the current context. Without a context Selected
      // stays unchanged. A negative result starts no drag.
      PrepareScene();
      InContext([&] { scene_.Selected = SelectObject(scene_, at.x(), at.y()); });
      if (scene_.Selected >= 0) dragObjectLeft_ = true;
      SetProjection();
    }
  } else {
    // A right-button press neither selects nor sets the last position.
    dragObjectLeft_ = dragLightLeft_ = false;
    if (onLight)
      dragLightRight_ = true;
    else if (scene_.Selected >= 0)
      dragObjectRight_ = true;
  }
  Repaint();
}

void TGLTextForm::Image1MouseMove(QPoint at) {
  // Deltas are measured from the last reported position, which is updated at the end of every
  // move, even when nothing is being dragged. A light drag takes precedence over an object drag.
  const int dX = at.x() - lastX_, dY = at.y() - lastY_;
  const int light = lightsBox_->currentIndex();
  const bool lightValid = light >= 0 && light < int(scene_.Lights.size());
  const bool objectValid = scene_.Selected >= 0 && scene_.Selected < int(scene_.Objects.size());
  if ((dragLightLeft_ || dragLightRight_) && lightValid) {
    TSceneLight& moved = scene_.Lights[light];
    if (dragLightLeft_) {
      // A left drag moves the light by whole pixels in X and Y. A right drag moves it in X and
      // puts half the vertical motion into Z: with dX=4 and dY=10, X gains 4 and Z gains 5.
      moved.Position[0] += float(dX);
      moved.Position[1] += float(dY);
    } else {
      moved.Position[2] += dY / 2.0f;
      moved.Position[0] += float(dX);
    }
    InContext([&] { SendLight(light, moved); });
    Repaint();
  } else if ((dragObjectLeft_ || dragObjectRight_) && objectValid) {
    TSceneObject& object = scene_.Objects[scene_.Selected];
    fitted_ = false;  // the user places the text from now on
    if (dragObjectLeft_) {
      // The checked Operations button picks the left-drag mode: move by pixels, scale by 1/100 per
      // pixel (50 px to the right adds 0.5 to ScaleX), or rotate by half the vertical motion about
      // X and half the horizontal motion about Y.
      if (moveButton_->isChecked()) {
        object.X += float(dX);
        object.Y += float(dY);
      } else if (scaleButton_->isChecked()) {
        object.ScaleX += dX / 100.0;
        object.ScaleY += dY / 100.0;
      } else {
        object.RotationX += dY / 2.0;
        object.RotationY += dX / 2.0;
      }
    } else {
      // A right drag works on depth: ScaleZ gains dY/10 in scale mode and RotationZ gains dY/2 in
      // rotate mode. In move mode it changes nothing.
      if (scaleButton_->isChecked())
        object.ScaleZ += dY / 10.0;
      else if (rotateButton_->isChecked())
        object.RotationZ += dY / 2.0;
    }
    Repaint();
  }
  lastX_ = at.x();
  lastY_ = at.y();
}

void TGLTextForm::Image1MouseUp() {
  // Every drag ends, whichever button was released.
  dragObjectLeft_ = dragObjectRight_ = dragLightLeft_ = dragLightRight_ = false;
  panel_->setCursor(Qt::ArrowCursor);
  Repaint();
}
