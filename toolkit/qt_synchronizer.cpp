#include "qt_synchronizer.h"

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "gif_painter.h"

TQtSynchronizer::TQtSynchronizer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  // Frames are due to the millisecond; a coarse timer would make the pace uneven.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &TQtSynchronizer::RunDueSteps);
  if (QCoreApplication* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &TQtSynchronizer::SetQuitting, Qt::DirectConnection);
}

void TQtSynchronizer::SetQuitting() {
  quitting_ = true;
  timer_.stop();
}

void TQtSynchronizer::Schedule(TGifPainter& painter, int64_t delayMs) {
  due_[&painter] = delayMs < 0 ? TClock::time_point::max() : TClock::now() + std::chrono::milliseconds(delayMs);
  Rearm();
}

void TQtSynchronizer::Cancel(TGifPainter& painter) {
  due_.erase(&painter);
  Rearm();
}

void TQtSynchronizer::Rearm() {
  if (quitting_) return;
  TClock::time_point earliest = TClock::time_point::max();
  for (const auto& [painter, due] : due_) earliest = std::min(earliest, due);
  if (earliest == TClock::time_point::max()) {
    timer_.stop();
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - TClock::now()).count();
  timer_.start(int(std::clamp<int64_t>(wait, 0, 24 * 3600 * 1000)));
}

void TQtSynchronizer::RunDueSteps() {
  if (quitting_) return;
  const TClock::time_point now = TClock::now();
  std::vector<TGifPainter*> due;
  for (const auto& [painter, at] : due_)
    if (at <= now) due.push_back(painter);
  for (TGifPainter* painter : due) {
    // An earlier painter's step may have ended this one, or asked for a later time.
    auto found = due_.find(painter);
    if (found == due_.end() || found->second > now) continue;
    due_.erase(found);
    // Asks for its next step, or cancels, before it returns (and may be gone then).
    painter->Advance();
  }
  Rearm();
}
