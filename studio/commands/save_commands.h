// Saving and export: Save and Save as (GIF for the animation; BMP, PNG or JPEG for
// the selected frame), Export to file and Export All frames.
#pragma once

#include <QFileDialog>

#include "bitmap.h"
#include "command_family.h"
#include "picture_reader.h"

// A frame picture written to a file the way documents are: beside the target first,
// then renamed over it, so a failed write leaves the old file as it was. The writer
// is the picture-format table's for the path's extension (BMP when it has none).
void WritePictureSafely(const TBitmap& bitmap, const QString& path, const TPictureWriteOptions& options = {});
// A one-frame animation of the picture, written as GIF.
void WriteFrameGif(const TBitmap& bitmap, const QString& path);

class TSaveCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TSaveCommands(const TCommandContext& context);

  // True when the file was written.
  bool SaveActionExecute();
  bool SaveAsActionExecute();
  void ExportFrameActionExecute();
  void ExportAllFramesActionExecute();

  // Each keeps its folder and filter between showings.
  TKeptFileDialog& SaveGif();
  TKeptFileDialog& ExportDialog1();

private:
  std::unique_ptr<TKeptFileDialog> saveGif_;
  std::unique_ptr<TKeptFileDialog> exportDialog1_;
  bool WriteCurrentFile();
  TBitmap SelectedFrameBitmap() const;
};
