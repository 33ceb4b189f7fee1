/*
 * Turns user text into forms that mail headers and bodies can carry. It builds RFC 2047 encoded
 * words and quoted phrases for header values and names, and RFC 2231 parameters for file names. It
 * also checks addresses and header lines, and decides on and applies quoted-printable encoding.
 * TQuotedPrintable and TDotStuffer keep state between calls, so a body can be processed in pieces.
 */
#include "mime_text.h"

#include <QList>

namespace Mime {
namespace {

// RFC 2047 allows 75 characters; a little less keeps "Subject: " and the first word
// within the 78 characters a header line should not pass.
constexpr int MaxWord = 66;
// Plain header text longer than this is encoded anyway, because encoded words are folded into
// short lines.
constexpr int MaxPlainHeader = 900;
const QByteArray WordStart = "=?UTF-8?Q?";
const QByteArray WordEnd = "?=";
const QByteArray Fold = "\r\n ";

bool PrintableAscii(const QString& text) {
  for (QChar c : text)
    if (c.unicode() < 32 || c.unicode() > 126) return false;
  return true;
}

// Characters that may stand as themselves in an encoded word wherever it is used
// (the narrowest set, the one for display names).
bool KeptInWord(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '*' || c == '+' || c == '-' || c == '/';
}

QByteArray Hex(unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  QByteArray out("=");
  out += digits[byte >> 4];
  out += digits[byte & 15];
  return out;
}

QByteArray EncodedWords(const QString& text) {
  QList<QByteArray> words;
  QByteArray word;
  // 66, minus the 10 characters of "=?UTF-8?Q?" and the 2 of "?=", leaves 54 encoded characters
  // per word.
  const int room = MaxWord - WordStart.size() - WordEnd.size();
  // One character at a time, so no word splits the bytes of a character.
  for (int i = 0; i < text.size(); ++i) {
    // A surrogate pair is taken as one character.
    const int length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray bytes = text.mid(i, length).toUtf8();
    i += length - 1;
    QByteArray encoded;
    for (char c : bytes) {
      if (c == ' ')
        encoded += '_';
      else if (KeptInWord(c))
        encoded += c;
      else
        encoded += Hex(static_cast<unsigned char>(c));
    }
    // Example: when the word holds 50 characters and the next character needs two =XX groups (6),
    // a new word begins. A character never spans two words.
    if (word.size() + encoded.size() > room) {
      words << word;
      word.clear();
    }
    word += encoded;
  }
  // An empty text still yields one empty word.
  if (!word.isEmpty() || words.isEmpty()) words << word;
  QByteArray out;
  for (const QByteArray& w : words) {
    if (!out.isEmpty()) out += Fold;
    out += WordStart + w + WordEnd;
  }
  return out;
}

bool NeedsEncoding(const QString& text) {
  // "=?" in plain text would read as the start of an encoded word, so such text is encoded.
  return !PrintableAscii(text) || text.contains(QLatin1String("=?")) || text.size() > MaxPlainHeader;
}

}  // namespace

QByteArray EncodeHeaderText(const QString& text) {
  return NeedsEncoding(text) ? EncodedWords(text) : text.toLatin1();
}

QByteArray EncodePhrase(const QString& name) {
  if (NeedsEncoding(name)) return EncodedWords(name);
  static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
  bool quote = false;
  for (QChar c : name)
    if (specials.contains(c)) quote = true;
  if (!quote) return name.toLatin1();
  QByteArray out("\"");
  for (QChar c : name) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += '\\';
    out += static_cast<char>(c.unicode());
  }
  return out + '"';
}

QByteArray Mailbox(const QString& name, const QString& address) {
  // With no name, the bare address is returned.
  if (name.isEmpty()) return address.toLatin1();
  return EncodePhrase(name) + " <" + address.toLatin1() + ">";
}

QByteArray EncodeHeaderLine(const QString& line) {
  const int colon = line.indexOf(QLatin1String(": "));
  // A line without ": " goes out unchanged as UTF-8. Otherwise only the value after it is encoded.
  if (colon < 0) return line.toUtf8();
  return line.left(colon + 2).toLatin1() + EncodeHeaderText(line.mid(colon + 2));
}

QByteArray FileNameParameter(const char* parameter, const QString& fileName) {
  // The quoted form is used only for printable ASCII of at most 450 characters; anything else
  // takes the extended form.
  if (PrintableAscii(fileName) && fileName.size() <= MaxPlainHeader / 2) {
    QByteArray out = QByteArray(parameter) + "=\"";
    for (QChar c : fileName) {
      if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += '\\';
      out += static_cast<char>(c.unicode());
    }
    return out + '"';
  }
  // RFC 2231: charset, empty language, then the bytes with everything but attribute
  // characters as %XX.
  static const QByteArray kept = "!#$&+-.^_`|~";
  QByteArray out = QByteArray(parameter) + "*=UTF-8''";
  for (char c : fileName.toUtf8()) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (alnum || kept.contains(c))
      out += c;
    else
      out += '%' + Hex(static_cast<unsigned char>(c)).mid(1);
  }
  return out;
}

bool HasLineBreak(const QString& text) {
  for (QChar c : text)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0) return true;
  return false;
}

bool IsValidAddress(const QString& address) {
  // RFC 5321 allows 256 characters for a path, angle brackets included.
  if (address.isEmpty() || address.size() > 254) return false;
  // Only the length and the characters are checked.
  static const QString forbidden = QStringLiteral("<>()\",;\\");
  for (QChar c : address)
    if (c.unicode() <= 32 || c.unicode() > 126 || forbidden.contains(c)) return false;
  return true;
}

bool IsValidHeaderLine(const QString& line) {
  if (HasLineBreak(line)) return false;
  const int colon = line.indexOf(QLatin1Char(':'));
  // At least one character must come before the colon, and the name may hold only printable ASCII,
  // without spaces.
  if (colon <= 0) return false;
  for (int i = 0; i < colon; ++i) {
    const ushort c = line.at(i).unicode();
    if (c <= 32 || c > 126) return false;
  }
  return true;
}

bool NeedsQuotedPrintable(const QByteArray& text, bool multipart) {
  int lineLength = 0;
  for (int i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A CRLF pair ends a line. A lone CR or LF falls to the next test and forces quoted-printable.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      lineLength = 0;
      continue;
    }
    if (c < 32 || c > 126) return true;
    if (++lineLength > 998) return true;
  }
  // Text that holds the boundary delimiter is also sent quoted-printable.
  return multipart && text.contains(QByteArray("--") + Boundary);
}

QByteArray TQuotedPrintable::Encode(const QByteArray& piece) {
  QByteArray out;
  out.reserve(piece.size() * 2);
  for (char ch : piece) {
    const auto c = static_cast<unsigned char>(ch);
    // Spaces, CR, LF, every other byte below 33, "=" and bytes above 126 become =XX. The text's
    // own line breaks therefore travel encoded, and only soft breaks end lines.
    if (c < 33 || c == '=' || c > 126) {
      out += Hex(c);
      lineLength_ += 3;
    } else {
      out += ch;
      lineLength_ += 1;
    }
    // lineLength_ carries across pieces. Example: after 23 encoded bytes it is 69, and the 24th
    // makes it 72, so "=\r\n" follows. No line, counting its "=", passes 74 characters.
    if (lineLength_ > 70) {
      out += "=\r\n";
      lineLength_ = 0;
    }
  }
  return out;
}

QByteArray TDotStuffer::Apply(const QByteArray& data) {
  QByteArray out;
  out.reserve(data.size() + 16);
  for (char c : data) {
    // atLineStart_ carries across calls, so a "." at the start of a chunk is doubled too when the
    // previous chunk ended in LF.
    if (atLineStart_ && c == '.') out += '.';
    out += c;
    atLineStart_ = c == '\n';
  }
  return out;
}

}  // namespace Mime
