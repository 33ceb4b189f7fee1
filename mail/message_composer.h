// Writes one message as it goes out after DATA: headers, the text (plain or
// quoted-printable), each attachment in base64, the closing boundary and the final
// ".", a piece at a time, so the sender can hand it to the socket as the socket
// takes it and no attachment is ever held whole in memory. Everything but the final
// "." passes the transparency rule.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "mail_events.h"
#include "mime_text.h"

struct TRecipient {
  QString Address;
  QString Name;
};

// address "|" name; an entry without "|" is all address.
TRecipient SplitRecipient(const QString& entry);

struct TMailMessage {
  QString FromName;
  QString FromAddress;
  QList<TRecipient> To;  // one To header, in order
  QList<TRecipient> Cc;  // one cc header, in order
  QString Subject;
  QStringList Text;      // the lines of the text
  QStringList Attachments;
  QStringList Headers;   // extra "Name: value" lines
  QDateTime Date = QDateTime::currentDateTime();
};

class TMessageComposer {
public:
  using TInfoEvent = std::function<void(SendMailInfo info, const QString& addinfo)>;
  // Raw data placed before the text; an empty answer ends the feeding.
  using TFeedEvent = std::function<QByteArray()>;

  TMessageComposer(TMailMessage message, TInfoEvent info, TFeedEvent feed = {});

  // The next piece, ready for the wire; empty once the final "." has been given.
  QByteArray NextChunk();
  bool Finished() const { return stage_ == Stage::Finished; }
  // An attachment could not be read to its end: the message stops there, without
  // its final ".", so no server takes a truncated file for the whole. Its path.
  QString Failed() const { return failed_; }

  // The whole message at once (what the tests compare and a preview can show).
  static QByteArray Compose(const TMailMessage& message);

private:
  enum class Stage { Headers, Feed, Text, AttachmentOpen, AttachmentBody, Closing, Dot, Finished };

  QByteArray HeaderBlock();
  QByteArray NextTextPiece();
  QByteArray OpenNextAttachment();
  QByteArray NextAttachmentBlock();
  void Info(SendMailInfo info, const QString& addinfo) {
    if (info_) info_(info, addinfo);
  }
  void InfoNumber(SendMailInfo info, qint64 number) { Info(info, QString::number(number)); }

  TMailMessage message_;
  TInfoEvent info_;
  TFeedEvent feed_;
  Stage stage_ = Stage::Headers;
  bool multipart_ = false;
  bool quoted_ = false;
  QByteArray text_;
  qint64 textSent_ = 0;
  qint64 fed_ = 0;
  Mime::TQuotedPrintable quotedPrintable_;
  Mime::TDotStuffer stuffer_;
  int attachment_ = -1;
  std::unique_ptr<QFile> file_;
  qint64 fileSize_ = 0;
  qint64 fileSent_ = 0;
  QString failed_;
};
