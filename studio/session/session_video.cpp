// The session's video conversion: an AVI becomes the GIF beside it, which is then
// opened like any GIF.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "avi_file.h"
#include "gif_errors.h"
#include "image_conversion.h"
#include "studio_session.h"

namespace {
// Frames are shown at most this often (milliseconds): showing costs the conversion
// little.
constexpr int FrameShowInterval = 40;
}  // namespace

QString TStudioSession::ConvertVideo(const QString& aviPath) {
  const QFileInfo info(aviPath);
  const QString target = info.dir().filePath(info.completeBaseName() + ".gif");
  CurrentFileName = target;
  if (QFileInfo::exists(target) && AskOverwrite && !AskOverwrite(target)) return QString();

  // The window shows the run: the bar, "Converting...", and the frames as they come.
  auto progress = [this](TProgressStage stage, int percent) {
    if (ShowProgress) ShowProgress(stage, percent, GifText::Converting);
  };
  int first = 0, count = 1;
  QElapsedTimer shown;
  TAviProgress steps;
  steps.SetRange = [&](int from, int to) {
    first = from;
    count = std::max(1, to - from + 1);
  };
  steps.SetPosition = [&](int position) { progress(ProgressRunning, (position - first) * 100 / count); };
  steps.ShowFrame = [&](const TBitmap& frame) {
    if (shown.isValid() && shown.elapsed() < FrameShowInterval) return;
    shown.start();
    emit VideoFrameConverted(BitmapToImage(frame));
  };
  struct TEnd {
    TStudioSession& session;
    ~TEnd() { emit session.VideoFrameConverted(QImage()); }
  } end{*this};
  progress(ProgressStarted, 0);
  try {
    ConvertAVIFile(QFile::encodeName(aviPath).toStdString(), QFile::encodeName(target).toStdString(), steps,
                   EngineDefaults);
  } catch (...) {
    progress(ProgressEnded, 0);
    throw;
  }
  progress(ProgressEnded, 100);
  return target;
}
