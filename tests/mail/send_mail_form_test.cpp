// The send dialog driven as a user would, sending to a real server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QAction>
#include <QFrame>
#include <QInputDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>

#include "password_vault.h"
#include "send_mail_form.h"
#include "smtp_mail.h"
#include "smtp_test_server.h"

namespace {

// What a handled message box showed, filled in by AnswerBox.
struct TBoxSeen {
  QString Title;
  QString Text;
};

// Answers the next message box with the given button and notes what it said.
void AnswerBox(TBoxSeen* seen, QMessageBox::StandardButton button = QMessageBox::Ok) {
  // The lambda keeps the pointer and button by value, so it may run after this function returns.
  // With seen null only the click happens, which is used where the text is not checked.
  AnswerNextModal("QMessageBox", [seen, button](QWidget* widget) {
    auto* box = static_cast<QMessageBox*>(widget);
    if (seen) *seen = {box->windowTitle(), box->text()};
    box->button(button)->click();
  });
}

// Each test gets a new dialog through the fixture, and the helpers find its widgets by object
// name.
class SendMailFormTest : public ::testing::Test {
protected:
  // The test server offers no STARTTLS: the user has allowed that for it before.
  void Aim(uint16_t port, const QString& server = QStringLiteral("127.0.0.1")) {
    // Aim always leaves the fourth field empty and passes the port as text, unlike the certificate
    // test, which puts an account name there.
    form.SetMailSettings({server, QString::number(port), QStringLiteral("me@sender.test"), {}});
    AllowUnencrypted(server, port);
  }
  void Type(const char* box, const QString& text) { form.findChild<QLineEdit*>(box)->setText(text); }
  QAction* SendAction() { return form.findChild<QAction*>(QStringLiteral("SendMailAction")); }
  QString Status() { return form.findChild<QLabel*>(QStringLiteral("Status"))->text(); }
  // Triggers the send action and waits until the dialog both reports no send under way and has the
  // action enabled again; false means the wait ran out.
  bool SendAndWait() {
    SendAction()->trigger();
    return WaitUntil([&] { return !form.Sending() && SendAction()->isEnabled(); });
  }

  TSendMailForm form;
};

}  // namespace

// Recipients are split on both ';' and ',' and may carry display names, and a whitespace-only CC
// box adds nobody. The envelope gets bare addresses while the To header keeps the names, with an
// empty string where none was given.
TEST_F(SendMailFormTest, SendsWhatTheBoxesHoldAndShowsTheEnd) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  QTemporaryDir files;
  const QString picture = WriteFile(files.path(), QStringLiteral("anim.gif"), QByteArray(5000, 'G'));
  const QString empty = WriteFile(files.path(), QStringLiteral("empty.txt"), {});
  Aim(server.Port());
  form.show();
  Type("SendToEdit", QStringLiteral("first@rcpt.test; Bob Two <two@rcpt.test>"));
  Type("CCEdit", QStringLiteral("  "));
  Type("SubEdit", QStringLiteral("Animation"));
  // A line holding only a dot would end the SMTP data stream if sent as is. The received text
  // checked below shows it arrives intact, with its line ends turned into CRLF.
  form.findChild<QTextEdit*>(QStringLiteral("TextEdit"))->setPlainText(QStringLiteral("Hello\n.\nbye"));
  form.SetAttachment(picture);
  // Added straight to the list, beside the one from SetAttachment, to give a zero-byte second
  // attachment.
  form.findChild<QListWidget*>(QStringLiteral("AttachmentListBox"))->addItem(empty);
  ASSERT_TRUE(SendAndWait());
  ASSERT_TRUE(WaitUntil([&] { return server.MessageCount() == 1; }));
  EXPECT_EQ(Status(), QStringLiteral("Disconnected, you may close this window"));
  // The last attachment is empty: shown as wholly sent.
  EXPECT_EQ(form.findChild<QWidget*>(QStringLiteral("StatusBar"))->width(),
            form.findChild<QFrame*>(QStringLiteral("StatusBk"))->width());

  EXPECT_EQ(server.Envelope(1)["rcpt_tos"].toArray().toVariantList(),
            (QVariantList{"first@rcpt.test", "two@rcpt.test"}));
  const QJsonObject message = server.Message(1);
  EXPECT_EQ(message["to"].toArray(),
            QJsonArray({QJsonArray{"", "first@rcpt.test"}, QJsonArray{"Bob Two", "two@rcpt.test"}}));
  EXPECT_EQ(message["cc_headers"].toInt(), 0);  // an empty cc box adds nobody
  EXPECT_EQ(message["text"].toString(), QStringLiteral("Hello\r\n.\r\nbye\r\n"));
  const QJsonArray attachments = message["attachments"].toArray();
  ASSERT_EQ(attachments.size(), 2);
  EXPECT_EQ(attachments[0]["sha256"].toString(), FileSha256(picture));
  EXPECT_EQ(attachments[1]["size"].toInt(), 0);

  // A second send in the same showing goes only to who is in the boxes now.
  Type("SendToEdit", QStringLiteral("third@rcpt.test"));
  Type("CCEdit", QStringLiteral("copy@rcpt.test"));
  ASSERT_TRUE(SendAndWait());
  ASSERT_TRUE(WaitUntil([&] { return server.MessageCount() == 2; }));
  // Only the current boxes count: the earlier recipients are absent, and the To address comes
  // before the CC address in the envelope.
  EXPECT_EQ(server.Envelope(2)["rcpt_tos"].toArray().toVariantList(),
            (QVariantList{"third@rcpt.test", "copy@rcpt.test"}));
}

// The test expects the refuse@ address to be rejected while the send carries on to the other
// recipient and ends normally.
TEST_F(SendMailFormTest, RefusedRecipientShowsOnTheStatusLineAndTheOthersGetTheMessage) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  Aim(server.Port());
  form.show();
  Type("SendToEdit", QStringLiteral("refuse@rcpt.test, ok@rcpt.test"));
  // Every status the line shows, in order (the dialog's own handler runs first).
  QStringList statuses;
  // The dialog's own handler is kept and called first, so the label already holds the new status
  // when it is read. Repeats of the same text are recorded once.
  auto shown = form.SendMail1()->OnMailInfo;
  form.SendMail1()->OnMailInfo = [&](TSendMail* sender, SendMailInfo info, const QString& addinfo) {
    shown(sender, info, addinfo);
    if (statuses.isEmpty() || statuses.back() != Status()) statuses << Status();
  };
  ASSERT_TRUE(SendAndWait());
  ASSERT_TRUE(WaitUntil([&] { return server.MessageCount() == 1; }));
  EXPECT_TRUE(statuses.contains(QStringLiteral("Recipient refuse@rcpt.test Rejected!"))) << statuses.join(" | ").toStdString();
  EXPECT_EQ(statuses.back(), QStringLiteral("Disconnected, you may close this window"));
  EXPECT_EQ(server.Envelope(1)["rcpt_tos"].toArray().toVariantList(), QVariantList{"ok@rcpt.test"});
}

TEST_F(SendMailFormTest, FailuresShowTheirBoxAndLeaveTheDialogUsable) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  // silent listens but never accepts or answers, so only a connect time-out ends the attempt.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // closed is opened just to get a free port and then shut, so a connect to that port is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const uint16_t closedPort = closed.serverPort();
  closed.close();
  struct Case {
    const char* Name;
    QString Server;
    uint16_t Port;
    QString To;
    QString Title;
    QString Text;  // the start of it
  };
  // Each case must end in one message box with this title and opening text.
  const Case cases[] = {
      {"message refused", "127.0.0.1", server.Port(), "refusemsg@rcpt.test", "Unexpected Response Error",
       "An unexpected response was received from the mail server."},
      {"server closes early", "127.0.0.1", server.Port(), "drop@rcpt.test", "Premature Disconnect Error",
       "The connection was unexpectedly closed by the remote server"},
      {"server does not answer", "127.0.0.1", silent.serverPort(), "you@rcpt.test", "Connect Timeout Error",
       "The connection attempt to the server timed out."},
      {"name does not resolve", "smtp.no-such-host.invalid", 25, "you@rcpt.test", "Name Resolution Error",
       "Tavrin Framesmith could not find your SMTP mail server."},
      {"nobody listens", "127.0.0.1", closedPort, "you@rcpt.test", "Connection Rejected Error",
       "The mail server refused the connection."},
      {"no recipient", "127.0.0.1", server.Port(), "", "No Recipients Error",
       "No recipients were specified for the message."},
  };
  form.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Aim(c.Port, c.Server);
    // The server's steering is by sender for refusals, so the box doubles as sender.
    if (c.To.startsWith(QLatin1String("refusemsg")) || c.To.startsWith(QLatin1String("drop")))
      form.SetMailSettings({c.Server, QString::number(c.Port), c.To, {}});
    Type("SendToEdit", c.To);
    // Only the silent server waits out a time-out; the others answer at once.
    form.SetTimeouts(c.Title == QLatin1String("Connect Timeout Error") ? 1 : 30);
    // A fresh record and a fresh one-shot box handler for each round. The wait below runs on until
    // a box has actually been seen.
    TBoxSeen seen;
    AnswerBox(&seen);
    ASSERT_TRUE(SendAndWait());
    ASSERT_TRUE(WaitUntil([&] { return !seen.Title.isEmpty(); }));
    EXPECT_EQ(seen.Title, c.Title);
    EXPECT_TRUE(seen.Text.startsWith(c.Text)) << seen.Text.toStdString();
    // After each failure the send action is enabled again and the dialog stays open, which the
    // final send relies on.
    EXPECT_TRUE(SendAction()->isEnabled());
    EXPECT_TRUE(form.isVisible());
  }
  // None of the failures may leave a message at the working server.
  EXPECT_EQ(server.MessageCount(), 0);

  // And the dialog still sends.
  Aim(server.Port());
  Type("SendToEdit", QStringLiteral("you@rcpt.test"));
  ASSERT_TRUE(SendAndWait());
  EXPECT_TRUE(WaitUntil([&] { return server.MessageCount() == 1; }));
}

// Without SetMailSettings no server is set. The options hook stands in for the real options dialog
// and is expected to run once; since it changes nothing, the send is refused with a box.
// Everything happens within SendButtonClick, as nothing is waited for.
TEST_F(SendMailFormTest, WithoutAServerTheOptionsOpenAndThenTheSendIsRefused) {
  int optionsShown = 0;
  form.OpenOptions = [&](TMailSettings&) { ++optionsShown; };
  Type("SendToEdit", QStringLiteral("you@rcpt.test"));
  TBoxSeen seen;
  AnswerBox(&seen);
  form.SendButtonClick();
  EXPECT_EQ(optionsShown, 1);
  EXPECT_EQ(seen.Title, QStringLiteral("Error!"));
  EXPECT_EQ(seen.Text, QStringLiteral("SMTP Server error!"));
  EXPECT_FALSE(form.Sending());
}

// The large attachment and the stall@ recipient keep the send in progress. A close answered with
// Cancel keeps the dialog shown and the send running. A close answered with Ok hides the dialog
// and stops the send as cancelled, and nothing reaches the server.
TEST_F(SendMailFormTest, ClosingDuringASendAsksAndCancelsOnOk) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  QTemporaryDir files;
  // The server stops reading soon after the data begins, so the send stays under way.
  form.SetAttachment(WriteFile(files.path(), QStringLiteral("big.bin"), QByteArray(32 * 1024 * 1024, 'x')));
  Aim(server.Port());
  Type("SendToEdit", QStringLiteral("stall@rcpt.test"));
  form.show();
  SendAction()->trigger();
  // Waiting for this status puts the close in the middle of the attachment.
  ASSERT_TRUE(WaitUntil([&] { return Status().startsWith(QLatin1String("Sending attachment")); }));

  TBoxSeen seen;
  AnswerBox(&seen, QMessageBox::Cancel);
  form.close();
  EXPECT_EQ(seen.Title, QStringLiteral("Attention"));
  EXPECT_EQ(seen.Text, QStringLiteral("Cancel sending"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Sending());

  AnswerBox(nullptr, QMessageBox::Ok);
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(WaitUntil([&] { return !form.Sending(); }));
  EXPECT_TRUE(form.SendMail1()->Cancelled());
  EXPECT_EQ(server.MessageCount(), 0);
}

// The test expects the password prompt twice during this one send. givePassword re-arms itself
// after the first answer, which works because the std::function is captured by reference and
// outlives each call. The certificate box, answered Yes, must name the server certificate's digest
// as uppercase colon-separated hex.
TEST_F(SendMailFormTest, UntrustedCertificateIsSentToOnlyAfterConfirmingWithThePasswordAsked) {
  TSmtpTestServer server({true, QStringLiteral("sender"), QStringLiteral("pw-42")});
  ASSERT_EQ(server.Start(), QString());
  form.SetMailSettings({QStringLiteral("127.0.0.1"), QString::number(server.Port()), QStringLiteral("me@sender.test"),
                        QStringLiteral("sender")});
  form.show();
  Type("SendToEdit", QStringLiteral("you@rcpt.test"));
  // No keyring here: the password is asked for at each send.
  int asked = 0;
  std::function<void(QWidget*)> givePassword = [&](QWidget* widget) {
    ++asked;
    auto* dialog = static_cast<QInputDialog*>(widget);
    // The prompt must hide the typed password.
    EXPECT_EQ(dialog->textEchoMode(), QLineEdit::Password);
    dialog->setTextValue(QStringLiteral("pw-42"));
    dialog->accept();
    if (asked < 2) AnswerNextModal("QInputDialog", givePassword);
  };
  AnswerNextModal("QInputDialog", givePassword);
  TBoxSeen question;
  AnswerBox(&question, QMessageBox::Yes);
  SendAction()->trigger();
  ASSERT_TRUE(WaitUntil([&] { return server.MessageCount() == 1; }));
  EXPECT_EQ(question.Title, QStringLiteral("Certificate Error"));
  EXPECT_TRUE(question.Text.contains(QString::fromLatin1(server.CertificateDigest().toHex(':').toUpper())));
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(server.Envelope(1)["authenticated"].toBool());
  EXPECT_TRUE(WaitUntil([&] { return !form.Sending(); }));
  EXPECT_TRUE(form.SendMail1()->Password.isEmpty());  // not kept after the send
}

// The To box must get the focus on each show, even after the focus was moved to the subject box
// while the dialog was hidden.
TEST_F(SendMailFormTest, OpensWithTheCursorInTheToBox) {
  form.show();
  EXPECT_EQ(form.focusWidget(), form.findChild<QLineEdit*>(QStringLiteral("SendToEdit")));
  form.hide();
  form.findChild<QLineEdit*>(QStringLiteral("SubEdit"))->setFocus();
  form.show();
  EXPECT_EQ(form.focusWidget(), form.findChild<QLineEdit*>(QStringLiteral("SendToEdit")));
}

// A server that offers no encryption: the user is asked once for that server, and
// nothing goes out in clear without a yes.
TEST_F(SendMailFormTest, AsksOnceBeforeSendingUnencrypted) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  form.SetMailSettings(
      {QStringLiteral("127.0.0.1"), QString::number(server.Port()), QStringLiteral("me@sender.test"), {}});
  form.show();
  Type("SendToEdit", QStringLiteral("you@rcpt.test"));

  TBoxSeen question;
  AnswerBox(&question, QMessageBox::No);
  ASSERT_TRUE(SendAndWait());
  ASSERT_TRUE(WaitUntil([&] { return !question.Title.isEmpty(); }));
  EXPECT_EQ(question.Title, QStringLiteral("No Encryption"));
  EXPECT_TRUE(question.Text.startsWith(QStringLiteral("The mail server 127.0.0.1 offers no encrypted connection")))
      << question.Text.toStdString();
  EXPECT_TRUE(WaitUntil([&] { return Status() == QStringLiteral("Not sent"); }));
  EXPECT_EQ(server.MessageCount(), 0);
  EXPECT_FALSE(UnencryptedAllowed(QStringLiteral("127.0.0.1"), server.Port()));

  // Yes: sent, and remembered for this server, also by a dialog made later.
  question = {};
  AnswerBox(&question, QMessageBox::Yes);
  ASSERT_TRUE(SendAndWait());
  ASSERT_TRUE(WaitUntil([&] { return server.MessageCount() == 1; }));
  EXPECT_EQ(question.Title, QStringLiteral("No Encryption"));
  EXPECT_TRUE(UnencryptedAllowed(QStringLiteral("127.0.0.1"), server.Port()));
  EXPECT_FALSE(UnencryptedAllowed(QStringLiteral("127.0.0.1"), server.Port() + 1)) << "another server";
  ASSERT_TRUE(WaitUntil([&] { return !form.Sending() && SendAction()->isEnabled(); }));

  TSendMailForm later;
  later.SetMailSettings(
      {QStringLiteral("127.0.0.1"), QString::number(server.Port()), QStringLiteral("me@sender.test"), {}});
  later.show();
  later.findChild<QLineEdit*>(QStringLiteral("SendToEdit"))->setText(QStringLiteral("again@rcpt.test"));
  later.findChild<QAction*>(QStringLiteral("SendMailAction"))->trigger();
  ASSERT_TRUE(WaitUntil([&] { return server.MessageCount() == 2; })) << "asked again?";
  EXPECT_TRUE(WaitUntil([&] { return !later.Sending(); }));
}

// These tests run with no keyring reachable: the probe says so, which the options
// dialog tells the user (a password typed there cannot be kept).
TEST(PasswordVault, ProbeFindsNoKeyringWhereNoneRuns) {
  // available starts true, so a false result can only come from the probe's callback.
  bool answered = false;
  bool available = true;
  TPasswordVault vault;
  vault.Probe([&](bool found) {
    answered = true;
    available = found;
  });
  ASSERT_TRUE(WaitUntil([&] { return answered; }));
  EXPECT_FALSE(available);
}
