/*
 * Produces the message that follows DATA as a series of chunks from a state machine. NextChunk
 * walks through the stages Headers, Feed (only with a feed callback), Text, AttachmentOpen and
 * AttachmentBody for each attachment, Closing and Dot, and returns the first non-empty piece.
 * Every piece except the final "." passes through one TDotStuffer, whose line-start state carries
 * from chunk to chunk. Text passes through one TQuotedPrintable when the constructor chose it for
 * the whole text. Progress reaches the info callback as numbers in text form, and Compose simply
 * drains NextChunk.
 */
#include "message_composer.h"

#include <QFileInfo>

namespace {

constexpr qint64 TextPiece = 2048;
// 57 bytes encode to exactly 76 base64 characters (57 / 3 × 4).
constexpr int LineBytes = 57;                    // one base64 line of 76 characters
// The block is a whole number of lines, so every block except the last encodes into full lines,
// with no padding in the middle of a file.
constexpr qint64 AttachmentBlock = 40 * LineBytes;  // 2280

QByteArray Line(const QByteArray& text) { return text + "\r\n"; }

QByteArray TextContentType(const QByteArray& text, bool quoted) {
  // Text that is not plain ASCII is the UTF-8 of what was typed; say so.
  bool ascii = true;
  // Only bytes above 126 switch the charset to utf-8; control bytes do not.
  for (char c : text)
    if (static_cast<unsigned char>(c) > 126) ascii = false;
  QByteArray out = Line(QByteArray("Content-Type: text/plain; charset=\"") + (ascii ? "us-ascii" : "utf-8") + "\"");
  if (quoted) out += Line("Content-Transfer-Encoding: quoted-printable");
  return out;
}

QByteArray AddressHeader(const char* name, const QList<TRecipient>& recipients) {
  QByteArray out = QByteArray(name) + ": ";
  for (int i = 0; i < recipients.size(); ++i) {
    // Each further recipient goes on a folded continuation line after the comma.
    if (i > 0) out += ",\r\n ";
    out += Mime::Mailbox(recipients[i].Name, recipients[i].Address);
  }
  return Line(out);
}

}  // namespace

TRecipient SplitRecipient(const QString& entry) {
  const int bar = entry.indexOf(QLatin1Char('|'));
  // Example: "x@y|Ann" gives address "x@y" and name "Ann", while "x@y" alone gives an empty name.
  // At most 999 characters after the bar are kept.
  if (bar < 0) return {entry, {}};
  return {entry.left(bar), entry.mid(bar + 1, 999)};
}

TMessageComposer::TMessageComposer(TMailMessage message, TInfoEvent info, TFeedEvent feed)
    : message_(std::move(message)), info_(std::move(info)), feed_(std::move(feed)) {
  multipart_ = !message_.Attachments.isEmpty();
  // Each line becomes its UTF-8 plus CRLF, so ["Hi"] gives "Hi\r\n". The quoted-printable choice
  // is made once, over the whole text.
  for (const QString& line : message_.Text) text_ += line.toUtf8() + "\r\n";
  quoted_ = Mime::NeedsQuotedPrintable(text_, multipart_);
}

QByteArray TMessageComposer::HeaderBlock() {
  QByteArray out;
  out += Line("From: " + Mime::Mailbox(message_.FromName, message_.FromAddress));
  if (!message_.To.isEmpty()) out += AddressHeader("To", message_.To);
  if (!message_.Cc.isEmpty()) out += AddressHeader("cc", message_.Cc);
  if (!message_.Subject.isEmpty()) out += Line("Subject: " + Mime::EncodeHeaderText(message_.Subject));
  out += Line("Date: " + message_.Date.toString(Qt::RFC2822Date).toLatin1());
  out += Line("Mime-Version: 1.0");
  if (multipart_)
    out += Line(QByteArray("Content-Type: multipart/mixed; boundary=\"") + Mime::Boundary + "\"");
  else
    out += TextContentType(text_, quoted_);
  for (const QString& header : message_.Headers) out += Line(Mime::EncodeHeaderLine(header));
  // The blank line ends the header block. When there are attachments and text, the text part opens
  // right after it.
  out += Line("");
  if (multipart_ && !message_.Text.isEmpty()) {
    out += Line(QByteArray("--") + Mime::Boundary);
    out += TextContentType(text_, quoted_);
    out += Line("");
  }
  return out;
}

QByteArray TMessageComposer::NextTextPiece() {
  // The total size is reported once, with the first piece.
  if (textSent_ == 0) InfoNumber(smMessageSize, text_.size());
  const QByteArray piece = text_.mid(textSent_, TextPiece);
  textSent_ += piece.size();
  // The encoder keeps its line length between pieces, so soft breaks land in the same places
  // however the text is cut.
  QByteArray out = quoted_ ? quotedPrintable_.Encode(piece) : piece;
  InfoNumber(smSendingMessage, textSent_);
  // Example: 5000 bytes go out as 2048, 2048 and 904 bytes, with progress 2048, 4096 and 5000. The
  // last piece gets a CRLF so that what follows starts a new line.
  if (textSent_ >= text_.size()) out += "\r\n";
  return out;
}

QByteArray TMessageComposer::OpenNextAttachment() {
  const QString path = message_.Attachments.at(attachment_);
  Info(smAttachmentName, path);
  file_ = std::make_unique<QFile>(path);
  // An attachment that cannot be opened is reported and skipped. file_ stays empty, so NextChunk
  // stays in AttachmentOpen and moves on to the next attachment.
  if (path.isEmpty() || !file_->open(QIODevice::ReadOnly)) {
    file_.reset();
    Info(smBadAttachment, path);
    return {};
  }
  const QString name = QFileInfo(path).fileName();
  QByteArray out;
  out += Line(QByteArray("--") + Mime::Boundary);
  out += Line("Content-Type: application/octet-stream; " + Mime::FileNameParameter("name", name));
  out += Line("Content-Transfer-Encoding: base64");
  out += Line("Content-Disposition: attachment; " + Mime::FileNameParameter("filename", name));
  out += Line("");
  fileSize_ = file_->size();
  fileSent_ = 0;
  InfoNumber(smAttachmentSize, fileSize_);
  return out;
}

QByteArray TMessageComposer::NextAttachmentBlock() {
  const QByteArray block = file_->read(AttachmentBlock);
  // Unlike a file that would not open, a read failure partway through stops the whole message: it
  // ends in Finished without the final ".", and Failed names the file.
  if (file_->error() != QFileDevice::NoError) {
    failed_ = file_->fileName();
    file_.reset();
    Info(smBadAttachment, failed_);
    stage_ = Stage::Finished;
    return {};
  }
  QByteArray out;
  for (qsizetype at = 0; at < block.size(); at += LineBytes) {
    const QByteArray bytes = block.mid(at, LineBytes);
    out += Line(bytes.toBase64());
    fileSent_ += bytes.size();
    // Progress is reported after each full line; the total follows once the file ends.
    if (bytes.size() == LineBytes) InfoNumber(smAttachmentBytes, fileSent_);
  }
  // A short block means the file has ended. Example: a 100-byte file reads as one block, encoded
  // as lines of 57 and 43 bytes, with progress 57 and then 100. A file of exactly 2280 bytes stays
  // open after its first block; the next read returns nothing, gives an empty chunk and closes the
  // file.
  if (block.size() < AttachmentBlock) {
    InfoNumber(smAttachmentBytes, fileSize_);
    file_.reset();
  }
  return out;
}

QByteArray TMessageComposer::NextChunk() {
  // An empty piece, such as Closing without attachments, sends the loop on to the next stage
  // instead of ending the message early.
  for (;;) {
    QByteArray out;
    switch (stage_) {
      case Stage::Headers:
        out = HeaderBlock();
        stage_ = feed_ ? Stage::Feed : Stage::Text;
        break;
      case Stage::Feed:
        out = feed_();
        if (out.isEmpty()) {
          stage_ = Stage::Text;
        } else {
          fed_ += out.size();
          InfoNumber(smSendingMessage, fed_);
        }
        break;
      case Stage::Text:
        if (message_.Text.isEmpty() || textSent_ >= text_.size()) {
          stage_ = Stage::AttachmentOpen;
          continue;
        }
        out = NextTextPiece();
        break;
      case Stage::AttachmentOpen:
        // attachment_ starts at -1, so the first increment opens attachment 0.
        if (++attachment_ >= message_.Attachments.size()) {
          stage_ = Stage::Closing;
          continue;
        }
        out = OpenNextAttachment();
        if (file_) stage_ = Stage::AttachmentBody;
        break;
      case Stage::AttachmentBody:
        out = NextAttachmentBlock();
        // The failure returns an empty chunk at once, so the caller sees the end without a final
        // ".".
        if (!failed_.isEmpty()) return {};
        if (!file_) stage_ = Stage::AttachmentOpen;
        break;
      case Stage::Closing:
        if (multipart_) out = Line(QByteArray("--") + Mime::Boundary + "--") + Line("");
        stage_ = Stage::Dot;
        break;
      case Stage::Dot: {
        // The final "." bypasses the stuffer, which would double it.
        stage_ = Stage::Finished;
        // The final "." must begin a line of its own, whatever was fed before it.
        return QByteArray(stuffer_.AtLineStart() ? "" : "\r\n") + ".\r\n";
      }
      case Stage::Finished: return {};
    }
    if (!out.isEmpty()) return stuffer_.Apply(out);
  }
}

QByteArray TMessageComposer::Compose(const TMailMessage& message) {
  TMessageComposer composer(message, {});
  QByteArray out;
  // This runs without info or feed callbacks. The loop stops at the first empty chunk, which comes
  // after the "." or at a failed attachment.
  for (QByteArray chunk = composer.NextChunk(); !chunk.isEmpty(); chunk = composer.NextChunk()) out += chunk;
  return out;
}
