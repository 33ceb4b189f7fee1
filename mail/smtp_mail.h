// Sends one e-mail message at a time to an SMTP server without blocking the user
// interface: set the properties, write Send_Mail to the action, and follow the
// course through OnMailInfo, OnMailError and finally OnDone (which fires once for
// every send, after success, error or cancel).
//
// The dialogue: greeting, EHLO (HELO when the server does not know EHLO), STARTTLS
// whenever the server offers it, AUTH PLAIN or LOGIN when a user name is set, MAIL
// FROM, one RCPT TO per recipient (a refused recipient is reported and skipped),
// DATA, the message, "." and QUIT. A password is only ever sent over an encrypted
// connection, and never appears in the trace. A message goes over a connection
// that stays unencrypted only when AllowUnencrypted says so.
//
// The server is not trusted: a reply must be well-formed, of the kind its command
// asks for, within the reader's limits of size, and complete within TimeoutReply
// counted from when it is awaited.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

#include "async_socket.h"
#include "mail_events.h"
#include "message_composer.h"
#include "smtp_reply.h"

class TSendMail : public TAsyncSocket {
  Q_OBJECT
public:
  using TSendMailInfoEvent = std::function<void(TSendMail* sender, SendMailInfo info, const QString& addinfo)>;
  using TSendMailErrorEvent = std::function<void(TSendMail* sender, SendMailError error, const QString& addinfo)>;
  using TSendMailEvent = std::function<void(TSendMail* sender, QString& data)>;
  using TDoneEvent = std::function<void(TSendMail* sender)>;

  explicit TSendMail(QObject* owner = nullptr);
  ~TSendMail() override;

  void SetSMTP_Server(const QString& text) { SetServerText(text); }
  QString SMTP_Server() const { return ServerText(); }
  QString FROM_Name;
  QString FROM_Address;
  QString TO_Name;
  QString TO_Address;
  QString Subject;
  uint16_t SMTP_Port = 25;

  // Send_Mail starts a send, Cancel_SendMail cancels it; reading always gives None.
  void SetAction(TMailAction action);
  TMailAction Action() const { return TMailAction::None; }

  QStringList MailText;
  QStringList Listcc;   // address "|" name entries
  QStringList ListBcc;
  QStringList ListTo;
  QStringList Attachments;
  QStringList Headers;  // "Name: value"
  bool KeepConnectionOpen = false;

  bool WinsockStarted() const { return TAsyncSocket::WinsockStarted(); }
  void SetWinsockStarted(bool started);
  QString Version() const { return {}; }

  // Seconds to wait for each whole answer of the server (and for the greeting), 0 =
  // for ever. A server that does not answer in time ends the send with
  // smConnectTimeOut.
  int TimeoutReply = 0;
  // Whether the message may go out when the server offers no encryption (no
  // STARTTLS): the user's answer for this server. Without it such a send ends with
  // smNoEncryption before anything of the message is sent. A password is never
  // sent in clear, whatever this says.
  bool AllowUnencrypted = false;
  // The account, when the server wants one; the password is held for the send only
  // by whoever sets it, and is never reported.
  QString UserName;
  QString Password;

  TSendMailInfoEvent OnMailInfo;
  TSendMailErrorEvent OnMailError;
  TSendMailEvent OnFeedData;
  TDoneEvent OnDone;

  bool Busy() const { return busy_; }
  bool Cancelled() const { return cancelled_; }
  bool Accepted() const { return accepted_; }
  int DialogueStep() const { return step_; }

protected:
  void HostResolved() override;

private:
  void StartSend();
  void AbortSend();
  bool CheckSocketError();
  void Info(SendMailInfo info, const QString& addinfo = {});
  void Error(SendMailError error, const QString& addinfo);
  void Fail(SendMailError error, const QString& addinfo);
  bool CheckMessage();
  void PostDone();

  void Connected_();
  void ReadReplies();
  void Disconnected();
  void TimedOut();
  void Encrypted_();
  void ProcessReply(const TSmtpReply& reply);
  void ExpectReply();
  void AfterHello();
  void SendCommand(const QByteArray& command, const QByteArray& traced = {});
  void SendHello(bool extended);
  void SendMailFrom();
  void SendRecipient();
  void StartMessage();
  void Pump();

  bool busy_ = false;
  bool cancelled_ = false;
  bool accepted_ = false;
  bool inReply_ = false;
  bool pumping_ = false;
  bool extendedHello_ = false;
  int step_ = 0;
  int authStage_ = 0;
  unsigned generation_ = 0;
  TSmtpReplyReader reader_;
  QTimer replyTimer_;  // the time left for the reply awaited
  QStringList serverOffers_;  // EHLO lines after the first, upper case
  QList<TRecipient> recipients_;
  int recipient_ = 0;
  std::unique_ptr<TMessageComposer> composer_;
};
