/*
 * Carries out the animation menu's commands on the studio session, each handler registered under
 * its action's object name. Document changes go through Session().Edit with a draft, named by the
 * action's text. Printing centres the selected frame on the page, each frame pixel 1/72 inch, and
 * paints it as filled rectangles. Preview hands ShowPage the saved file, or a temporary copy when
 * the document was never saved.
 */
#include "animation_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <cmath>

#include "background_work.h"
#include "frame_list_edits.h"
#include "gif_errors.h"
#include "gif_optimizer.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "optimize_dialog_commands.h"
#include "page_window.h"
#include "palette_form.h"
#include "shell.h"
#include "studio_actions.h"
#include "studio_dialogs.h"
#include "studio_session.h"
#include "studio_texts.h"

namespace {
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }
}  // namespace

// Scaled by dpi/72 and centred: a 72x36 frame on a 1000x800 page at 144 dpi is 144x72 and spans
// (428,364) to (571,435), corners inclusive, hence the -1.
QRect PrintedFrameRect(QSize frame, QSize page, double dpiX, double dpiY) {
  const double sx = dpiX / 72.0, sy = dpiY / 72.0;
  const double left = std::nearbyint((page.width() - frame.width() * sx) / 2.0);
  const double top = std::nearbyint((page.height() - frame.height() * sy) / 2.0);
  const double right = std::nearbyint(sx * frame.width() + left);
  const double bottom = std::nearbyint(sy * frame.height() + top);
  return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

void PrintFramePicture(QPrinter& printer, const TBitmap& picture) {
  QPainter painter;
  if (!painter.begin(&printer)) throw std::runtime_error("The printer cannot be started");
  // Only the size of the printable area is used for centring.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect target = PrintedFrameRect(QSize(picture.Width(), picture.Height()), page.size(),
                                        printer.logicalDpiX(), printer.logicalDpiY());
  // Each run of equal pixels in a row is one filled rectangle: print engines may
  // JPEG-compress or smooth an image, and a frame's pixels must stay sharp blocks.
  const QImage image = BitmapToImage(picture).convertToFormat(QImage::Format_ARGB32);
  // Target pixels per image pixel, kept as doubles so rectangles don't drift by rounding.
  const double sx = double(target.width()) / image.width(), sy = double(target.height()) / image.height();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width();) {
      int end = x + 1;
      while (end < image.width() && row[end] == row[x]) ++end;
      // Fully transparent runs are not printed.
      if (qAlpha(row[x]) != 0)
        painter.fillRect(QRectF(target.left() + x * sx, target.top() + y * sy, (end - x) * sx, sy),
                         QColor::fromRgba(row[x]));
      x = end;
    }
  }
  painter.end();
}

TAnimationCommands::TAnimationCommands(const TCommandContext& context) : TCommandFamily(context) {
  setObjectName("AnimationCommands");
  OnCommand("OptimizeFrameSizeAction", [this] { OptimizeFrameSizeActionExecute(); });
  OnCommand("OnePaletteAction", [this] { OnePaletteActionExecute(); });
  OnCommand("BackColorAction", [this] { BackColorActionExecute(); });
  OnCommand("HTMLCodeAction", [this] { HTMLCodeActionExecute(); });
  OnCommand("PreviewAction", [this] { PreviewActionExecute(); });
  OnCommand("PrintAction", [this] { PrintActionExecute(); });
  OnCommand("PrinterSetupAction", [this] { PrinterSetupActionExecute(); });
}

TAnimationCommands::~TAnimationCommands() = default;

void TAnimationCommands::OptimizeFrameSizeActionExecute() {
  const bool done = Session().Edit(CommandText("OptimizeFrameSizeAction"), [this](TEditDraft& draft) {
    // Off this thread, with Cancel: a Cancel leaves the document as it was.
    Session().RunOnDraft(draft, GifText::Optimizing, [](TGifDocument& document) { CropFramesToChanges(document); });
  });
  // When Edit returns false the completion message is skipped.
  if (!done) return;
  ShowInformation(DialogParent(), StudioText::OptimizationComplete, StudioText::OptimizationTitle);
}

void TAnimationCommands::OnePaletteActionExecute() {
  TStudioSession& session = Session();
  session.Edit(CommandText("OnePaletteAction"), [&session](TEditDraft& draft) {
    // Requantizing and building the global map happen in one edit.
    session.Requantize(draft);
    BuildGlobalColorMap(draft.Document);
  });
}

void TAnimationCommands::BackColorActionExecute() {
  TStudioSession& session = Session();
  TGifDocument* display = session.DisplayCopy();
  if (!display) return;
  // Without a global map, the user must first agree to one being made.
  if (display->ScreenColorMap().ColorCount() == 0 && !AskAttention(DialogParent(), StudioText::CreateGlobalMap))
    return;
  // Runs even when a global map exists, so the colours are put into one map before a background
  // colour is picked from it.
  OnePaletteActionExecute();
  // Asked for again after that edit, so the picker shows the map it built.
  display = session.DisplayCopy();
  TPaletteForm& picker = PaletteForm();
  picker.PaletteColorMap = &display->ScreenColorMap();
  // Cancelling the picker changes nothing.
  if (picker.Execute() != QDialog::Accepted) return;
  const TColor picked = picker.SelectedColor;
  session.Edit(CommandText("BackColorAction"), [picked](TEditDraft& draft) {
    draft.Document.SetScreenBackgroundColor(picked);
    draft.Change = TDocumentChange::Screen();
  });
}

void TAnimationCommands::HTMLCodeActionExecute() {
  TStudioSession& session = Session();
  const QFileInfo file(session.CurrentFileName);
  // Built from the current file's name and base name and the document's size; the tag goes to the
  // clipboard.
  const std::string tag = HtmlImageTag(file.fileName().toStdString(), file.completeBaseName().toStdString(),
                                       session.Document->Width(), session.Document->Height());
  QApplication::clipboard()->setText(QString::fromStdString(tag));
}

void TAnimationCommands::PreviewActionExecute() {
  TStudioSession& session = Session();
  if (session.CurrentFileName.isEmpty()) {
    // Never saved: the browser gets a copy written for the purpose; the user's files
    // stay as they are and the document stays modified.
    if (!previewFolder_) previewFolder_ = std::make_unique<QTemporaryDir>();
    if (!previewFolder_->isValid()) throw std::runtime_error("No folder for the preview can be made");
    const std::unique_ptr<TGifDocument> saved = session.SavedCopy();
    if (!saved) return;
    const QString path = previewFolder_->filePath("preview.gif");
    saved->SaveToFile(NativePath(path));
    ShowPage(DialogParent(), path);
    return;
  }
  // If ConfirmSaveChanges returns false, nothing is shown.
  if (session.Modified() && !session.ConfirmSaveChanges()) return;
  ShowPage(DialogParent(), session.CurrentFileName);
}

void TAnimationCommands::PrintActionExecute() {
  TStudioSession& session = Session();
  // An empty document is not printed; the error goes to the caller.
  if (session.FrameCount() == 0) throw EGifError(GifText::ImageIsEmpty);
  // Made once and kept, so page setup and print dialog choices carry over to later prints.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer_.get(), DialogParent());
  dialog.setObjectName("PrintDialog");
  if (dialog.exec() != QDialog::Accepted) return;
  // The selected frame is printed, as FramePicture renders it.
  const TBitmap picture = FramePicture(*session.Document->FrameItems().FrameAt(session.SelectedFrame));
  PrintFramePicture(*printer_, picture);
}

void TAnimationCommands::PrinterSetupActionExecute() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPageSetupDialog dialog(printer_.get(), DialogParent());
  dialog.setObjectName("PrinterSetupDialog");
  dialog.exec();
}
