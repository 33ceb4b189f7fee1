// One brush stroke segment in the frame editor on a 1920 x 1080 frame: the mouse
// move, the tip drawn into the picture and the changed part of the window painted
// again. Measured beside two references in the same run: the tip alone drawn with
// QPainter (the floor), and a whole-picture repaint per move (what a segment would
// cost if every move redrew the frame).
// Usage: editor_brush_bench [benchmark options]; runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "edit_form.h"
#include "gamma_panel.h"

namespace {
constexpr int Width = 1920, Height = 1080;

// The stroke wanders over the visible part of the picture, a few pixels per move as
// a hand moves the mouse.
QPoint StrokePoint(int64_t step) {
  const int x = 20 + int((step * 7) % 1100), y = 20 + int((step * 3) % 700);
  return {x, y};
}

void SendMove(QWidget* widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(widget, &move);
}

struct TEditorFixture {
  TEditorFixture() {
    TBitmap frame(Width, Height, 24);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) frame.SetColorAt(x, y, TRGB{uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
    form.OpenFrame(frame, 0);
    form.resize(1280, 900);
    form.show();
    form.ChooseBrushTip(4);
    form.ChooseTool(TEditTool::Brush);
    QApplication::processEvents();
  }
  TEditForm form;
};

void BM_BrushSegment(benchmark::State& state) {
  TEditorFixture fixture;
  QWidget* image = fixture.form.EditingImage;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(StrokePoint(0)), image->mapToGlobal(QPointF(StrokePoint(0))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(image, &press);
  int64_t step = 1;
  for (auto _ : state) {
    SendMove(image, StrokePoint(step++));
    QApplication::processEvents();  // the repaint of what changed
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BrushSegment)->Unit(benchmark::kMicrosecond);

void BM_StrokePress(benchmark::State& state) {
  // A press keeps the picture for undo: one copy of the whole frame.
  TEditorFixture fixture;
  QWidget* image = fixture.form.EditingImage;
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 40), image->mapToGlobal(QPointF(40, 40)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 40), image->mapToGlobal(QPointF(40, 40)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(image, &release);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_StrokePress)->Unit(benchmark::kMicrosecond);

void BM_TipAloneWithQPainter(benchmark::State& state) {
  QImage picture(Width, Height, QImage::Format_RGB32);
  picture.fill(Qt::white);
  int64_t step = 1;
  for (auto _ : state) {
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 3));
    painter.setBrush(Qt::black);
    const QPoint p = StrokePoint(step++);
    painter.drawEllipse(QRect(p - QPoint(5, 5), p + QPoint(5, 5)));
  }
  benchmark::DoNotOptimize(picture.bits());
}
BENCHMARK(BM_TipAloneWithQPainter)->Unit(benchmark::kMicrosecond);

void BM_WholePictureRepaint(benchmark::State& state) {
  TEditorFixture fixture;
  QWidget* image = fixture.form.EditingImage;
  for (auto _ : state) {
    image->repaint();
  }
}
BENCHMARK(BM_WholePictureRepaint)->Unit(benchmark::kMicrosecond);
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
