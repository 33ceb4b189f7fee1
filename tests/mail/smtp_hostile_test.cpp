// The SMTP sender against servers that do not play fair, each a QTcpServer on
// 127.0.0.1 scripted by the test: floods, replies trickling in a byte at a time,
// answers that are no replies, and no encryption where a password is to be sent.
#include <gtest/gtest.h>

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

#include "smtp_mail.h"
#include "smtp_test_server.h"

namespace {

// Greets, then answers each command by its first word ("." for the end of the
// message data) from Replies, a command it has no reply for with "250 ok";
// Takeover, when set for a word ("" for the greeting), writes instead whatever it
// likes.
class THostileServer {
public:
  THostileServer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      socket_ = socket;
      QObject::connect(socket, &QTcpSocket::disconnected, [this] { ClientClosed = true; });
      QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { ReadCommands(socket); });
      if (Takeover.contains(""))
        Takeover[""](socket);
      else
        Write(socket, Greeting);
    });
  }
  ~THostileServer() {
    if (socket_) socket_->abort();
  }
  uint16_t Port() const { return server_.serverPort(); }

  QByteArray Greeting = "220 hostile.test\r\n";
  QHash<QByteArray, QByteArray> Replies;
  QHash<QByteArray, std::function<void(QTcpSocket*)>> Takeover;
  QByteArrayList Commands;  // as the client sent them
  qint64 Written = 0;
  bool ClientClosed = false;

  void Write(QTcpSocket* socket, const QByteArray& bytes) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    socket->write(bytes);
    Written += bytes.size();
  }

private:
  void ReadCommands(QTcpSocket* socket) {
    while (socket->canReadLine()) {
      const QByteArray line = socket->readLine().trimmed();
      if (inData_) {
        if (line != ".") continue;
        inData_ = false;
      }
      Commands << line;
      const QByteArray word = line.split(' ').front().toUpper();
      if (Takeover.contains(word)) {
        Takeover[word](socket);
        continue;
      }
      if (word == "DATA") inData_ = true;
      Write(socket, Replies.value(word, word == "DATA" ? "354 go on\r\n" : "250 ok\r\n"));
    }
  }

  QTcpServer server_;
  QPointer<QTcpSocket> socket_;
  bool inData_ = false;
};

// Writes line after line while the client reads, until total bytes are written.
void Flood(THostileServer* server, QTcpSocket* socket, QByteArray line, qint64 total) {
  auto more = [=] {
    while (socket->bytesToWrite() < 64 * 1024 && server->Written < total) server->Write(socket, line);
  };
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
  more();
}

// Writes the bytes one at a time, one every interval, over and over.
void Drip(THostileServer* server, QTcpSocket* socket, QByteArray bytes, std::chrono::milliseconds interval) {
  auto* timer = new QTimer(socket);
  auto next = std::make_shared<qsizetype>(0);
  QObject::connect(timer, &QTimer::timeout, socket, [=] {
    server->Write(socket, bytes.mid(*next % bytes.size(), 1));
    ++*next;
  });
  timer->start(interval);
}

struct TOutcome {
  QList<QPair<SendMailError, QString>> Errors;
  bool Accepted = false;
  int Done = 0;
  QString Text() const {
    QString text;
    for (const auto& [e, addinfo] : Errors) text += QString::number(e) + QLatin1Char(' ') + addinfo + QLatin1Char(';');
    return text;
  }
};

// Sends one short message to the server and waits for the end of it.
TOutcome Send(TSendMail& mail, uint16_t port, std::chrono::seconds deadline = std::chrono::seconds(20)) {
  TOutcome outcome;
  mail.SetSMTP_Server(QStringLiteral("127.0.0.1"));
  mail.SMTP_Port = port;
  mail.FROM_Address = QStringLiteral("me@sender.test");
  mail.TO_Address = QStringLiteral("you@rcpt.test");
  mail.MailText = {QStringLiteral("hi")};
  mail.TimeoutConnect = 10;
  if (mail.TimeoutReply == 0) mail.TimeoutReply = 10;
  mail.OnMailInfo = [&](TSendMail*, SendMailInfo info, const QString&) {
    if (info == smMessageAccepted) outcome.Accepted = true;
  };
  mail.OnMailError = [&](TSendMail*, SendMailError error, const QString& addinfo) {
    outcome.Errors.append({error, addinfo});
  };
  mail.OnDone = [&](TSendMail*) { ++outcome.Done; };
  mail.SetAction(TMailAction::Send_Mail);
  WaitUntil([&] { return outcome.Done > 0 && !mail.Busy(); }, deadline);
  mail.OnMailInfo = nullptr;
  mail.OnMailError = nullptr;
  mail.OnDone = nullptr;
  return outcome;
}

}  // namespace

// A reply that never ends is refused after one reply's worth of bytes, not kept.
TEST(SmtpHostile, EndlessRepliesAreCutShort) {
  struct Case {
    const char* Name;
    QByteArray Line;
  };
  const Case cases[] = {
      {"endless 250- lines", "250-" + QByteArray(60, 'A') + "\r\n"},
      {"one endless line", QByteArray(1024, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THostileServer server;
    constexpr qint64 flood = 32 * 1024 * 1024;
    server.Takeover["EHLO"] = [&](QTcpSocket* socket) { Flood(&server, socket, c.Line, flood); };
    TSendMail mail;
    mail.TimeoutReply = 2;
    const TOutcome outcome = Send(mail, server.Port());
    ASSERT_EQ(outcome.Done, 1);
    ASSERT_FALSE(outcome.Errors.isEmpty());
    EXPECT_EQ(outcome.Errors.front().first, smProtocolError) << outcome.Text().toStdString();
    EXPECT_TRUE(outcome.Errors.front().second.startsWith(QLatin1String("Unexpected response: ")));
    EXPECT_FALSE(outcome.Accepted);
    // The client hung up long before the server had said all it meant to.
    EXPECT_TRUE(WaitUntil([&] { return server.ClientClosed; }));
    EXPECT_LT(server.Written, flood / 4);
  }
}

// The time for a reply counts from when it is awaited, however the bytes trickle.
TEST(SmtpHostile, AReplyTricklingInTimesOut) {
  struct Case {
    const char* Name;
    const char* Command;  // whose reply trickles; empty: the greeting
  };
  for (const Case& c : {Case{"greeting", ""}, Case{"answer to EHLO", "EHLO"}}) {
    SCOPED_TRACE(c.Name);
    THostileServer server;
    server.Takeover[c.Command] = [&](QTcpSocket* socket) {
      Drip(&server, socket, "250-still talking\r\n", std::chrono::milliseconds(100));
    };
    TSendMail mail;
    mail.TimeoutReply = 1;
    const TOutcome outcome = Send(mail, server.Port(), std::chrono::seconds(10));
    ASSERT_EQ(outcome.Done, 1) << "still waiting after 10 s";
    ASSERT_FALSE(outcome.Errors.isEmpty());
    EXPECT_EQ(outcome.Errors.front(), qMakePair(smConnectTimeOut, QStringLiteral("Connection timed out")));
    EXPECT_FALSE(outcome.Accepted);
  }
}

// Only a well-formed reply of the kind the command asks for lets a send go on; the
// error names what came instead.
TEST(SmtpHostile, AnswersThatAreNoRepliesEndTheSend) {
  struct Case {
    const char* Name;
    const char* Command;  // "" for the greeting
    QByteArray Answer;
    QString Error;  // addinfo
  };
  const Case cases[] = {
      {"a word as greeting", "", "hello\r\n", "Unexpected response: hello"},
      {"a question mark to EHLO", "EHLO", "?\r\n", "Unexpected response: ?"},
      {"a word to EHLO", "EHLO", "hello\r\n", "Unexpected response: hello"},
      {"a digit to EHLO", "EHLO", "2\r\n", "Unexpected response: 2"},
      {"letters after the code", "EHLO", "250x ok\r\n", "Unexpected response: 250x ok"},
      {"a code that changes", "EHLO", "250-a\r\n220 b\r\n", "Unexpected response: 220 b (a reply whose code changes)"},
      {"an empty line", "EHLO", "\r\n", "Unexpected response: (an empty line)"},
      {"a bare line feed", "EHLO", "250 ok\n", "Unexpected response: 250 ok (a line break that is no CR LF)"},
      {"go on where done was asked", "EHLO", "354 go on\r\n", "Unexpected response: 354 go on"},
      {"a word to MAIL FROM", "MAIL", "hello\r\n", "Unexpected response: hello"},
      {"a word to DATA", "DATA", "?\r\n", "Unexpected response: ?"},
      {"done where go on was asked", "DATA", "250 ok\r\n", "Unexpected response: 250 ok"},
      {"a word to the message", ".", "hello\r\n", "Unexpected response: hello"},
      {"a question mark to the message", ".", "?\r\n", "Unexpected response: ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    THostileServer server;
    const QByteArray command(c.Command);
    if (command.isEmpty())
      server.Greeting = c.Answer;
    else
      server.Replies[command] = c.Answer;
    TSendMail mail;
    mail.AllowUnencrypted = true;  // this server offers no STARTTLS
    const TOutcome outcome = Send(mail, server.Port());
    ASSERT_EQ(outcome.Done, 1);
    EXPECT_FALSE(outcome.Accepted);
    ASSERT_FALSE(outcome.Errors.isEmpty());
    EXPECT_EQ(outcome.Errors.front(), qMakePair(smProtocolError, c.Error));
  }
}

// With a user name, the server's offer to log in without encryption is refused:
// the password never goes out in clear, whatever the user allowed for the message.
TEST(SmtpHostile, NoPasswordInClear) {
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "unencrypted sending allowed" : "not allowed");
    THostileServer server;
    server.Replies["EHLO"] = "250-hostile.test\r\n250 AUTH PLAIN LOGIN\r\n";
    TSendMail mail;
    mail.AllowUnencrypted = allowed;
    mail.UserName = QStringLiteral("me");
    mail.Password = QStringLiteral("s3cret");
    const TOutcome outcome = Send(mail, server.Port());
    ASSERT_EQ(outcome.Done, 1);
    ASSERT_FALSE(outcome.Errors.isEmpty());
    EXPECT_EQ(outcome.Errors.front().first, smSecureConnectionError) << outcome.Text().toStdString();
    for (const QByteArray& sent : server.Commands) {
      EXPECT_FALSE(sent.startsWith("AUTH")) << sent.constData();
      EXPECT_FALSE(sent.contains("MAIL")) << sent.constData();
    }
  }
}
