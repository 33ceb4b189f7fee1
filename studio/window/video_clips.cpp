/*
 * Turns a video clip into a GIF saved beside it and lets the session reach that conversion through
 * a dialog. InstallVideoClips puts a callback on the session that shows the options dialog and, on
 * acceptance, calls ConvertVideoClip. That function sets the session's current file name to the
 * target before reading. It drives a window-modal progress dialog and the session's progress hook
 * from the reader's callbacks, and forwards converted frames to the session at a limited rate. A
 * cancelled read returns an empty name; other exceptions pass on after the progress is reported
 * ended.
 */
#include "video_clips.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>

#include "gif_errors.h"
#include "image_conversion.h"
#include "open_video_form.h"
#include "studio_session.h"

namespace {
// Frames are shown at most this often (milliseconds).
constexpr int FrameShowInterval = 40;
}  // namespace

void InstallVideoClips(QWidget* window, TStudioSession& session) {
  session.ConvertVideoClip = [window, &session](const QString& path) {
    TOpenVideoForm form(path, window);
    if (form.exec() != QDialog::Accepted) return QString();
    return ConvertVideoClip(window, session, path, form.Value());
  };
}

QString ConvertVideoClip(QWidget* parent, TStudioSession& session, const QString& path,
                         const TVideoImportOptions& options) {
  const QFileInfo info(path);
  // The target keeps the clip's folder and complete base name, so /clips/a.b.mp4 becomes
  // /clips/a.b.gif.
  const QString target = info.dir().filePath(info.completeBaseName() + ".gif");
  // With no AskOverwrite hook an existing target is replaced without asking; a refusal returns the
  // empty name before anything is read.
  if (QFileInfo::exists(target) && session.AskOverwrite && !session.AskOverwrite(target)) return QString();
  session.CurrentFileName = target;

  QProgressDialog progress(QString(GifText::Converting), "Cancel", 0, 100, parent);
  progress.setObjectName("VideoProgress");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  auto report = [&session](TProgressStage stage, int percent) {
    if (session.ShowProgress) session.ShowProgress(stage, percent, GifText::Converting);
  };
  QElapsedTimer shown;
  TVideoProgress steps;
  steps.Progress = [&](int64_t done, int64_t total) {
    // The total is floored at 1 so a zero total cannot divide by zero; done 30 of 120 gives 25,
    // and done beyond the total is capped at 100.
    const int percent = int(std::min<int64_t>(100, done * 100 / std::max<int64_t>(total, 1)));
    progress.setValue(percent);
    report(ProgressRunning, percent);
  };
  steps.ShowFrame = [&](const TBitmap& frame) {
    // The first frame is always shown because the timer starts invalid; later frames arriving
    // within 40 ms of the last one shown are dropped.
    if (shown.isValid() && shown.elapsed() < FrameShowInterval) return;
    shown.start();
    emit session.VideoFrameConverted(BitmapToImage(frame));
  };
  steps.Cancelled = [&] {
    // Processing events here is what lets a click on Cancel reach the dialog while the read
    // blocks.
    QApplication::processEvents();
    return progress.wasCanceled();
  };
  // The guard's destructor sends an empty image on every way out, whether finished, cancelled or
  // thrown, so listeners learn the frame stream has ended.
  struct TEnd {
    TStudioSession& session;
    ~TEnd() { emit session.VideoFrameConverted(QImage()); }
  } end{session};
  report(ProgressStarted, 0);
  try {
    std::unique_ptr<TGifDocument> animation =
        ReadVideoClip(QFile::encodeName(path).toStdString(), options, steps, session.EngineDefaults);
    animation->SaveToFile(QFile::encodeName(target).toStdString());
  } catch (const EVideoCancelled&) {
    report(ProgressEnded, 0);
    return QString();
  } catch (...) {
    report(ProgressEnded, 0);
    throw;
  }
  report(ProgressEnded, 100);
  return target;
}
