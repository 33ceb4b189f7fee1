// The SMTP reply reader on its own: what a reply is, where its limits are, and that
// the same bytes give the same replies however they arrive.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "smtp_reply.h"

namespace {

// Each reply as "code:line|line", then "!problem" if the stream went bad, reading
// the bytes in pieces of the given size.
std::vector<std::string> ReadAll(std::string_view bytes, size_t piece) {
  // Collects each complete reply as code and lines, and stops at the first malformed one with "!"
  // and the problem text.
  std::vector<std::string> replies;
  TSmtpReplyReader reader;
  while (!bytes.empty()) {
    // Read returns how many bytes it took. After a complete reply it may stop short of the piece's
    // end, and the rest is fed again after Next.
    bytes.remove_prefix(reader.Read(bytes.substr(0, piece)));
    if (reader.Status() == TSmtpReplyReader::TStatus::Malformed) {
      replies.push_back("!" + reader.Problem());
      break;
    }
    // A reply still incomplete when the bytes run out leaves nothing, as in the "not yet complete"
    // case.
    if (reader.Status() != TSmtpReplyReader::TStatus::Complete) continue;
    std::string shown = std::to_string(reader.Reply().Code) + ":";
    for (size_t i = 0; i < reader.Reply().Lines.size(); ++i) shown += (i ? "|" : "") + reader.Reply().Lines[i];
    replies.push_back(shown);
    // Next must come before the following Read, or the finished reply would still be the current
    // one.
    reader.Next();
  }
  return replies;
}

// count-1 "-x" continuation lines, then one final "end" line. Lines(3) is "250-x\r\n250-x\r\n250
// end\r\n".
std::string Lines(int count, const std::string& code = "250") {
  std::string bytes;
  for (int i = 1; i < count; ++i) bytes += code + "-x\r\n";
  return bytes + code + " end\r\n";
}

}  // namespace

TEST(SmtpReply, ReadsRepliesAndRefusesWhatIsNone) {
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Replies;
  };
  const Case cases[] = {
      {"one line", "220 mail.test ready\r\n", {"220:220 mail.test ready"}},
      {"several lines and the next reply", "250-mail.test\r\n250-STARTTLS\r\n250 HELP\r\n354 go\r\n",
       {"250:250-mail.test|250-STARTTLS|250 HELP", "354:354 go"}},
      {"a code alone", "250\r\n", {"250:250"}},
      {"text in UTF-8 with a tab", "220 gr\xC3\xBC\xC3\x9F\tdich\r\n", {"220:220 gr\xC3\xBC\xC3\x9F\tdich"}},
      {"not yet complete", "250-first\r\n250 sec", {}},
      {"a word", "hello\r\n", {"!hello"}},
      {"a question mark", "?\r\n", {"!?"}},
      {"an empty line", "\r\n", {"!(an empty line)"}},
      {"two digits", "25 ok\r\n", {"!25 ok"}},
      {"a letter in the code", "25O ok\r\n", {"!25O ok"}},
      {"a fourth digit", "2500 ok\r\n", {"!2500 ok"}},
      {"a tab after the code", "250\tok\r\n", {"!250\tok"}},
      {"first digit out of range", "650 ok\r\n", {"!650 ok"}},
      {"1yz is no SMTP reply", "150 ok\r\n", {"!150 ok"}},
      {"second digit out of range", "260 ok\r\n", {"!260 ok"}},
      {"the code changes", "250-a\r\n251 b\r\n", {"!251 b (a reply whose code changes)"}},
      {"a bare line feed", "250 ok\n", {"!250 ok (a line break that is no CR LF)"}},
      {"a bare carriage return", "250 ok\r250 ok\r\n", {"!250 ok (a line break that is no CR LF)"}},
      {"a NUL", std::string("250 o\0k\r\n", 9), {"!250 o (a control character)"}},
      {"after a good reply, a bad one", "250 ok\r\nhello\r\n", {"250:250 ok", "!hello"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // One piece holds all the bytes, so splitting plays no part here.
    EXPECT_EQ(ReadAll(c.Bytes, c.Bytes.size()), c.Replies);
  }
}

TEST(SmtpReply, ALineIsAtMost512OctetsAndAReplyAtMost100Lines) {
  // 4 + 506 = 510 octets, plus CR LF makes exactly 512. One more "A" makes 513.
  const std::string longest = "250 " + std::string(506, 'A');  // 512 with CR LF
  EXPECT_EQ(ReadAll(longest + "\r\n", 4096), std::vector<std::string>{"250:" + longest});
  const std::vector<std::string> tooLong = ReadAll(longest + "A\r\n", 4096);
  ASSERT_EQ(tooLong.size(), 1u);
  EXPECT_NE(tooLong[0].find("(a line longer than 512 octets)"), std::string::npos) << tooLong[0];

  EXPECT_EQ(ReadAll(Lines(100), 4096).size(), 1u);
  EXPECT_EQ(ReadAll(Lines(100), 4096)[0].substr(0, 4), "250:");
  // The problem names a "250-x" line rather than the final one, so the reply is refused before its
  // final line is read.
  EXPECT_EQ(ReadAll(Lines(101), 4096), std::vector<std::string>{"!250-x (a reply of more than 100 lines)"});

  // An endless flood is refused having taken no more than one reply's worth.
  TSmtpReplyReader reader;
  const std::string flood(1 << 20, 'A');
  // Without a line break the reader may take at most one line's worth of the 1 MiB before giving
  // up.
  EXPECT_LE(reader.Read(flood), TSmtpReplyReader::MaxLineOctets);
  EXPECT_EQ(reader.Status(), TSmtpReplyReader::TStatus::Malformed);
  std::string lines;
  while (lines.size() < (1 << 20)) lines += "250-" + std::string(60, 'x') + "\r\n";
  TSmtpReplyReader flooded;
  // Each flood line is 4 + 60 + 2 = 66 octets, so MaxLines lines of them bound what the reader may
  // take.
  EXPECT_LE(flooded.Read(lines), TSmtpReplyReader::MaxLines * 66);
  EXPECT_EQ(flooded.Status(), TSmtpReplyReader::TStatus::Malformed);
}

// The fuzz target's kept inputs, and pieces across every edge: one byte at a time
// and in odd sizes must read as the whole does.
TEST(SmtpReply, SameRepliesHoweverTheBytesArrive) {
  const QDir seeds(QStringLiteral(REELCRAFT_SOURCE_DIR "/fuzz/mail/seeds"));
  const QStringList names = seeds.entryList(QDir::Files);
  ASSERT_FALSE(names.isEmpty()) << seeds.path().toStdString();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile file(seeds.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    const std::string bytes(data.constData(), static_cast<size_t>(data.size()));
    // A piece one byte longer than the file reads it in a single call, which gives the reference
    // result.
    const std::vector<std::string> whole = ReadAll(bytes, bytes.size() + 1);
    // Pieces of 1 and 511 octets fall on every line edge and next to the 512-octet limit; 2, 3, 7
    // and 13 split at other points.
    for (size_t piece : {1, 2, 3, 7, 13, 511})
      EXPECT_EQ(ReadAll(bytes, piece), whole) << "pieces of " << piece;
  }
}
