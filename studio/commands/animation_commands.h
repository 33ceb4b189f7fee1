// Commands on the animation as a whole: cropping frames to what changed, one global
// palette, the background colour, the HTML image tag, the browser preview and
// printing the selected frame.
#pragma once

#include <QRect>
#include <QSize>
#include <memory>

#include "bitmap.h"
#include "command_family.h"

class QPrinter;
class QPainter;
class QTemporaryDir;

// Where a frame of `frame` pixels lands on a page of `page` device pixels at the
// given resolution: one frame pixel to one point (1/72 inch), centred, each edge
// rounded to the nearest pixel with halves to even.
QRect PrintedFrameRect(QSize frame, QSize page, double dpiX, double dpiY);
// Prints the picture on the printer's current page as PrintedFrameRect places it.
void PrintFramePicture(QPrinter& printer, const TBitmap& picture);

class TAnimationCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TAnimationCommands(const TCommandContext& context);
  ~TAnimationCommands() override;

  void OptimizeFrameSizeActionExecute();
  void OnePaletteActionExecute();
  void BackColorActionExecute();
  void HTMLCodeActionExecute();
  void PreviewActionExecute();
  void PrintActionExecute();
  void PrinterSetupActionExecute();

private:
  std::unique_ptr<QPrinter> printer_;
  // Where previews of animations never saved are written; gone with the program.
  std::unique_ptr<QTemporaryDir> previewFolder_;
};
