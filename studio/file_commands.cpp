/*
 * Carries out the file menu. The constructor builds the open-file dialog and connects the New
 * blank, Open, Reopen and Close actions so each runs through the form's RunCommand, while Exit
 * closes the form directly. Open and Reopen stop playback and hand the path to the form. New blank
 * asks the blank-animation dialog for a frame count and size, checks them, and fills a fresh
 * document with identical white frames.
 */
#include "file_commands.h"

#include <QFileInfo>

#include "gif_errors.h"
#include "message_boxes.h"
#include "play_commands.h"
#include "reelcraft_form.h"
#include "small_forms.h"
#include "studio_actions.h"
#include "studio_texts.h"

QStringList OpenDialogFilters() {
  // Description as the user reads it, then the patterns the dialog matches with
  // (hidden from the user). Videos are not offered: this build reads none.
  static const char* const table[][2] = {
      {"All formats", "*.gif;*.jpg;*.jpeg;*.bmp;*.pcx;*.tga;*.tif;*.tiff;*.psd;*.pdd;*.pcd;*.wmf;*.png"},
      {"Gif files (*.gif)", "*.gif"},
      {"Bmp files (*.bmp)", "*.bmp"},
      {"Jpeg files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
      {"PCX (*.pcx)", "*.pcx"},
      {"TRGA (*.tga)", "*.tga"},
      {"Autodesk images (*.cel;*.pic)", "*.cel;*.pic"},
      {"SGI images (*.bw; *.rgb)", "*.bw; *.rgb"},
      {"Kodak Photo-CD images (*.pcd)", "*.pcd"},
      {"Photoshop images (*.psd;*.pdd)", "*.psd;*.pdd"},
      {"TIFF (*.tif;*.tiff)", "*.tif;*.tiff"},
      {"Metafiles(*.wmf)", "*.wmf"},
      {"PNG Files", "*.png"},
      {"All files", "*"},
  };
  // Each row becomes "description (patterns)" with the semicolons turned into spaces: "SGI images
  // (*.bw; *.rgb)" gets " (*.bw *.rgb)", and trimming drops the space the SGI row leaves after its
  // semicolon. HideNameFilterDetails keeps the added part out of sight.
  QStringList filters;
  for (const auto& row : table) {
    QStringList patterns = QString(row[1]).split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    filters << QString("%1 (%2)").arg(row[0], patterns.join(' '));
  }
  return filters;
}

TFileCommands::TFileCommands(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("FileCommands");
  OpenGifDialog = new QFileDialog(&form);
  OpenGifDialog->setObjectName("OpenGifDialog");
  OpenGifDialog->setOption(QFileDialog::DontUseNativeDialog);
  OpenGifDialog->setOption(QFileDialog::HideNameFilterDetails);
  OpenGifDialog->setAcceptMode(QFileDialog::AcceptOpen);
  OpenGifDialog->setFileMode(QFileDialog::ExistingFile);
  OpenGifDialog->setNameFilters(OpenDialogFilters());

  TStudioActions& actions = form.Actions();
  auto wire = [&](const char* name, void (TFileCommands::*handler)()) {
    connect(actions[name], &QAction::triggered, this, [this, handler] { form_.RunCommand([=, this] { (this->*handler)(); }); });
  };
  wire("NewBlankAction", &TFileCommands::NewBlankActionExecute);
  wire("OpenAction", &TFileCommands::OpenActionExecute);
  wire("ReopenCiurrentAction", &TFileCommands::ReopenCiurrentActionExecute);
  wire("CloseAction", &TFileCommands::CloseActionExecute);
  connect(actions["ExitAction"], &QAction::triggered, &form, &QWidget::close);
}

void TFileCommands::StopPlayback() { form_.PlayCommands().StopAnimationActionExecute(); }

void TFileCommands::SetOpenDialogFileName(const QString& path) {
  QFileInfo info(path);
  // A folder that is empty or no longer exists leaves the dialog in its current folder; the file
  // name is selected either way.
  if (!info.dir().path().isEmpty() && info.dir().exists()) OpenGifDialog->setDirectory(info.dir());
  OpenGifDialog->selectFile(info.fileName());
}

void TFileCommands::OpenActionExecute() {
  StopPlayback();
  if (OpenGifDialog->exec() != QDialog::Accepted || OpenGifDialog->selectedFiles().isEmpty()) return;
  const QString path = OpenGifDialog->selectedFiles().first();
  // The name is stored before opening, so Reopen later works on the chosen path.
  form_.CurrentFileName = path;
  form_.OpenAnimationFile(path);
  form_.RememberRecentFile();
}

void TFileCommands::ReopenCiurrentActionExecute() {
  // Checked before playback is stopped, so a missing file only shows the error and leaves a
  // running animation playing.
  if (form_.CurrentFileName.isEmpty() || !QFileInfo::exists(form_.CurrentFileName)) {
    ShowError(&form_, StudioText::FileNotExists);
    return;
  }
  StopPlayback();
  form_.OpenAnimationFile(form_.CurrentFileName);
}

void TFileCommands::CloseActionExecute() {
  StopPlayback();
  form_.CloseDocument();
}

void TFileCommands::NewBlankActionExecute() {
  // When CloseDocument returns false, the dialog is not shown.
  if (!form_.CloseDocument()) return;
  if (CreateGIFForm->exec() != QDialog::Accepted) return;
  const int count = CreateGIFForm->FrameCount();
  const int width = CreateGIFForm->LabelledWidth(), height = CreateGIFForm->LabelledHeight();
  if (count == 0 || width == 0 || height == 0) {
    ShowErrorNotice(&form_, StudioText::ParameterZero);
    return;
  }
  // Negative sizes and sizes beyond a GIF's 16-bit fields cannot make a frame.
  if (width < 0 || height < 0 || width > 65535 || height > 65535)
    throw std::runtime_error("Invalid image dimensions");
  // Computed in 64 bits so large products cannot overflow. For example, 10 frames of 320 x 240
  // give 768000 pixels, which must not exceed MaxDocumentPixels.
  if (uint64_t(count) * uint64_t(width) * uint64_t(height) > EngineSettings().MaxDocumentPixels)
    throw std::runtime_error(GifText::PixelBudgetExceeded);
  form_.CloseDocument();
  form_.CurrentFileName.clear();
  auto document = std::make_unique<TGifDocument>();
  form_.setWindowTitle(StudioText::BlankTitle);
  form_.SetStatusText(1, QString());
  // One 8-bit bitmap with a two-entry palette (white at index 0, black at index 1) is appended
  // once for every frame.
  TBitmap blank(width, height, 8);
  blank.SetPalette(TPalette{TRGB{255, 255, 255}, TRGB{0, 0, 0}});
  for (int i = 0; i < count; ++i) document->AppendFrame(blank);
  form_.Document = std::move(document);
  form_.AttachDocument();
  form_.MarkModified();
}
