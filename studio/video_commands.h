// The AVI branches of opening and saving, and the scanned-frame command: videos become
// a GIF beside them (shown converting in the window), documents are saved as
// uncompressed videos, and a scanned picture replaces the selected frame.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class TReelcraftForm;
class TScanForm;

// Whether the file name ends in ".avi" (any case).
bool IsAVIFileName(const QString& path);
// The GIF an AVI is converted to: the same name with ".gif".
QString GifNameForAVI(const QString& aviPath);

class TVideoCommands : public QObject {
  Q_OBJECT
public:
  explicit TVideoCommands(TReelcraftForm& form);

  // Converts the video to the GIF beside it, asking first when that GIF exists.
  // Returns the GIF's name, or empty when the user kept the existing GIF. The
  // conversion's failures pass on as errors; nothing is left as a finished GIF then.
  QString ConvertForOpening(const QString& aviPath);
  // Writes the document as a video (a copy with one merged colour map).
  void SaveAsVideo(const QString& path);

  // "Scanning frame": the scan dialog, then the picture it hands over replaces the
  // selected frame's.
  void ScanFrameActionExecute();
  void TakeScannedFrame(const QString& path);
  // The dialog, made on first use and kept (it keeps its picture and selection).
  TScanForm& ScanForm();

private:
  TReelcraftForm& form_;
  QPointer<TScanForm> scanForm_;
};
