#include "frame_commands.h"

#include <QFileInfo>

#include "clipboard.h"
#include "frame_list_edits.h"
#include "gif_errors.h"
#include "message_boxes.h"
#include "picture_reader.h"
#include "studio_actions.h"
#include "studio_session.h"
#include "studio_texts.h"

QStringList ImportDialogFilters() {
  QStringList all{"*.gif"};
  QStringList filters{"Gif files (*.gif) (*.gif)"};
  for (const TPictureFormat& format : PictureFormats()) {
    if (!format.ImportDescription) continue;
    QStringList patterns = QString(format.Patterns).split(';', Qt::SkipEmptyParts);
    for (QString& p : patterns) p = p.trimmed();
    filters << QString("%1 (%2)").arg(format.ImportDescription, patterns.join(' '));
    all << patterns;
  }
  filters.prepend(QString("All (*.gif;*.jpg;*.jpeg;*.bmp;*.pcx;*.tga;*.bw;*.cel;*.pic;*.pcd;*.psd;*.pdd;*.tif;*.tiff) (%1)")
                      .arg(all.join(' ')));
  filters << QString("All files (*)");
  return filters;
}

TFrameCommands::TFrameCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("FrameCommands");
  OnCommand("AddFrameAction", [this] { AddFrameActionExecute(); });
  OnCommand("InsertAction", [this] { InsertActionExecute(); });
  OnCommand("InsertFromFileAction", [this] { InsertActionExecute(); });
  OnCommand("InsertCopySelectedAction", [this] { InsertCopySelectedActionExecute(); });
  OnCommand("DeleteFrameAction", [this] { DeleteFrameActionExecute(); });
  OnCommand("DeleteFromFrameListAction", [this] { DeleteFromFrameListActionExecute(); });
  OnCommand("ImportFrameAction", [this] { ImportFrameActionExecute(); });
  OnCommand("CopyFrameToClipbrdAction", [this] { CopyFrameToClipbrdActionExecute(); });
  OnCommand("MoveUpAction", [this] { MoveUpActionExecute(); });
  OnCommand("MoveDownAction", [this] { MoveDownActionExecute(); });
  OnCommand("ReverseAction", [this] { ReverseActionExecute(); });
}

TKeptFileDialog& TFrameCommands::ImportDialog1() {
  if (!importDialog1_)
    importDialog1_ = std::make_unique<TKeptFileDialog>(DialogParent(), "ImportDialog1", [](QFileDialog& dialog) {
      SetUpOpenFileDialog(dialog, ImportDialogFilters());
    });
  return *importDialog1_;
}

QString TFrameCommands::ChooseImportFile() { return ImportDialog1().ChooseFile(); }

void TFrameCommands::InsertPicture(const TBitmap& picture) {
  TStudioSession& session = Session();
  session.SelectedFrame = InsertFrame(*session.Document, session.SelectedFrame, picture);
}

void TFrameCommands::AddFrameActionExecute() {
  TStudioSession& session = Session();
  TGifDocument& document = *session.Document;
  const int count = document.FrameItems().ItemCount();
  TBitmap picture = count > 0 ? FramePicture(*document.FrameItems().FrameAt(count - 1)) : BlankFrameBitmap();
  document.AppendFrame(picture);
  session.SelectedFrame = document.FrameItems().ItemCount() - 1;
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.RequantizeFrames();
  session.MarkModified();
}

void TFrameCommands::InsertActionExecute() {
  const QString file = ChooseImportFile();
  if (file.isEmpty()) return;
  Session().ImportPictureFile(file, TStudioSession::TImportPlace::NewFrameHere);
}

void TFrameCommands::ImportFrameActionExecute() {
  const QString file = ChooseImportFile();
  if (file.isEmpty()) return;
  TStudioSession& session = Session();
  session.ImportPictureFile(file, TStudioSession::TImportPlace::SelectedFrame);
  session.RequantizeFrames();
}

void TFrameCommands::InsertCopySelectedActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0) return;
  const TBitmap picture = FramePicture(*session.Document->FrameItems().FrameAt(session.SelectedFrame));
  InsertPicture(picture);
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.ShowCurrentFrame();
  session.MarkModified();
}

void TFrameCommands::DeleteFrameActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 1) {
    ShowWarning(DialogParent(), StudioText::LastFrameDelete);
    return;
  }
  if (session.FrameCount() == 0 || !AskWarning(DialogParent(), StudioText::DeleteFrameQuestion)) return;
  DeleteFrame(*session.Document, session.SelectedFrame);
  session.ReplaceDisplayCopy();
  session.RequantizeFrames();
  session.RefreshFrameLists();
  session.MarkModified();
  // The frame before becomes the selected one (the last when the first went).
  const int selected = session.SelectedFrame;
  session.SelectFrame(selected <= 0 ? session.FrameCount() - 1 : selected - 1);
}

void TFrameCommands::DeleteFromFrameListActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0 || session.SelectedFrame < 0) return;
  if (!AskWarning(DialogParent(), StudioText::DeleteFrameQuestion)) return;
  // No guard here: the last frame may go, leaving an animation without frames.
  DeleteFrame(*session.Document, session.SelectedFrame);
  session.ReplaceDisplayCopy();
  const int selected = session.SelectedFrame;
  session.SelectFrame(selected <= 0 ? session.FrameCount() - 1 : selected - 1);
  session.RequantizeFrames();
  session.RefreshFrameLists();
  session.MarkModified();
}

void TFrameCommands::CopyFrameToClipbrdActionExecute() {
  TStudioSession& session = Session();
  if (session.FrameCount() == 0) throw EGifError(GifText::ImageIsEmpty);
  CopyBitmapToClipboard(FramePicture(*session.Document->FrameItems().FrameAt(session.SelectedFrame)));
}

void TFrameCommands::MoveUpActionExecute() {
  TStudioSession& session = Session();
  const int i = session.SelectedFrame;
  if (i <= 0 || i >= session.FrameCount()) return;
  MoveFrame(*session.Document, i, i - 1);
  session.SelectedFrame = i - 1;
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.MarkModified();
}

void TFrameCommands::MoveDownActionExecute() {
  TStudioSession& session = Session();
  const int i = session.SelectedFrame;
  if (i < 0 || i >= session.FrameCount() - 1) return;
  MoveFrame(*session.Document, i, i + 1);
  session.SelectedFrame = i + 1;
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.MarkModified();
}

void TFrameCommands::ReverseActionExecute() {
  TStudioSession& session = Session();
  // One copy for the views once the order is reversed, however many frames there are.
  ReverseFrames(*session.Document);
  session.ReplaceDisplayCopy();
  session.RefreshFrameLists();
  session.MarkModified();
}
