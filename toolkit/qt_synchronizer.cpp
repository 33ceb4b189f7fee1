#include "qt_synchronizer.h"

TQtSynchronizer::TQtSynchronizer(QObject* parent) : QObject(parent) {}
void TQtSynchronizer::Synchronize(const std::function<void()>& call) { call(); }
bool TQtSynchronizer::ProcessPendingMessages() { return !quitting_; }
void TQtSynchronizer::SetQuitting() { quitting_ = true; }
