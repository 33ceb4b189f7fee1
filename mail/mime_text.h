// The pieces of a MIME 1.0 message that need care: header texts and display names
// encoded so they arrive as typed (RFC 2047), attachment file names (RFC 2231),
// quoted-printable and base64 bodies, and the SMTP transparency rule (RFC 5321
// 4.5.2). Every line these produce stays within the 998-byte limit of RFC 5321.
#pragma once

#include <QByteArray>
#include <QString>

namespace Mime {

// The one multipart boundary every message uses.
inline constexpr const char* Boundary = "==============ghyurgtfy573======___";

// A header text (a subject, a header value): unchanged when it is printable ASCII
// that a reader would not mistake for an encoded word, otherwise UTF-8 encoded words
// of at most 75 characters, folded onto continuation lines.
QByteArray EncodeHeaderText(const QString& text);
// A display name: as it is, as a quoted string when it holds characters with a
// meaning in an address ("Smith, John"), or as encoded words.
QByteArray EncodePhrase(const QString& name);
// "name <address>", or the bare address without a name.
QByteArray Mailbox(const QString& name, const QString& address);
// "Name: value" with the value through EncodeHeaderText; a line without ": " as is.
QByteArray EncodeHeaderLine(const QString& line);
// A file-name parameter: name="file.gif", or name*=UTF-8''... for any other name.
QByteArray FileNameParameter(const char* parameter, const QString& fileName);

// A CR, LF or NUL: a value holding one could add header lines or SMTP commands.
bool HasLineBreak(const QString& text);
// What may stand between the angle brackets of MAIL FROM and RCPT TO.
bool IsValidAddress(const QString& address);
// "Name: value" with a field name of printable ASCII and no line break.
bool IsValidHeaderLine(const QString& line);

// The text (lines joined by CR LF) must go quoted-printable: it holds bytes outside
// printable ASCII, a line longer than SMTP allows, or (in a multipart message) the
// boundary itself.
bool NeedsQuotedPrintable(const QByteArray& text, bool multipart);

// Quoted-printable in pieces: every byte below 33, "=" and every byte above 126 as
// "=XX"; a soft line break once a line passes 70 characters. The line length runs on
// from one piece to the next.
class TQuotedPrintable {
public:
  QByteArray Encode(const QByteArray& piece);

private:
  int lineLength_ = 0;
};

// The transparency rule over a stream: a line that begins with "." gets a second one,
// so a line holding a single "." no longer ends the message.
class TDotStuffer {
public:
  QByteArray Apply(const QByteArray& data);
  bool AtLineStart() const { return atLineStart_; }

private:
  bool atLineStart_ = true;
};

}  // namespace Mime
