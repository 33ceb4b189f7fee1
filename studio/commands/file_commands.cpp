/*
 * Connects the File commands (New, New blank, Open, Reopen, Close and Exit) to the session. Open
 * uses a kept file dialog whose filters come from the picture format table and the video clip
 * extensions; the session can move its starting place through OpenPathSuggested. New and New blank
 * each build a whole new document and hand it to ReplaceDocument under the command's caption, so
 * the replacement is one undoable step.
 */
#include "file_commands.h"

#include <QFileInfo>

#include "gif_errors.h"
#include "message_boxes.h"
#include "new_gif_form.h"
#include "picture_reader.h"
#include "small_forms.h"
#include "studio_actions.h"
#include "studio_dialogs.h"
#include "studio_session.h"
#include "studio_texts.h"
#include "video_clip.h"

QStringList OpenDialogFilters() {
  // Description as the user reads it, then the patterns the dialog matches with
  // (hidden from the user).
  QStringList all{"*.gif", "*.avi"};
  QStringList clips;
  // Clips have a filter of their own; "All formats" keeps its usual list.
  for (const std::string& extension : VideoClipExtensions()) clips << QString("*.%1").arg(extension.c_str());
  QStringList filters;
  for (const TPictureFormat& format : PictureFormats()) {
    if (format.Listing == TOpenListing::NotListed) continue;
    // Patterns are split on ';' with empty parts dropped and spaces trimmed, so "*.png; *.apng;"
    // gives "*.png *.apng".
    QStringList patterns = QString(format.Patterns).split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    filters << QString("%1 (%2)").arg(format.Description, patterns.join(' '));
    if (format.Listing == TOpenListing::AllFormats) all << patterns;
  }
  // The prepends run in reverse, so the list ends up as All formats, Gif files, Video for windows,
  // Videos and animations, each listed picture format, then All files; the dialog starts on the
  // first filter unless a kept filter replaces it.
  filters.prepend(QString("Videos and animations (%1)").arg(clips.join(' ')));
  filters.prepend(QString("Video for windows (*.avi) (*.avi)"));
  filters.prepend(QString("Gif files (*.gif) (*.gif)"));
  filters.prepend(QString("All formats (%1)").arg(all.join(' ')));
  filters << QString("All files (*)");
  return filters;
}

TFileCommands::TFileCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("FileCommands");
  OnCommand("NewProjAction", [this] { NewProjActionExecute(); });
  OnCommand("NewBlankAction", [this] { NewBlankActionExecute(); });
  OnCommand("OpenAction", [this] { OpenActionExecute(); });
  OnCommand("ReopenCiurrentAction", [this] { ReopenCiurrentActionExecute(); });
  OnCommand("CloseAction", [this] { CloseActionExecute(); });
  OnCommand("ExitAction", [this] { DialogParent()->window()->close(); });
  // The session's suggested path moves the dialog's starting place even before the dialog has been
  // shown.
  connect(&Session(), &TStudioSession::OpenPathSuggested, this, &TFileCommands::SetOpenDialogFileName);
}

TKeptFileDialog& TFileCommands::OpenGifDialog() {
  if (!openGifDialog_)
    openGifDialog_ = std::make_unique<TKeptFileDialog>(DialogParent(), "OpenGifDialog", [](QFileDialog& dialog) {
      SetUpOpenFileDialog(dialog, OpenDialogFilters());
    });
  return *openGifDialog_;
}

void TFileCommands::SetOpenDialogFileName(const QString& path) {
  QFileInfo info(path);
  // The folder part is made absolute; when it is empty, the kept folder is cleared and the next
  // dialog keeps its default folder.
  OpenGifDialog().SetPlace(info.dir().path().isEmpty() ? QString() : info.dir().absolutePath(), info.fileName());
}

void TFileCommands::OpenActionExecute() {
  TStudioSession& session = Session();
  session.SetPlaying(false);
  const QString path = OpenGifDialog().ChooseFile();
  if (path.isEmpty()) return;
  // The file goes into the recent list only when it opened successfully.
  if (session.OpenAnimationFile(path)) session.RememberRecentFile();
}

void TFileCommands::ReopenCiurrentActionExecute() {
  TStudioSession& session = Session();
  // An unsaved document, or a file deleted since it was opened, gives an error instead of a
  // reopen.
  if (session.CurrentFileName.isEmpty() || !QFileInfo::exists(session.CurrentFileName)) {
    ShowError(DialogParent(), StudioText::FileNotExists);
    return;
  }
  session.SetPlaying(false);
  session.OpenAnimationFile(session.CurrentFileName);
}

void TFileCommands::CloseActionExecute() {
  Session().SetPlaying(false);
  Session().CloseDocument();
}

// New and New blank ask about the open document first, and replace it only once the
// new one is made: a cancelled dialog or a refused size leaves it as it was.
void TFileCommands::NewProjActionExecute() {
  TStudioSession& session = Session();
  if (!session.MayLeaveDocument()) return;
  session.SetPlaying(false);
  TNewGIFForm& wizard = NewGIFForm();
  wizard.EngineDefaults = session.EngineDefaults;
  // A dialog accepted without producing an image counts as cancelled.
  if (wizard.exec() != QDialog::Accepted || !wizard.NewImage()) return;
  auto document = session.NewDocument();
  document->Assign(wizard.NewImage());
  session.ReplaceDocument(CommandText("NewProjAction"), std::move(document),
                          QString(StudioText::TitlePrefix) + StudioText::NewGif);
}

void TFileCommands::NewBlankActionExecute() {
  TStudioSession& session = Session();
  if (!session.MayLeaveDocument()) return;
  session.SetPlaying(false);
  TCreateGIFForm& dialog = CreateGIFForm();
  if (dialog.exec() != QDialog::Accepted) return;
  const int count = dialog.FrameCount();
  const int width = dialog.LabelledWidth(), height = dialog.LabelledHeight();
  // A zero count or size gets a notice; the negative or oversized values below are thrown as
  // errors, which Run shows in an error box.
  if (count == 0 || width == 0 || height == 0) {
    ShowErrorNotice(DialogParent(), StudioText::ParameterZero);
    return;
  }
  // Negative sizes and sizes beyond a GIF's 16-bit fields cannot make a frame.
  if (width < 0 || height < 0 || width > 65535 || height > 65535)
    throw std::runtime_error("Invalid image dimensions");
  // The product is taken in 64 bits so it cannot overflow before the budget test; 100 frames of
  // 1000×1000 come to 100,000,000 pixels.
  if (uint64_t(count) * uint64_t(width) * uint64_t(height) > session.EngineDefaults.MaxDocumentPixels)
    throw std::runtime_error(GifText::PixelBudgetExceeded);
  auto document = session.NewDocument();
  TBitmap blank(width, height, 8);
  // A two-entry palette, white then black, at 8 bits per pixel; the same blank picture is appended
  // once per requested frame.
  blank.SetPalette(TPalette{TRGB{255, 255, 255}, TRGB{0, 0, 0}});
  for (int i = 0; i < count; ++i) document->AppendFrame(blank);
  session.ReplaceDocument(CommandText("NewBlankAction"), std::move(document), StudioText::BlankTitle);
}
