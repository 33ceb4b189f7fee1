// The SMTP sender against a real server on 127.0.0.1: what arrives, read back with
// Python's email package, and how each kind of failure ends a send.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>

#include "bitmap.h"
#include "gif_document.h"
#include "smtp_mail.h"
#include "smtp_test_server.h"

namespace {

// Collects every info and error the sender reports, in the order they come. Trace keeps only the
// smTraceIn and smTraceOut texts, one per line, so a test can search what crossed the wire. Done
// counts OnDone calls, so a test can check that a send ends exactly once.
struct TRecorder {
  QList<QPair<SendMailInfo, QString>> Infos;
  QList<QPair<SendMailError, QString>> Errors;
  QString Trace;
  int Done = 0;

  // Replaces the mail's three callbacks with lambdas that capture this, so the recorder must
  // outlive every send made while attached. Attaching a second recorder cuts the first one off.
  void Attach(TSendMail& mail) {
    mail.OnMailInfo = [this](TSendMail*, SendMailInfo info, const QString& addinfo) {
      Infos.append({info, addinfo});
      if (info == smTraceIn || info == smTraceOut) Trace += addinfo + QLatin1Char('\n');
    };
    mail.OnMailError = [this](TSendMail*, SendMailError error, const QString& addinfo) {
      Errors.append({error, addinfo});
    };
    mail.OnDone = [this](TSendMail*) { ++Done; };
  }
  // Matches info and text exactly. The {} that callers pass stands for an empty addinfo.
  bool Has(SendMailInfo info, const QString& addinfo) const { return Infos.contains({info, addinfo}); }
  QStringList Values(SendMailInfo info) const {
    QStringList values;
    for (const auto& [i, text] : Infos)
      if (i == info) values << text;
    return values;
  }
  QString ErrorText() const {
    QString text;
    for (const auto& [e, addinfo] : Errors) text += QString::number(e) + QLatin1Char(' ') + addinfo + QLatin1Char(';');
    return text;
  }
};

// Sets up a sender for the local server with a short answer time-out.
void Aim(TSendMail& mail, uint16_t port, const QString& from = QStringLiteral("me@sender.test")) {
  mail.SetSMTP_Server(QStringLiteral("127.0.0.1"));
  mail.SMTP_Port = port;
  mail.FROM_Address = from;
  mail.FROM_Name = QStringLiteral("Me");
  mail.TimeoutConnect = 20;
  mail.TimeoutReply = 20;
  mail.AllowUnencrypted = true;  // the test server offers no STARTTLS
}

// Both conditions are needed: OnDone alone may come while the component still counts as busy, and
// Busy alone is already false before the send starts.
bool SendAndWait(TSendMail& mail, TRecorder& recorder) {
  mail.SetAction(TMailAction::Send_Mail);
  return WaitUntil([&] { return recorder.Done > 0 && !mail.Busy(); });
}

// Builds a 64×48 24-bit gradient, so no channel overflows (x*4 is at most 252, y*5 at most 235).
// It is saved twice as two frames of one GIF, and the path is handed back for use as an
// attachment.
QString MakeGif(const QString& folder) {
  TBitmap picture(64, 48, 24);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) picture.SetColorAt(x, y, TRGB{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x ^ y)});
  TGifDocument document;
  document.AppendFrame(picture);
  document.AppendFrame(picture);
  const QString path = folder + QStringLiteral("/anim.gif");
  document.SaveToFile(path.toStdString());
  return path;
}

// Every aligned run of 256 bytes holds each byte value once, because 7 is odd and so i*7 cycles
// through all of 0..255. The i/256 term shifts each run. For example, i=255 gives 249 and i=256
// gives 1.
QByteArray EveryByte(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

}  // namespace

TEST(SmtpMail, DeliversTextAttachmentsAndHeadersToEveryRecipient) {
  TSmtpTestServer server;
  // Start reports failure as a message and success as an empty string.
  ASSERT_EQ(server.Start(), QString());
  QTemporaryDir files;
  const QString gif = MakeGif(files.path());
  // Sizes around the base64 block (2280 bytes) and line (57 bytes) edges, and a name
  // that needs RFC 2231.
  const QString binary = WriteFile(files.path(), QStringLiteral("data.bin"), EveryByte(2280 * 3 + 58));
  // 2280*3+58 = 6898 bytes: three full base64 blocks, then one 57-byte line and a single byte
  // more, so the encoder must handle a partial block and a partial line.
  const QString named = WriteFile(files.path(), QStringLiteral("Grüße \"ok\".txt"), EveryByte(100));

  TSendMail mail;
  TRecorder recorder;
  recorder.Attach(mail);
  Aim(mail, server.Port());
  mail.FROM_Name = QStringLiteral("Jörg Smith");
  mail.TO_Address = QStringLiteral("first@rcpt.test");
  mail.TO_Name = QStringLiteral("Smith, John");
  mail.ListTo = {QStringLiteral("second@rcpt.test")};
  // An entry holds address and display name joined by "|". The cc check below expects them split
  // apart.
  mail.Listcc = {QStringLiteral("copy@rcpt.test|Zoë Copy")};
  // The Bcc address must reach the envelope but appear in no header; the to and cc checks below
  // would show it if it leaked.
  mail.ListBcc = {QStringLiteral("hidden@rcpt.test")};
  // Long enough to be folded into several encoded words.
  mail.Subject = QStringLiteral("Grüße: the =?animation?= for you, ") + QString(120, QChar(0x00E4));
  // A line of a single "." would end the message early without the transparency rule.
  mail.MailText = {QStringLiteral("Hello,"), QStringLiteral("."), QStringLiteral(".starts with a dot"),
                   QStringLiteral("Tabs\tand ünïcode"), QString(1200, QLatin1Char('x')), QStringLiteral("end")};
  // Attachments are reported and must arrive in this order; the loop below pairs them by index.
  mail.Attachments = {gif, binary, named};
  ASSERT_TRUE(SendAndWait(mail, recorder)) << recorder.ErrorText().toStdString();
  EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.ErrorText().toStdString();
  EXPECT_EQ(recorder.Done, 1);
  EXPECT_TRUE(recorder.Has(smMessageAccepted, {}));
  EXPECT_TRUE(recorder.Has(smServerDisconnected, {}));
  // Recipients are announced in order: TO_Address, then ListTo, Listcc and ListBcc.
  EXPECT_EQ(recorder.Values(smRecipient), (QStringList{"first@rcpt.test", "second@rcpt.test", "copy@rcpt.test",
                                                       "hidden@rcpt.test"}));
  EXPECT_EQ(recorder.Values(smAttachmentName), (QStringList{gif, binary, named}));

  ASSERT_EQ(server.MessageCount(), 1);
  const QJsonObject envelope = server.Envelope(1);
  EXPECT_EQ(envelope["mail_from"].toString(), "me@sender.test");
  EXPECT_EQ(envelope["rcpt_tos"].toArray().toVariantList(),
            (QVariantList{"first@rcpt.test", "second@rcpt.test", "copy@rcpt.test", "hidden@rcpt.test"}));

  const QJsonObject message = server.Message(1);
  ASSERT_FALSE(message.isEmpty());
  // defects are the problems Python's email package found while parsing. Any entry means the
  // message was malformed, even if every field below still matches.
  EXPECT_TRUE(message["defects"].toArray().isEmpty()) << QJsonDocument(message["defects"].toArray()).toJson().constData();
  EXPECT_EQ(message["from"].toArray(), QJsonArray({QJsonArray{"Jörg Smith", "me@sender.test"}}));
  EXPECT_EQ(message["to"].toArray(),
            QJsonArray({QJsonArray{"Smith, John", "first@rcpt.test"}, QJsonArray{"", "second@rcpt.test"}}));
  EXPECT_EQ(message["cc"].toArray(), QJsonArray({QJsonArray{"Zoë Copy", "copy@rcpt.test"}}));
  // Both To addresses must share a single To header rather than get one header each.
  EXPECT_EQ(message["to_headers"].toInt(), 1);
  EXPECT_EQ(message["subject"].toString(), mail.Subject);
  EXPECT_TRUE(message["date"].toBool());
  // The body is compared with its CRs removed. Joining MailText with "\n" plus a final newline is
  // then the expected text, which proves the dot lines and the 1200-character line came through
  // unchanged.
  const QString text = message["text"].toString().remove(QLatin1Char('\r'));
  EXPECT_EQ(text, mail.MailText.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  // 998 is the line limit of RFC 5322. The 1200-x line must therefore have been encoded into
  // shorter lines on the wire.
  EXPECT_LE(message["longest_line"].toInt(), 998);

  const QJsonArray attachments = message["attachments"].toArray();
  ASSERT_EQ(attachments.size(), 3);
  const QString paths[] = {gif, binary, named};
  const QString names[] = {"anim.gif", "data.bin", "Grüße \"ok\".txt"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i].toStdString());
    EXPECT_EQ(attachments[i]["name"].toString(), names[i]);
    // Comparing hashes of the decoded parts against the files on disk covers every byte value of
    // data.bin and both partial base64 edges.
    EXPECT_EQ(attachments[i]["sha256"].toString(), FileSha256(paths[i]));
  }
  // Progress of the 100-byte file: one full line of 57 bytes, then all of it.
  const QStringList bytes = recorder.Values(smAttachmentBytes);
  // The last attachment is the last one to report progress, so its two values end the list.
  EXPECT_EQ(bytes.mid(bytes.size() - 2), (QStringList{"57", "100"}));
}

// Plain ASCII text goes unencoded, so its lines of dots meet the transparency rule
// on the wire; a line of a single "." must not end the message there.
TEST(SmtpMail, PlainTextWithDotLinesArrivesWhole) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  TSendMail mail;
  TRecorder recorder;
  recorder.Attach(mail);
  Aim(mail, server.Port());
  mail.TO_Address = QStringLiteral("you@rcpt.test");
  mail.MailText = {QStringLiteral("first"), QStringLiteral("."), QStringLiteral(".."), QStringLiteral(".x"),
                   QStringLiteral("last")};
  ASSERT_TRUE(SendAndWait(mail, recorder));
  EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.ErrorText().toStdString();
  ASSERT_EQ(server.MessageCount(), 1);
  // The parsed body keeps CR LF. The lines ".", ".." and ".x" arriving as written shows the
  // dot-stuffing added on the wire was removed again.
  EXPECT_EQ(server.Message(1)["text"].toString(), QStringLiteral("first\r\n.\r\n..\r\n.x\r\nlast\r\n\r\n"));
}

TEST(SmtpMail, RefusedRecipientIsReportedAndTheOthersStillGetTheMessage) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  TSendMail mail;
  TRecorder recorder;
  recorder.Attach(mail);
  Aim(mail, server.Port());
  mail.TO_Address = QStringLiteral("good@rcpt.test");
  mail.ListTo = {QStringLiteral("refuse@rcpt.test"), QStringLiteral("also@rcpt.test")};
  mail.MailText = {QStringLiteral("hi")};
  ASSERT_TRUE(SendAndWait(mail, recorder));
  // A refused recipient is reported as info, not as an error, so the send still counts as a
  // success.
  EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.ErrorText().toStdString();
  EXPECT_EQ(recorder.Values(smBadAddress), QStringList{"refuse@rcpt.test"});
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_EQ(server.Envelope(1)["rcpt_tos"].toArray().toVariantList(),
            (QVariantList{"good@rcpt.test", "also@rcpt.test"}));
}

// Each way a send can fail ends with its error, one OnDone, no busy component and
// no stored message.
TEST(SmtpMail, FailuresEndTheSendWithTheirError) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  // Accepting connections but never greeting makes the sender wait out TimeoutReply.
  QTcpServer silent;  // accepts and never says a word
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  QTcpServer closed;  // a port nobody listens on any more
  // Listening and then closing gives a port that was free a moment ago, so a connect there is
  // refused.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const uint16_t closedPort = closed.serverPort();
  closed.close();

  struct Case {
    const char* Name;
    QString Server;
    uint16_t Port;
    QString From;
    SendMailError Error;
    QString AddInfo;  // the start of it
  };
  // The refusemsg and drop sender addresses make the test server refuse the message or hang up,
  // judging by the errors expected for them. The .invalid names can never resolve.
  const Case cases[] = {
      {"message refused", "127.0.0.1", server.Port(), "refusemsg@sender.test", smProtocolError,
       "Unexpected response: 554 5.6.0 Message refused"},
      {"server closes early", "127.0.0.1", server.Port(), "drop@sender.test", smPrematureDisconnect,
       "Prematurely Disconnected"},
      {"server does not answer", "127.0.0.1", silent.serverPort(), "me@sender.test", smConnectTimeOut,
       "Connection timed out"},
      {"name does not resolve", "no-such-host.invalid", 25, "me@sender.test", smAddressResolutionError,
       "Address resolution error"},
      {"name that begins with a digit", "1no-such-host.invalid", 25, "me@sender.test", smAddressResolutionError,
       "Address resolution error"},
      {"nobody listens", "127.0.0.1", closedPort, "me@sender.test", smConnectionRefused, "Connection Refused"},
      {"line break in a name", "127.0.0.1", server.Port(), "me@sender.test", smInvalidMessage,
       "Line break in the sender's name"},
      {"address with a command in it", "127.0.0.1", server.Port(), "me@sender.test> SIZE=1", smInvalidMessage,
       "Not a mail address: me@sender.test> SIZE=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSendMail mail;
    TRecorder recorder;
    recorder.Attach(mail);
    Aim(mail, c.Port, c.From);
    mail.SetSMTP_Server(c.Server);
    // Only the silent server waits out a time-out; the others answer at once.
    if (c.Error == smConnectTimeOut) mail.TimeoutReply = 1;
    // A CR LF in the name would start a Bcc header if written through unchecked; the send must
    // refuse it as an invalid message before anything goes out.
    if (QLatin1String(c.Name) == QLatin1String("line break in a name"))
      mail.FROM_Name = QStringLiteral("Me\r\nBcc: victim@rcpt.test");
    mail.TO_Address = QStringLiteral("you@rcpt.test");
    mail.MailText = {QStringLiteral("hi")};
    ASSERT_TRUE(SendAndWait(mail, recorder));
    ASSERT_FALSE(recorder.Errors.isEmpty());
    EXPECT_EQ(recorder.Errors.front().first, c.Error) << recorder.ErrorText().toStdString();
    // Only the start of addinfo is compared, since some errors append detail after it.
    EXPECT_TRUE(recorder.Errors.front().second.startsWith(c.AddInfo)) << recorder.ErrorText().toStdString();
    EXPECT_EQ(recorder.Done, 1);
    EXPECT_FALSE(mail.Busy());
  }
  // None of the failed cases may leave a stored message, the refused one included.
  EXPECT_EQ(server.MessageCount(), 0);
}

// A server that offers no STARTTLS gets nothing of the message unless unencrypted
// sending was allowed for it.
TEST(SmtpMail, NoEncryptionOfferedSendsNothingUnlessAllowed) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "allowed" : "not allowed");
    TSendMail mail;
    TRecorder recorder;
    recorder.Attach(mail);
    Aim(mail, server.Port());
    // Overrides Aim's setting. The test server offers no STARTTLS, so this flag alone decides the
    // outcome.
    mail.AllowUnencrypted = allowed;
    mail.TO_Address = QStringLiteral("you@rcpt.test");
    mail.MailText = {QStringLiteral("private")};
    ASSERT_TRUE(SendAndWait(mail, recorder));
    EXPECT_EQ(recorder.Done, 1);
    if (allowed) {
      EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.ErrorText().toStdString();
      EXPECT_EQ(server.MessageCount(), 1);
    } else {
      ASSERT_EQ(recorder.Errors.size(), 1) << recorder.ErrorText().toStdString();
      EXPECT_EQ(recorder.Errors.front(),
                qMakePair(smNoEncryption, QStringLiteral("The server offers no encrypted connection")));
      // The trace must show that no MAIL FROM was sent, so the refusal came before the envelope
      // began and not after the server refused it.
      EXPECT_FALSE(recorder.Trace.contains(QLatin1String("MAIL FROM"))) << recorder.Trace.toStdString();
      EXPECT_FALSE(recorder.Has(smMessageAccepted, {}));
      EXPECT_EQ(server.MessageCount(), 0);
    }
  }
}

TEST(SmtpMail, NoRecipientAndBusyAreRefusedWithoutAConnection) {
  TSendMail mail;
  TRecorder recorder;
  recorder.Attach(mail);
  // Port 9 stands for "never reached". The send must fail on the missing TO_Address before
  // resolving or connecting.
  Aim(mail, 9);  // nothing must try to reach it
  ASSERT_TRUE(SendAndWait(mail, recorder));
  ASSERT_EQ(recorder.Errors.size(), 1);
  EXPECT_EQ(recorder.Errors.front(), qMakePair(smMailDestinationError, QStringLiteral("Mail Destination Error")));
  // The sum is zero only if neither resolving nor connecting was ever announced.
  EXPECT_FALSE(recorder.Values(smResolvingAddress).size() + recorder.Values(smServerConnected).size());

  // A second start while one is under way changes nothing.
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  TRecorder second;
  // Attaching a new recorder replaces the callbacks, so the first recorder's single error stays
  // apart from this send.
  second.Attach(mail);
  Aim(mail, server.Port());
  mail.TO_Address = QStringLiteral("you@rcpt.test");
  mail.SetAction(TMailAction::Send_Mail);
  // The second start comes while the first is still running. It may only report smAlreadyBusy, and
  // must not start another send or fire another OnDone.
  mail.SetAction(TMailAction::Send_Mail);
  EXPECT_TRUE(second.Has(smAlreadyBusy, {}));
  ASSERT_TRUE(WaitUntil([&] { return second.Done > 0; }));
  EXPECT_TRUE(second.Errors.isEmpty()) << second.ErrorText().toStdString();
  EXPECT_EQ(second.Done, 1);
  EXPECT_EQ(server.MessageCount(), 1);
}

TEST(SmtpMail, CancelInTheMiddleOfAnAttachmentSendsNothing) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  QTemporaryDir files;
  const QString big = WriteFile(files.path(), QStringLiteral("big.bin"), EveryByte(8 * 1024 * 1024));
  TSendMail mail;
  TRecorder recorder;
  recorder.Attach(mail);
  Aim(mail, server.Port());
  mail.TO_Address = QStringLiteral("you@rcpt.test");
  mail.Attachments = {big};
  // Copies the recorder's callback before replacing it, so the wrapper still records everything
  // and only adds the cancel.
  auto info = mail.OnMailInfo;
  mail.OnMailInfo = [&](TSendMail* sender, SendMailInfo i, const QString& addinfo) {
    info(sender, i, addinfo);
    // The cancel comes from inside a progress callback, after about 1 MiB of the 8 MiB file has
    // been sent.
    if (i == smAttachmentBytes && addinfo.toLongLong() > 1024 * 1024) mail.SetAction(TMailAction::Cancel_SendMail);
  };
  ASSERT_TRUE(SendAndWait(mail, recorder));
  EXPECT_EQ(recorder.Done, 1);
  EXPECT_TRUE(mail.Cancelled());
  EXPECT_FALSE(recorder.Has(smMessageAccepted, {}));
  // A full send would report about 8*1024*1024/57, roughly 147168 times, once per 57-byte line.
  // Fewer reports show that sending stopped early.
  EXPECT_LT(recorder.Values(smAttachmentBytes).size(), 8 * 1024 * 1024 / 57);
  // The server never saw the end of the data.
  EXPECT_EQ(server.MessageCount(), 0);
}

TEST(SmtpMail, StartTlsChecksTheCertificateAndAuthenticates) {
  TSmtpTestServer server({true, QStringLiteral("sender"), QStringLiteral("s3cret-pw")});
  ASSERT_EQ(server.Start(), QString());

  // Each call uses a fresh TSendMail against the same server. It returns the digest of the
  // certificate the server showed, whether or not the certificate was accepted.
  auto send = [&](const QByteArray& trusted, const QString& password, TRecorder& recorder) {
    TSendMail mail;
    recorder.Attach(mail);
    Aim(mail, server.Port());
    mail.TrustedCertificate = trusted;
    mail.UserName = QStringLiteral("sender");
    mail.Password = password;
    mail.TO_Address = QStringLiteral("you@rcpt.test");
    mail.MailText = {QStringLiteral("over TLS")};
    EXPECT_TRUE(SendAndWait(mail, recorder));
    return mail.PeerCertificateDigest();
  };

  // A certificate no authority signed is refused, and says why.
  TRecorder untrusted;
  // With no trusted digest the certificate is refused, yet its digest still equals the server's.
  // The client did see it, which lets a user confirm it.
  EXPECT_EQ(send({}, QStringLiteral("s3cret-pw"), untrusted), server.CertificateDigest());
  ASSERT_FALSE(untrusted.Errors.isEmpty());
  EXPECT_EQ(untrusted.Errors.front().first, smCertificateError);
  EXPECT_FALSE(untrusted.Errors.front().second.isEmpty());
  EXPECT_EQ(server.MessageCount(), 0);

  // Confirmed for this server, it is taken; a wrong password is refused.
  TRecorder wrong;
  // With the trusted digest set, TLS succeeds, so the error must come from the login.
  send(server.CertificateDigest(), QStringLiteral("wrong"), wrong);
  ASSERT_FALSE(wrong.Errors.isEmpty());
  EXPECT_EQ(wrong.Errors.front().first, smAuthenticationError) << wrong.ErrorText().toStdString();
  EXPECT_EQ(server.MessageCount(), 0);

  TRecorder good;
  send(server.CertificateDigest(), QStringLiteral("s3cret-pw"), good);
  EXPECT_TRUE(good.Errors.isEmpty()) << good.ErrorText().toStdString();
  ASSERT_EQ(server.MessageCount(), 1);
  // encrypted and authenticated are the envelope fields for a session that ran TLS and a
  // successful login.
  EXPECT_TRUE(server.Envelope(1)["encrypted"].toBool());
  EXPECT_TRUE(server.Envelope(1)["authenticated"].toBool());
  // The password never shows in the trace, not even encoded.
  for (const TRecorder* r : {&untrusted, &wrong, &good}) {
    EXPECT_FALSE(r->Trace.contains(QLatin1String("s3cret-pw")));
    EXPECT_FALSE(r->Trace.contains(QString::fromLatin1(QByteArray("s3cret-pw").toBase64())));
    // 17 bytes are NUL, "sender" (6), NUL and "s3cret-pw" (9): the SASL PLAIN form, checked both
    // raw and in base64.
    EXPECT_FALSE(r->Trace.contains(QString::fromLatin1(QByteArray("\0sender\0s3cret-pw", 17).toBase64())));
  }
  EXPECT_TRUE(good.Trace.contains(QLatin1String("STARTTLS")));
}

TEST(SmtpMail, AuthLoginWhenTheServerOffersNoPlain) {
  // The fourth field gives a server that offers no PLAIN, as the test name and the AUTH LOGIN
  // check below show.
  TSmtpTestServer server({true, QStringLiteral("sender"), QStringLiteral("pw-login"), true});
  ASSERT_EQ(server.Start(), QString());
  TSendMail mail;
  TRecorder recorder;
  recorder.Attach(mail);
  Aim(mail, server.Port());
  mail.TrustedCertificate = server.CertificateDigest();
  mail.UserName = QStringLiteral("sender");
  mail.Password = QStringLiteral("pw-login");
  mail.TO_Address = QStringLiteral("you@rcpt.test");
  ASSERT_TRUE(SendAndWait(mail, recorder));
  EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.ErrorText().toStdString();
  EXPECT_TRUE(recorder.Trace.contains(QLatin1String("AUTH LOGIN")));
  // AUTH LOGIN sends the password base64-encoded, so the encoded form must also be kept out of the
  // trace.
  EXPECT_FALSE(recorder.Trace.contains(QString::fromLatin1(QByteArray("pw-login").toBase64())));
  ASSERT_EQ(server.MessageCount(), 1);
  EXPECT_TRUE(server.Envelope(1)["authenticated"].toBool());
}

TEST(SmtpMail, KeptOpenConnectionSendsTheNextMessageFromMailFrom) {
  TSmtpTestServer server;
  ASSERT_EQ(server.Start(), QString());
  TSendMail mail;
  TRecorder recorder;
  recorder.Attach(mail);
  Aim(mail, server.Port());
  mail.KeepConnectionOpen = true;
  for (const char* to : {"one@rcpt.test", "two@rcpt.test"}) {
    mail.TO_Address = QString::fromLatin1(to);
    mail.ListTo.clear();
    // Done is reset each round because SendAndWait waits for Done > 0, which would otherwise
    // already hold for the second send.
    recorder.Done = 0;
    ASSERT_TRUE(SendAndWait(mail, recorder));
  }
  EXPECT_TRUE(recorder.Errors.isEmpty()) << recorder.ErrorText().toStdString();
  // A single smServerConnected across both sends shows the second message reused the connection.
  EXPECT_EQ(recorder.Values(smServerConnected).size(), 1);
  ASSERT_EQ(server.MessageCount(), 2);
  EXPECT_EQ(server.Envelope(2)["rcpt_tos"].toArray().toVariantList(), QVariantList{"two@rcpt.test"});
  // With KeepConnectionOpen set, no send closes the socket, so the test closes it itself.
  mail.CloseSocket();
}
