/*
 * Runs a whole recording from the chosen settings. RecordScreen checks the frame rate, then gets a
 * frame source, either from the ScreenCast portal or from the X screen through ChooseOnX11, which
 * may show the region picker. It then builds the recorder, the stop key and the floating control,
 * and runs the control modally until the recording ends. Finally it turns the recorded frames into
 * a document, with a warning when the recorder reported an error after some frames.
 */
#include "screen_recording.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include "portal_source.h"
#include "recorder_errors.h"
#include "recording_control.h"
#include "recording_document.h"
#include "region_picker.h"
#include "screen_recorder.h"
#include "stop_key.h"
#include "x11_screen.h"

bool DesktopChoosesSource() {
  // This covers Qt running natively on Wayland.
  if (QGuiApplication::platformName() == "wayland") return true;
  // Through XWayland the X screen shows only the other X programs' windows.
  return qEnvironmentVariable("XDG_SESSION_TYPE") == "wayland" && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

namespace {
// Grab fills pixels row after row, Width() values to a row. The top byte is forced to 0xFF because
// QImage's RGB32 format expects an opaque alpha byte.
QImage PictureOf(TX11Screen& screen) {
  std::vector<uint32_t> pixels;
  screen.Grab(pixels);
  QImage picture(screen.Width(), screen.Height(), QImage::Format_RGB32);
  for (int y = 0; y < screen.Height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < screen.Width(); ++x) row[x] = 0xFF000000u | pixels[size_t(y) * screen.Width() + x];
  }
  return picture;
}

struct TChosenSource {
  std::unique_ptr<TFrameSource> Source;
  QRect LogicalRegion;  // where the control should keep away from
};

// The X screen's part to record, chosen on the frozen picture of the screen the
// window is on; nothing when the user cancelled.
TChosenSource ChooseOnX11(QWidget* parent, const TRecordChoice& choice) {
  auto screen = std::make_unique<TX11Screen>();
  // Without a parent window the primary screen is used.
  QScreen* shown = parent ? parent->screen() : QGuiApplication::primaryScreen();
  const qreal scale = shown->devicePixelRatio();
  // Qt keeps a screen's top-left corner in screen pixels and scales its size.
  const QRect logical = shown->geometry();
  // Example: a screen at (1920,0) with logical size 1280x720 at scale 1.5 becomes pixels (1920,0)
  // of size 1920x1080, then cut to the X screen's bounds.
  const QRect device = QRect(logical.topLeft(), (QSizeF(logical.size()) * scale).toSize())
                           .intersected(QRect(0, 0, screen->ScreenWidth(), screen->ScreenHeight()));
  // The whole shown screen is set first, so PictureOf grabs exactly what the picker shows.
  screen->SetRegion({device.left(), device.top(), device.right() + 1, device.bottom() + 1});
  QRect region = device;
  if (choice.Source != TRecordChoice::WholeScreen) {
    // Window rectangles are moved into picker coordinates, relative to the screen's corner. The
    // first window in the Windows() list that contains the point wins.
    auto windowAt = [windows = screen->Windows(), device](QPoint at) -> std::optional<QRect> {
      for (const TRect& r : windows) {
        const QRect window = QRect(r.left, r.top, r.Width(), r.Height()).translated(-device.topLeft());
        if (window.contains(at)) return window;
      }
      return std::nullopt;
    };
    TRegionPicker picker(PictureOf(*screen), scale,
                         choice.Source == TRecordChoice::Window ? TRegionPicker::ClickWindow : TRegionPicker::DragRegion,
                         windowAt, nullptr);
    picker.setGeometry(logical);
    // An empty TChosenSource makes RecordScreen return no document.
    if (picker.exec() != QDialog::Accepted || picker.Selection().isEmpty()) return {};
    // This converts the selection from picker pixels back to X screen pixels.
    region = picker.Selection().translated(device.topLeft());
    // The picker must be off the screen before the first picture is taken.
    picker.hide();
    QCoreApplication::processEvents();
  }
  screen->SetRegion({region.left(), region.top(), region.right() + 1, region.bottom() + 1});
  screen->SetShowsCursor(choice.ShowsCursor);
  // The region goes back to logical coordinates to place the control: its offset within the screen
  // is divided by scale, then the screen's logical corner is added. Example: a region at (300,150)
  // on a screen at (0,0) with scale 1.5 gives (200,100).
  const QRect logicalRegion((region.topLeft() - device.topLeft()) / scale + logical.topLeft(),
                            (QSizeF(region.size()) / scale).toSize());
  return {std::move(screen), logicalRegion};
}
}  // namespace

TRecordingResult RecordScreen(QWidget* parent, const TRecordChoice& choice) {
  // The frame rate is checked before any source is opened, so no portal dialog or picker appears
  // for a bad rate.
  if (choice.FramesPerSecond < 1 || choice.FramesPerSecond > 60) throw ERecordError(RecordText::FrameRateRange);
  TChosenSource chosen;
  if (DesktopChoosesSource()) {
    chosen.Source = OpenPortalSource(choice.ShowsCursor);
  } else {
    chosen = ChooseOnX11(parent, choice);
  }
  // The source is null only when the picker was cancelled; the portal path throws instead.
  if (!chosen.Source) return {};

  TScreenRecorder recorder(std::move(chosen.Source), choice.FramesPerSecond);
  TStopKey stopKey(choice.StopKey);
  TRecordingControl control(recorder, choice.CountdownSeconds,
                            stopKey.Active() ? choice.StopKey.toString(QKeySequence::NativeText) : QString());
  QObject::connect(&stopKey, &TStopKey::Pressed, &control, &TRecordingControl::StopRecording);
  // OnEnded may come from the recorder's thread; RecorderEnded queues the stop to the control's
  // thread.
  recorder.OnEnded = [&control] { control.RecorderEnded(); };
  QScreen* shown = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // A portal source has no known region, so a 1x1 rectangle at the screen's centre places the
  // control beside the centre.
  control.PlaceBeside(chosen.LogicalRegion.isEmpty() ? QRect(shown->geometry().center(), QSize(1, 1))
                                                     : chosen.LogicalRegion,
                      shown->availableGeometry());
  const bool recorded = control.exec() == QDialog::Accepted;
  // The recorder is stopped here however the control ended. OnEnded is cleared before the control
  // goes out of scope with this function.
  recorder.Stop();
  recorder.OnEnded = nullptr;
  // The dialog is not accepted only when the countdown was cancelled, so there is nothing to open.
  if (!recorded) return {};

  const std::string error = recorder.Error();
  // With no frames at all, the recorder's error is thrown if it has one; otherwise NothingRecorded
  // is thrown.
  if (recorder.Frames().FrameCount() == 0) throw ERecordError(error.empty() ? RecordText::NothingRecorded : error);
  TRecordingResult result;
  result.Document = MakeRecordingDocument(recorder.Frames());
  if (!error.empty())
    result.Warning = QString("The recording ended early: %1.\nWhat was recorded until then is opened.")
                         .arg(QString::fromStdString(error));
  return result;
}
