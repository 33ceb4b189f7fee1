// Answers the next modal dialog or box once it is up. The look is made each time the
// event loop gets a turn (which may be inside a long step's progress report), so it
// never waits there.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// The box's text goes to seenText when the modal window is a message box.
inline void AnswerModal(std::function<void(QWidget*)> answer, QString* seenText = nullptr) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  auto deadline = std::make_shared<QDeadlineTimer>(20000);
  QObject::connect(poll, &QTimer::timeout, [poll, deadline, answer, seenText] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal && !deadline->hasExpired()) return;
    poll->stop();
    poll->deleteLater();
    ASSERT_NE(modal, nullptr) << "no modal window appeared";
    if (seenText)
      if (auto* box = qobject_cast<QMessageBox*>(modal)) *seenText = box->text();
    answer(modal);
  });
  poll->start();
}
