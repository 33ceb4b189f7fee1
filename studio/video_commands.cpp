/*
 * Recognises AVI names, derives the GIF path for them, and lets the main form open, save and scan
 * through TVideoCommands, which is a child of that form and works on its document. Opening
 * converts the video into a GIF beside it, feeding the conversion callbacks that drive the form's
 * progress bar and frame label. Saving reports progress per frame, and scanning runs a kept modal
 * dialog whose handed-over picture replaces the selected frame.
 */
#include "video_commands.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>

#include "avi_file.h"
#include "frame_view.h"
#include "gif_errors.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "reelcraft_form.h"
#include "scan_form.h"

namespace {
// QFile::encodeName gives the path in the local 8-bit file-system encoding, as the std::string
// file functions expect.
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Frames shown while converting: at most this often (milliseconds), so showing
// them costs the conversion little.
constexpr int FrameShowInterval = 40;
}  // namespace

bool IsAVIFileName(const QString& path) { return QFileInfo(path).suffix().compare("avi", Qt::CaseInsensitive) == 0; }

QString GifNameForAVI(const QString& aviPath) {
  const QFileInfo info(aviPath);
  // completeBaseName drops only the last suffix: "a/clip.v2.avi" gives "a/clip.v2.gif".
  return info.dir().filePath(info.completeBaseName() + ".gif");
}

TVideoCommands::TVideoCommands(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("VideoCommands");
}

QString TVideoCommands::ConvertForOpening(const QString& aviPath) {
  const QString target = GifNameForAVI(aviPath);
  // The form names the GIF even when the user then declines to overwrite it.
  form_.CurrentFileName = target;
  if (QFileInfo::exists(target) && !AskOverwrite(&form_, target)) return QString();

  // The window shows the conversion: the bar, "Converting...", and the frames as they
  // come; it paints meanwhile but takes no input.
  QLabel* frameImage = form_.FrameView().FrameImage;
  // count starts at 1 so a position reported before any range still divides safely. With range
  // 10..19, count is 10 and position 15 shows 50%.
  int first = 0, count = 1;
  QElapsedTimer shown;
  TAviProgress progress;
  progress.SetRange = [&](int from, int to) {
    first = from;
    count = std::max(1, to - from + 1);
  };
  progress.SetPosition = [&](int position) {
    form_.ShowProgress(ProgressRunning, (position - first) * 100 / count, GifText::Converting);
  };
  progress.ShowFrame = [&](const TBitmap& frame) {
    // The timer is invalid until the first frame, so that frame always shows; later ones only
    // after 40 ms have passed.
    if (shown.isValid() && shown.elapsed() < FrameShowInterval) return;
    shown.start();
    frameImage->setPixmap(QPixmap::fromImage(BitmapToImage(frame)));
    frameImage->resize(frame.Width(), frame.Height());
    frameImage->show();
  };
  // The destructor also runs when ConvertAVIFile throws, so the progress bar ends and the frame
  // label clears on failure as well.
  struct TEndProgress {
    TReelcraftForm& form;
    QLabel* image;
    ~TEndProgress() {
      form.ShowProgress(ProgressEnded, 0, GifText::Converting);
      image->clear();
    }
  } end{form_, frameImage};
  form_.ShowProgress(ProgressStarted, 0, GifText::Converting);
  ConvertAVIFile(NativePath(aviPath), NativePath(target), progress);
  return target;
}

void TVideoCommands::SaveAsVideo(const QString& path) {
  if (!form_.Document) return;
  TAviProgress progress;
  // At least 1 avoids a division by zero for an empty document; with 4 frames, position 2 shows
  // 50%.
  const int frames = std::max(1, form_.Document->FrameItems().ItemCount());
  progress.SetPosition = [&](int position) {
    form_.ShowProgress(ProgressRunning, position * 100 / frames, GifText::Saving);
  };
  struct TEndProgress {
    TReelcraftForm& form;
    ~TEndProgress() { form.ShowProgress(ProgressEnded, 0, GifText::Saving); }
  } end{form_};
  SaveAnimationAsAVI(*form_.Document, NativePath(path), progress);
}

TScanForm& TVideoCommands::ScanForm() {
  // QPointer turns null if the dialog is deleted, and a new one is then made.
  if (!scanForm_) {
    scanForm_ = new TScanForm(&form_);
    scanForm_->setModal(true);
  }
  return *scanForm_;
}

void TVideoCommands::ScanFrameActionExecute() {
  if (!form_.Document) return;
  TScanForm& dialog = ScanForm();
  dialog.SetHandOverFile(ScanHandOverPath(ProgramFolder()));
  if (dialog.exec() != QDialog::Accepted) return;
  TakeScannedFrame(dialog.HandOverFile());
}

void TVideoCommands::TakeScannedFrame(const QString& path) {
  if (!form_.Document || form_.Document->FrameItems().ItemCount() == 0) return;
  const TBitmap picture = LoadScannedPicture(path);
  // Clamping keeps the index on an existing frame, for example a SelectedFrame of -1 becomes 0.
  const int index = std::clamp(form_.SelectedFrame, 0, form_.Document->FrameItems().ItemCount() - 1);
  form_.Document->FrameItems().FrameAt(index)->ReplaceFromGraphic(&picture);
  form_.ReplaceDisplayCopy();
  form_.ShowCurrentFrame();
  form_.MarkModified();
}
