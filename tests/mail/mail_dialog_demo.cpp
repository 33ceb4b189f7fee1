// Shows the send dialog sending a large attachment to a local server that stops
// reading soon after the data begins, so the dialog stays mid-send for a look.
// Ends by itself after a minute.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "send_mail_form.h"
#include "settings_store.h"
#include "smtp_mail.h"
#include "smtp_test_server.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  TSmtpTestServer server;
  const QString error = server.Start();
  if (!error.isEmpty()) {
    qWarning("%s", qPrintable(error));
    return 1;
  }
  QTemporaryDir files;
  // The server offers no STARTTLS; allowed here, in settings of the demo's own.
  TSettingsStore::SetUserFolder(files.path());
  AllowUnencrypted(QStringLiteral("127.0.0.1"), server.Port());
  const QString big = WriteFile(files.path(), QStringLiteral("animation.gif"), QByteArray(48 * 1024 * 1024, 'G'));
  TSendMailForm form;
  form.SetMailSettings({QStringLiteral("127.0.0.1"), QString::number(server.Port()),
                        QStringLiteral("me@sender.test"), {}});
  form.findChild<QLineEdit*>(QStringLiteral("SendToEdit"))
      ->setText(QStringLiteral("stall@rcpt.test, Bob <bob@rcpt.test>"));
  form.findChild<QLineEdit*>(QStringLiteral("SubEdit"))->setText(QStringLiteral("The new animation"));
  form.findChild<QTextEdit*>(QStringLiteral("TextEdit"))->setPlainText(QStringLiteral("Hello,\nhere it is.\n"));
  form.SetAttachment(big);
  form.show();
  QTimer::singleShot(500, &form, [&form] { form.SendButtonClick(); });
  QTimer::singleShot(60000, &app, [&form] {
    form.SendMail1()->SetAction(TMailAction::Cancel_SendMail);
    QApplication::quit();
  });
  return app.exec();
}
