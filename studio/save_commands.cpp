/*
 * Writes the open animation or its selected frame to disk in the format the file name's extension
 * picks. Save and Save as share one pair of paths: SaveActionExecute asks for a name only when
 * none can be written to, then WriteCurrentFile picks the writer, and an extension it cannot write
 * sends control to Save as, which saves again under the new name. The commands read the document,
 * selected frame and file name from the main window and write the name back. Export to file and
 * Export All frames use a second dialog and never touch the document's name or modified state.
 */
#include "save_commands.h"

#include <QFileInfo>

#include "bmp_writer.h"
#include "gif_frame.h"
#include "gif_stream.h"
#include "message_boxes.h"
#include "png_codec.h"
#include "reelcraft_form.h"
#include "small_forms.h"
#include "studio_actions.h"
#include "studio_texts.h"

namespace {
// Each filter's patterns are separated by ';' in the table but by spaces in the dialog, so
// "*.jpg;*.jpeg" is shown as "(*.jpg *.jpeg)"; the default suffix is added when the typed name has
// none.
QFileDialog* MakeSaveDialog(QWidget* owner, const char* name, const char* suffix,
                            const std::vector<std::pair<const char*, const char*>>& filters) {
  auto* dialog = new QFileDialog(owner);
  dialog->setObjectName(name);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setOption(QFileDialog::HideNameFilterDetails);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(suffix);
  QStringList list;
  for (const auto& [description, patterns] : filters)
    list << QString("%1 (%2)").arg(description, QString(patterns).replace(';', ' '));
  dialog->setNameFilters(list);
  return dialog;
}

// The file name in the system's own encoding, for the engine's std::string file functions.
std::string Path(const QString& path) { return QFile::encodeName(path).toStdString(); }
// Only the last suffix counts, upper-cased: "clip.anim.gif" gives ".GIF", a name with no suffix
// gives ".".
QString UpperExtension(const QString& path) { return "." + QFileInfo(path).suffix().toUpper(); }
}  // namespace

void WriteBmpSafely(const TBitmap& bitmap, const QString& path) {
  WriteFileReplacing(Path(path), EncodeBmp(bitmap));
}

void WritePngSafely(const TBitmap& bitmap, const QString& path) {
  WriteFileReplacing(Path(path), EncodePng(bitmap));
}

void WriteJpegSafely(const TBitmap& bitmap, const QString& path, const TJpegOptions& options) {
  WriteFileReplacing(Path(path), EncodeJpeg(bitmap, options));
}

void WriteFrameGif(const TBitmap& bitmap, const QString& path) {
  TGifDocument single;
  single.AppendFrame(bitmap);
  single.SaveToFile(Path(path));
}

void FitScreenToFrames(TGifDocument& document, bool& changed) {
  // Frames at an offset need the screen to reach their right and bottom edges; the
  // largest width and height alone would cut them off.
  int right = 0, bottom = 0;
  for (const auto& frame : document.FrameItems()) {
    right = std::max(right, frame->FrameLeft() + frame->FrameWidth());
    bottom = std::max(bottom, frame->FrameTop() + frame->FrameHeight());
  }
  // GIF screen sizes are 16-bit, so edges beyond 65535 are cut to it.
  right = std::min(right, 0xFFFF);
  bottom = std::min(bottom, 0xFFFF);
  TGifHeader& header = document.ScreenHeader();
  changed = false;
  // The screen is set to exactly the edges found, so it may shrink as well as grow; the second
  // call reads the width the first one may already have set.
  if (right != header.ScreenWidth()) {
    header.SetScreenSize(right, header.ScreenHeight());
    changed = true;
  }
  if (bottom != header.ScreenHeight()) {
    header.SetScreenSize(header.ScreenWidth(), bottom);
    changed = true;
  }
}

TSaveCommands::TSaveCommands(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("SaveCommands");
  SaveGif = MakeSaveDialog(&form, "SaveGif", "gif",
                           {{"Gif files (*.GIF)", "*.gif"},
                            {"Jpg files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
                            {"Bmp files (*.bmp)", "*.bmp"},
                            {"PNG Files", "*.png"}});
  ExportDialog1 = MakeSaveDialog(&form, "ExportDialog1", "bmp",
                                 {{"BMP Files", "*.bmp"},
                                  {"GIF Files", "*.gif"},
                                  {"JPG and JPEG Files", "*.jpg;*.jpeg"},
                                  {"PNG Files", "*.png"}});
  // Export to file asks about an existing file itself.
  ExportDialog1->setOption(QFileDialog::DontConfirmOverwrite);

  TStudioActions& actions = form.Actions();
  // Every command goes through RunCommand, so an error a writer throws ends in the window's error
  // box.
  connect(actions["SaveAction"], &QAction::triggered, this, [this] { form_.RunCommand([this] { SaveActionExecute(); }); });
  connect(actions["SaveAsAction"], &QAction::triggered, this, [this] { form_.RunCommand([this] { SaveAsActionExecute(); }); });
  connect(actions["ExportFrameAction"], &QAction::triggered, this,
          [this] { form_.RunCommand([this] { ExportFrameActionExecute(); }); });
  connect(actions["ExportAllFramesAction"], &QAction::triggered, this,
          [this] { form_.RunCommand([this] { ExportAllFramesActionExecute(); }); });
}

TBitmap TSaveCommands::SelectedFrameBitmap() const {
  if (!form_.Document || form_.Document->FrameItems().ItemCount() == 0)
    throw EGifError(GifText::ImageIsEmpty);
  // A selection past the end is pulled back to the last frame: SelectedFrame 7 with 5 frames gives
  // frame 4.
  const int index = std::clamp(form_.SelectedFrame, 0, form_.Document->FrameItems().ItemCount() - 1);
  // With the frame's transparency, which a PNG keeps.
  TBitmap picture = FramePicture(*form_.Document->FrameItems().FrameAt(index));
  if (picture.Empty()) throw EGifError(GifText::ImageIsEmpty);
  return picture;
}

bool TSaveCommands::SaveActionExecute() {
  // A PCX file cannot be written back, so it is treated like an unnamed document and the save
  // dialog is shown.
  if (form_.CurrentFileName.isEmpty() || UpperExtension(form_.CurrentFileName) == ".PCX") {
    if (SaveGif->exec() != QDialog::Accepted || SaveGif->selectedFiles().isEmpty()) return false;
    form_.CurrentFileName = SaveGif->selectedFiles().first();
  }
  if (!WriteCurrentFile()) return false;
  // Only after a write that completed does Save lose its enabled state, so a cancelled JPEG dialog
  // or a thrown error leaves the document marked modified.
  form_.SaveAction->setEnabled(false);
  form_.SetTitleFile(form_.CurrentFileName);
  form_.RememberRecentFile();
  return true;
}

bool TSaveCommands::WriteCurrentFile() {
  const QString name = form_.CurrentFileName;
  const QString extension = UpperExtension(name);
  if (extension == ".BMP") {
    WriteBmpSafely(SelectedFrameBitmap(), name);
  } else if (extension == ".PNG") {
    WritePngSafely(SelectedFrameBitmap(), name);
  } else if (extension == ".JPG") {
    // The picture is fetched before the options dialog, so an empty document fails without asking
    // about quality first.
    TBitmap bitmap = SelectedFrameBitmap();
    if (SaveJPEGForm->exec() != QDialog::Accepted) return false;
    WriteJpegSafely(bitmap, name, SaveJPEGForm->Options());
  } else if (extension == ".GIF") {
    if (!form_.Document) return false;
    bool changed = false;
    // The fitted screen goes into the document itself; the display copy is rebuilt from it because
    // the GIF written is the display copy, not the document.
    FitScreenToFrames(*form_.Document, changed);
    if (changed) form_.ReplaceDisplayCopy();
    TGifDocument* display = form_.DisplayCopy();
    if (!display) return false;
    display->SaveToFile(Path(name));
  } else {
    // Formats this program cannot write (".JPEG" included) go through Save as,
    // which saves again under the new name.
    return SaveAsActionExecute();
  }
  return true;
}

bool TSaveCommands::SaveAsActionExecute() {
  if (!form_.CurrentFileName.isEmpty()) {
    QFileInfo info(form_.CurrentFileName);
    // The dialog starts in the current file's folder with its name filled in, so Save as on an
    // open file needs only a new name.
    if (info.dir().exists()) SaveGif->setDirectory(info.dir());
    SaveGif->selectFile(info.fileName());
  }
  if (SaveGif->exec() != QDialog::Accepted || SaveGif->selectedFiles().isEmpty()) return false;
  form_.CurrentFileName = SaveGif->selectedFiles().first();
  form_.SetTitleFile(form_.CurrentFileName);
  // SaveActionExecute now finds a name and does not ask again, unless the name is a PCX.
  return SaveActionExecute();
}

void TSaveCommands::ExportFrameActionExecute() {
  // Taken before the dialog, so an empty document reports its error without asking for a name.
  TBitmap bitmap = SelectedFrameBitmap();
  if (ExportDialog1->exec() != QDialog::Accepted || ExportDialog1->selectedFiles().isEmpty()) return;
  const QString name = ExportDialog1->selectedFiles().first();
  // The dialog was told not to confirm overwriting, so this is the only question asked.
  if (QFileInfo::exists(name) && !AskOverwrite(&form_, name)) return;
  const QString extension = UpperExtension(name);
  if (extension == ".GIF")
    WriteFrameGif(bitmap, name);
  else if (extension == ".JPG")
    WriteJpegSafely(bitmap, name, TJpegOptions{});
  else if (extension == ".PNG")
    // The dialog offers PNG, so PNG is what the user gets.
    WritePngSafely(bitmap, name);
  else
    WriteBmpSafely(bitmap, name);
}

void TSaveCommands::ExportAllFramesActionExecute() {
  if (!form_.Document) return;
  if (ExportDialog1->exec() != QDialog::Accepted || ExportDialog1->selectedFiles().isEmpty()) return;
  const QString chosen = ExportDialog1->selectedFiles().first();
  QFileInfo info(chosen);
  // The chosen name without its suffix is the base for every file: "/tmp/anim.bmp" gives
  // "/tmp/anim1.bmp", "/tmp/anim2.bmp", and so on.
  const QString stem = info.suffix().isEmpty() ? chosen : chosen.left(chosen.size() - info.suffix().size() - 1);
  const QString extension = UpperExtension(chosen);
  const int count = form_.Document->FrameItems().ItemCount();
  for (int i = 0; i < count; ++i) {
    TGifFrame* frame = form_.Document->FrameItems().FrameAt(i);
    TBitmap* bitmap = frame->FrameBitmap();
    // A frame with no bitmap is skipped, but numbering still follows frame positions, so the file
    // numbers stay matched to frames and one number is left out.
    if (!bitmap) continue;
    const QString base = stem + QString::number(i + 1);
    if (extension == ".GIF")
      WriteFrameGif(*bitmap, base + ".gif");
    else if (extension == ".JPG")
      WriteJpegSafely(*bitmap, base + ".jpg", TJpegOptions{});
    else
      WriteBmpSafely(*bitmap, base + ".bmp");
  }
}
