// Saving and export: Save and Save as (GIF for the animation; BMP, PNG or JPEG for
// the selected frame), Export to file and Export All frames.
#pragma once

#include <QFileDialog>
#include <QObject>

#include "bitmap.h"
#include "jpeg_codec.h"

class TReelcraftForm;
class TGifDocument;

// Frame pictures written to a file the way documents are: beside the target first,
// then renamed over it, so a failed write leaves the old file as it was.
void WriteBmpSafely(const TBitmap& bitmap, const QString& path);
void WritePngSafely(const TBitmap& bitmap, const QString& path);
void WriteJpegSafely(const TBitmap& bitmap, const QString& path, const TJpegOptions& options);
// A one-frame animation of the picture, written as GIF.
void WriteFrameGif(const TBitmap& bitmap, const QString& path);
// The logical screen that holds every frame: the largest right and bottom edges.
void FitScreenToFrames(TGifDocument& document, bool& changed);

class TSaveCommands : public QObject {
  Q_OBJECT
public:
  explicit TSaveCommands(TReelcraftForm& form);

  // True when the file was written.
  bool SaveActionExecute();
  bool SaveAsActionExecute();
  void ExportFrameActionExecute();
  void ExportAllFramesActionExecute();

  QFileDialog* SaveGif = nullptr;
  QFileDialog* ExportDialog1 = nullptr;

private:
  bool WriteCurrentFile();
  TBitmap SelectedFrameBitmap() const;

  TReelcraftForm& form_;
};
