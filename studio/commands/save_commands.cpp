/*
 * Saves the session's animation and exports frames. Save chooses a writer from the upper-cased
 * extension of the current file name. BMP, PNG and JPG write only the selected frame. AVI is
 * written from a copy on a background thread. GIF writes the session's saved copy, and any other
 * extension goes through Save as. Save as stores the new name and then runs Save again. Two save
 * dialogs are created on first use and kept. The export dialog does not confirm overwriting, so
 * Export frame asks about an existing file itself.
 */
#include "save_commands.h"

#include <QFileInfo>

#include "avi_file.h"
#include "background_work.h"
#include "bmp_writer.h"
#include "frame_list_edits.h"
#include "frame_options.h"
#include "gif_errors.h"
#include "gif_frame.h"
#include "gif_stream.h"
#include "message_boxes.h"
#include "small_forms.h"
#include "studio_actions.h"
#include "studio_dialogs.h"
#include "studio_session.h"
#include "studio_texts.h"

namespace {
// Each filter becomes "description (patterns)" with ';' turned into spaces. For example, {"Jpg
// files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"} becomes "Jpg files (*.jpg;*.jpeg) (*.jpg *.jpeg)".
std::unique_ptr<TKeptFileDialog> MakeSaveDialog(QWidget* owner, const char* name, const char* suffix,
                                               const std::vector<std::pair<const char*, const char*>>& filters,
                                               bool confirmOverwrite = true) {
  QStringList list;
  for (const auto& [description, patterns] : filters)
    list << QString("%1 (%2)").arg(description, QString(patterns).replace(';', ' '));
  return std::make_unique<TKeptFileDialog>(owner, name, [suffix, list, confirmOverwrite](QFileDialog& dialog) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilters(list);
    if (!confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  });
}

// Converts to the local file-name encoding used by the std::string file functions.
std::string Path(const QString& path) { return QFile::encodeName(path).toStdString(); }
// Gives the suffix as ".GIF" for "a/b.gif", and just "." when there is no suffix. The comparisons
// below rely on this form.
QString UpperExtension(const QString& path) { return "." + QFileInfo(path).suffix().toUpper(); }
}  // namespace

void WritePictureSafely(const TBitmap& bitmap, const QString& path, const TPictureWriteOptions& options) {
  // The writer is found from the path. When none matches, the bitmap is encoded as BMP, and either
  // way the bytes go through WriteFileReplacing.
  TPictureWriter write = FindPictureWriter(Path(path));
  WriteFileReplacing(Path(path), write ? write(bitmap, options) : EncodeBmp(bitmap));
}

// A single frame is saved as a one-frame GIF document of its own.
void WriteFrameGif(const TBitmap& bitmap, const QString& path) {
  TGifDocument single;
  single.AppendFrame(bitmap);
  single.SaveToFile(Path(path));
}

TSaveCommands::TSaveCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("SaveCommands");
  OnCommand("SaveAction", [this] { SaveActionExecute(); });
  OnCommand("SaveAsAction", [this] { SaveAsActionExecute(); });
  OnCommand("ExportFrameAction", [this] { ExportFrameActionExecute(); });
  OnCommand("ExportAllFramesAction", [this] { ExportAllFramesActionExecute(); });
  // The save question's Yes saves as Save does; an error then is shown and the
  // document stays.
  Session().SaveDocument = [this] {
    bool saved = false;
    try {
      saved = SaveActionExecute();
    } catch (const std::exception& error) {
      ShowException(DialogParent(), error);
    }
    return saved;
  };
}

TKeptFileDialog& TSaveCommands::SaveGif() {
  // The kept dialog is created on first use and then returned again, keeping its folder and
  // filter.
  if (!saveGif_)
    saveGif_ = MakeSaveDialog(DialogParent(), "SaveGif", "gif",
                              {{"Gif files (*.GIF)", "*.gif"},
                               {"Jpg files (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
                               {"Bmp files (*.bmp)", "*.bmp"},
                               {"Video for windows (*.avi)", "*.avi"},
                               {"PNG Files", "*.png"}});
  return *saveGif_;
}

TKeptFileDialog& TSaveCommands::ExportDialog1() {
  if (!exportDialog1_) {
    // Export to file asks about an existing file itself.
    exportDialog1_ = MakeSaveDialog(DialogParent(), "ExportDialog1", "bmp",
                                    {{"BMP Files", "*.bmp"},
                                     {"GIF Files", "*.gif"},
                                     {"JPG and JPEG Files", "*.jpg;*.jpeg"},
                                     {"PNG Files", "*.png"}},
                                    false);
  }
  return *exportDialog1_;
}

TBitmap TSaveCommands::SelectedFrameBitmap() const {
  if (!Session().Document || Session().Document->FrameItems().ItemCount() == 0)
    throw EGifError(GifText::ImageIsEmpty);
  // The selection is clamped into 0..count-1, so an out-of-range selection still picks an existing
  // frame.
  const int index = std::clamp(Session().SelectedFrame, 0, Session().Document->FrameItems().ItemCount() - 1);
  // With the frame's transparency, which a PNG keeps.
  TGifFrame* frame = Session().Document->FrameItems().FrameAt(index);
  // A blank frame is refused the same way as an empty animation.
  if (frame->IsBlank()) throw EGifError(GifText::ImageIsEmpty);
  return FramePicture(*frame);
}

bool TSaveCommands::SaveActionExecute() {
  // A name is asked for when there is none, or when the file is a PCX, which is not written back
  // under that name.
  if (Session().CurrentFileName.isEmpty() || UpperExtension(Session().CurrentFileName) == ".PCX") {
    const QString chosen = SaveGif().ChooseFile();
    if (chosen.isEmpty()) return false;
    Session().CurrentFileName = chosen;
  }
  // The modified flag, title and recent list are only updated once the write reports success.
  if (!WriteCurrentFile()) return false;
  Session().SetModified(false);
  Session().SetTitleFile(Session().CurrentFileName);
  Session().RememberRecentFile();
  return true;
}

bool TSaveCommands::WriteCurrentFile() {
  const QString name = Session().CurrentFileName;
  const QString extension = UpperExtension(name);
  if (extension == ".BMP" || extension == ".PNG") {
    // Only the selected frame is written, not the animation.
    WritePictureSafely(SelectedFrameBitmap(), name);
  } else if (extension == ".JPG") {
    // The bitmap is taken first, so an empty animation raises its error before the JPEG options
    // dialog appears.
    TBitmap bitmap = SelectedFrameBitmap();
    TSaveJPEGForm& options = SaveJPEGForm();
    if (options.exec() != QDialog::Accepted) return false;
    WritePictureSafely(bitmap, name, TPictureWriteOptions{options.Options()});
  } else if (extension == ".AVI") {
    // A copy with its colour maps merged is written; the document stays as it is.
    if (!Session().Document) return false;
    TStudioSession& session = Session();
    // At least 1, so the percentage below never divides by zero. With 12 frames, position 3 gives
    // 25 percent.
    const int frames = std::max(1, session.Document->FrameItems().ItemCount());
    // Written off this thread from a copy of its own; Cancel leaves the old file.
    TGifDocument copy;
    // The background work writes this copy, not the session's document.
    copy.Assign(session.Document.get());
    const std::string path = Path(name);
    if (TBackgroundWork::Run(DialogParent(), GifText::Saving, [&](TWorkControl& work) {
          TAviProgress progress;
          progress.SetPosition = [&](int position) {
            // A stop request is checked at each position reported by the writer.
            work.CheckStop();
            work.SetPercent(position * 100 / frames);
          };
          SaveAnimationAsAVI(copy, path, progress);
        }) == TWorkResult::Cancelled)
      return false;
  } else if (extension == ".GIF") {
    // A copy with the save options applied is written; the document stays as it is.
    const std::unique_ptr<TGifDocument> saved = Session().SavedCopy();
    if (!saved) return false;
    saved->SaveToFile(Path(name));
  } else {
    // Formats this program cannot write (".JPEG" included) go through Save as,
    // which saves again under the new name.
    return SaveAsActionExecute();
  }
  return true;
}

bool TSaveCommands::SaveAsActionExecute() {
  if (!Session().CurrentFileName.isEmpty()) {
    QFileInfo info(Session().CurrentFileName);
    // The dialog starts at the current file's folder and name. If that folder no longer exists,
    // only the name is set.
    SaveGif().SetPlace(info.dir().exists() ? info.dir().absolutePath() : QString(), info.fileName());
  }
  const QString chosen = SaveGif().ChooseFile();
  if (chosen.isEmpty()) return false;
  // The new name is kept even if the save that follows returns false.
  Session().CurrentFileName = chosen;
  Session().SetTitleFile(Session().CurrentFileName);
  return SaveActionExecute();
}

void TSaveCommands::ExportFrameActionExecute() {
  TBitmap bitmap = SelectedFrameBitmap();
  // The dialog is shared by both export commands; its title says which one runs.
  ExportDialog1().Dialog().setWindowTitle("Export frame to file");
  const QString name = ExportDialog1().ChooseFile();
  if (name.isEmpty()) return;
  // The export dialog was made without overwrite confirmation, so the question is asked here.
  if (QFileInfo::exists(name) && !AskOverwrite(DialogParent(), name)) return;
  const QString extension = UpperExtension(name);
  if (extension == ".GIF")
    WriteFrameGif(bitmap, name);
  else if (extension == ".JPG" || extension == ".PNG")
    // The dialog offers PNG, so PNG is what the user gets.
    WritePictureSafely(bitmap, name);
  else
    // Any other name gets a bitmap, whatever its extension says.
    WriteFileReplacing(Path(name), EncodeBmp(bitmap));
}

void TSaveCommands::ExportAllFramesActionExecute() {
  if (!Session().Document) return;
  ExportDialog1().Dialog().setWindowTitle("Export all frames");
  const QString chosen = ExportDialog1().ChooseFile();
  if (chosen.isEmpty()) return;
  QFileInfo info(chosen);
  // The suffix and its dot are cut off. For example, "out/anim.png" gives the stem "out/anim", and
  // a name without a suffix is kept whole.
  const QString stem = info.suffix().isEmpty() ? chosen : chosen.left(chosen.size() - info.suffix().size() - 1);
  const QString extension = UpperExtension(chosen);
  // Frame files are numbered from 1, and no overwrite question is asked for them.
  const int count = Session().Document->FrameItems().ItemCount();
  for (int i = 0; i < count; ++i) {
    TGifFrame* frame = Session().Document->FrameItems().FrameAt(i);
    TBitmap* bitmap = frame->FrameBitmap();
    // Frames without a bitmap are skipped, but the numbering still follows the frame index, so the
    // file names have gaps.
    if (!bitmap) continue;
    const QString base = stem + QString::number(i + 1);
    // Only GIF and JPG keep their type. Any other choice, PNG included, writes "stem<n>.bmp".
    if (extension == ".GIF")
      WriteFrameGif(*bitmap, base + ".gif");
    else if (extension == ".JPG")
      WritePictureSafely(*bitmap, base + ".jpg");
    else
      WritePictureSafely(*bitmap, base + ".bmp");
  }
}
