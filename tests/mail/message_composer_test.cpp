// The message as composed, without a server: line shapes the wire depends on.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "message_composer.h"
#include "smtp_test_server.h"

namespace {

// Returns the lines of the first MIME part after the marker: the body starts past the blank line
// that ends that part's headers and stops before the next boundary line. The boundary search
// starts two bytes early so that an empty body, where the boundary line follows the blank line at
// once, gives end = body - 2 and so an empty list. Splitting on '\n' leaves each line's '\r',
// which callers trim.
QList<QByteArray> BodyLinesOf(const QByteArray& message, const QByteArray& after) {
  const qsizetype start = message.indexOf(after);
  const qsizetype body = message.indexOf("\r\n\r\n", start) + 4;
  const qsizetype end = message.indexOf(QByteArray("\r\n--") + Mime::Boundary, body - 2);
  return end <= body ? QList<QByteArray>{} : message.mid(body, end - body).split('\n');
}

}  // namespace

// Base64 turns each 57 input bytes into one 76-character line. For 100 bytes there is one full
// line for 57, then 43 bytes make 15 groups of 4, so 60 characters, with two pad signs since 43
// leaves 1 over a multiple of 3. For 2281, 40 full lines take 2280 bytes and the last byte yields
// a 4-character line. Progress is checked entry by entry where a list is given, otherwise only its
// final value.
TEST(MessageComposer, AttachmentGoesInBase64LinesOf76WithProgressPerLine) {
  struct Case {
    int Size;
    int FullLines;
    int LastLine;  // characters of the shorter last line, 0 for none
    QStringList Progress;
  };
  const Case cases[] = {
      {0, 0, 0, {"0"}},
      {57, 1, 0, {"57", "57"}},
      {100, 1, 60, {"57", "100"}},  // 43 bytes left: "==" padding
      {2281, 40, 4, {}},            // one byte past a whole read block
  };
  QTemporaryDir folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    const QString path = WriteFile(folder.path(), QStringLiteral("f%1.bin").arg(c.Size), QByteArray(c.Size, '\xA5'));
    TMailMessage message;
    message.FromAddress = QStringLiteral("me@sender.test");
    message.To = {{QStringLiteral("you@rcpt.test"), {}}};
    message.Attachments = {path};
    QStringList progress;
    TMessageComposer composer(message, [&](SendMailInfo info, const QString& addinfo) {
      if (info == smAttachmentBytes) progress << addinfo;
    });
    QByteArray wire;
    for (QByteArray chunk = composer.NextChunk(); !chunk.isEmpty(); chunk = composer.NextChunk()) wire += chunk;
    EXPECT_TRUE(wire.endsWith(QByteArray("--") + Mime::Boundary + "--\r\n\r\n.\r\n"));

    QList<QByteArray> lines = BodyLinesOf(wire, "Content-Disposition: attachment");
    // Drops empty pieces so only encoded lines are counted.
    lines.removeAll(QByteArray());
    ASSERT_EQ(lines.size(), c.FullLines + (c.LastLine ? 1 : 0));
    for (int i = 0; i < c.FullLines; ++i) EXPECT_EQ(lines[i].trimmed().size(), 76);
    if (c.LastLine) {
      EXPECT_EQ(lines.back().trimmed().size(), c.LastLine);
    }
    if (c.Size == 100) {
      EXPECT_TRUE(lines.back().trimmed().endsWith("=="));
    }
    if (!c.Progress.isEmpty()) {
      EXPECT_EQ(progress, c.Progress);
    } else {
      EXPECT_EQ(progress.back(), QString::number(c.Size));
    }
  }
}

// A file that opens but fails to read (here the process's own memory file, which
// refuses a read at offset 0) must not go out as a complete, shorter attachment.
TEST(MessageComposer, AttachmentThatFailsToReadEndsTheMessageWithoutTheFinalDot) {
  // Runs only where opening works, a one-byte read returns nothing and an error is recorded;
  // otherwise the test is skipped.
  if (QFile probe(QStringLiteral("/proc/self/mem")); !probe.open(QIODevice::ReadOnly) || probe.read(1).size() > 0 ||
                                                      probe.error() == QFileDevice::NoError)
    GTEST_SKIP() << "no file here that opens and then fails to read";
  TMailMessage message;
  message.FromAddress = QStringLiteral("me@sender.test");
  message.To = {{QStringLiteral("you@rcpt.test"), {}}};
  message.Attachments = {QStringLiteral("/proc/self/mem")};
  QStringList bad;
  TMessageComposer composer(message, [&](SendMailInfo info, const QString& addinfo) {
    if (info == smBadAttachment) bad << addinfo;
  });
  QByteArray wire;
  for (QByteArray chunk = composer.NextChunk(); !chunk.isEmpty(); chunk = composer.NextChunk()) wire += chunk;
  // The failing path is reported both by Failed and through exactly one smBadAttachment notice.
  // The output lacks the CRLF dot CRLF line that ends an SMTP data stream.
  EXPECT_EQ(composer.Failed(), QStringLiteral("/proc/self/mem"));
  EXPECT_EQ(bad, QStringList{"/proc/self/mem"});
  EXPECT_FALSE(wire.endsWith("\r\n.\r\n"));
}

TEST(MessageComposer, TextGoesQuotedPrintableOnlyWhenItMustAndStaysWithinLineLimits) {
  struct Case {
    const char* Name;
    QStringList Text;
    bool Quoted;
  };
  const Case cases[] = {
      {"plain ASCII", {"Hello", "world"}, false},
      {"a tab", {"a\tb"}, true},
      {"non-ASCII", {"Grüße"}, true},
      {"a line past 998 bytes", {QString(1500, QLatin1Char('y'))}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TMailMessage message;
    message.FromAddress = QStringLiteral("me@sender.test");
    message.To = {{QStringLiteral("you@rcpt.test"), {}}};
    message.Subject = QString(400, QChar(0x00E4));  // folds into many encoded words
    message.Text = c.Text;
    const QByteArray wire = TMessageComposer::Compose(message);
    EXPECT_EQ(wire.contains("Content-Transfer-Encoding: quoted-printable"), c.Quoted);
    if (c.Text.front().contains(QLatin1Char('\t'))) {
      EXPECT_TRUE(wire.contains("a=09b"));
    }
    // Every line, headers and body alike, must stay within 78 characters, and the extra one allows
    // for the '\r' left by splitting on '\n'. The 400-character subject and the 1500-character
    // text line both have to be broken to pass.
    for (const QByteArray& line : wire.split('\n')) EXPECT_LE(line.size(), 78 + 1) << line.left(80).constData();
  }
}
