// The session's video conversion: an AVI becomes the GIF beside it, which is then
// opened like any GIF.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <QApplication>

#include "avi_file.h"
#include "background_work.h"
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

  // Converted off this thread: the window shows the run (the bar, "Converting...",
  // a Cancel, and the frames as they come); Cancel leaves no GIF behind.
  struct TEnd {
    TStudioSession& session;
    ~TEnd() { emit session.VideoFrameConverted(QImage()); }
  } end{*this};
  const TEngineSettings settings = EngineDefaults;
  const TWorkResult converted =
      TBackgroundWork::Run(QApplication::activeWindow(), GifText::Converting, [&](TWorkControl& work) {
        int first = 0, count = 1;
        QElapsedTimer shown;
        TAviProgress steps;
        steps.SetRange = [&](int from, int to) {
          first = from;
          count = std::max(1, to - from + 1);
        };
        steps.SetPosition = [&](int position) {
          work.CheckStop();
          work.SetPercent((position - first) * 100 / count);
        };
        steps.ShowFrame = [&](const TBitmap& frame) {
          if (shown.isValid() && shown.elapsed() < FrameShowInterval) return;
          shown.start();
          work.Post([this, picture = BitmapToImage(frame)] { emit VideoFrameConverted(picture); });
        };
        ConvertAVIFile(QFile::encodeName(aviPath).toStdString(), QFile::encodeName(target).toStdString(), steps,
                       settings);
      });
  if (converted == TWorkResult::Cancelled) throw EAbort();
  return target;
}
