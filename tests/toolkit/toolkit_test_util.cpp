/*
 * Provides helpers for Qt toolkit tests: answering a modal dialog from inside the event loop that
 * shows it, pumping events until a condition holds, and building and comparing test bitmaps.
 * AnswerNextModal starts a timer owned by qApp. Every 5 ms the timer checks whether the active
 * modal widget inherits the given class name. On a match it stops, schedules its own deletion and
 * hands the widget to the callback. Past the deadline it records a test failure and rejects the
 * open modal if that modal is a QDialog, so the caller's exec() returns.
 */
#include "toolkit_test_util.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <memory>

void AnswerNextModal(const char* className, std::function<void(QWidget*)> answer,
                     std::chrono::milliseconds deadline) {
  // Parented to qApp so the timer outlives this call; only the lambda below ever stops and deletes
  // it.
  auto* timer = new QTimer(qApp);
  const auto end = std::chrono::steady_clock::now() + deadline;
  // Copied into a std::string so the lambda does not hold on to the caller's char buffer.
  const std::string name = className;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, end, name, answer] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->inherits(name.c_str())) {
      // The timer is stopped before answer runs, because answer may spin a nested event loop that
      // would otherwise fire this slot again.
      timer->stop();
      // deleteLater rather than delete, since this code is running inside the timer's own timeout
      // slot.
      timer->deleteLater();
      answer(modal);
      return;
    }
    if (std::chrono::steady_clock::now() > end) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal " << name << " appeared";
      // modal may be null or a widget that is not a dialog; qobject_cast then yields null and
      // nothing is rejected.
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
  timer->start(5);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    // done() is checked before the deadline, so it runs at least once even with a zero deadline.
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

TBitmap PatternBitmap(int width, int height, int bits, int paletteSize, bool masked) {
  TBitmap bitmap(width, height, bits);
  if (bits <= 8) {
    TPalette palette;
    for (int i = 0; i < paletteSize; ++i)
      palette.push_back(TRGB{uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 91)});
    bitmap.SetPalette(palette);
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (bits <= 8)
        bitmap.SetIndexAt(x, y, (x + 3 * y) % (1 << bits));
      else
        bitmap.SetColorAt(x, y, TRGB{uint8_t(x * 17), uint8_t(y * 29), uint8_t((x ^ y) * 7)});
    }
  if (masked) {
    std::vector<uint8_t> mask(size_t(width) * height);
    // The mask runs in row-major order (indexes 0, 3, 6, …), so the pattern shifts from row to row
    // when the width is not a multiple of 3.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = i % 3 == 0;
    bitmap.SetMask(mask);
  }
  return bitmap;
}

std::string CompareColors(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height())
    return "sizes differ: " + std::to_string(a.Width()) + "x" + std::to_string(a.Height()) + " and " +
           std::to_string(b.Width()) + "x" + std::to_string(b.Height());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const std::string at = " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      // Transparency is compared first; where both pixels are masked, their colours are never
      // compared.
      if (a.MaskAt(x, y) != b.MaskAt(x, y)) return "transparency differs" + at;
      if (a.MaskAt(x, y)) continue;
      TRGB ca = a.ColorAt(x, y), cb = b.ColorAt(x, y);
      if (!(ca == cb))
        return "colour differs" + at + ": " + std::to_string(ca.r) + "," + std::to_string(ca.g) + "," +
               std::to_string(ca.b) + " and " + std::to_string(cb.r) + "," + std::to_string(cb.g) + "," +
               std::to_string(cb.b);
    }
  return {};
}
