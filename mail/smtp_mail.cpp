/*
 * Sends one SMTP message at a time as a state machine over an asynchronous socket. StartSend
 * checks the message and gathers the recipients, then connects directly or after a host lookup
 * (HostResolved). ReadReplies cuts the incoming bytes into replies with reader_, and ProcessReply
 * answers each one according to step_: it sends the next command and moves step_ on. Pump streams
 * the message from a TMessageComposer, never letting more than SendAhead bytes wait in the socket.
 * Every way a send can end (delivery, Fail/AbortSend, a disconnect or a time-out) goes through
 * PostDone, which raises OnDone once per send as a queued call tagged with generation_.
 */
#include "smtp_mail.h"

#include <QMetaObject>
#include <QRegularExpression>
#include <chrono>
#include <string_view>

namespace {

// Bytes taken from the socket per read. ReadReplies keeps reading until the socket is empty, so a
// reply longer than this simply arrives over several passes.
constexpr qint64 ReplyRead = 2048;
// Pump stops asking the composer for chunks while BytesToWrite is at or above this. It carries on
// at the next OnWrite, so at most this much plus one chunk is buffered.
constexpr qint64 SendAhead = 256 * 1024;    // message bytes queued ahead of the network

// The command whose reply is awaited; ProcessReply switches on it. StartSend reuses a connection
// only when it is still at StepDot, which is where KeepConnectionOpen leaves it after a delivered
// message.
enum Step {
  StepGreeting = 0,
  StepHello = 1,
  StepMailFrom = 2,
  StepRecipient = 3,
  StepData = 5,
  StepDot = 6,
  StepQuit = 7,
  StepStartTls = 8,
  StepAuth = 9,
};

struct TErrorRow {
  SendMailError Error;
  const char* Text;
};

// Maps a socket error code to its error event and fixed text; any code not listed gives smUnknown.
// CertificateRefused has no text because CheckSocketError puts CertificateProblems() in its place.
TErrorRow ErrorFor(uint16_t code) {
  switch (code) {
    case 10004: case 10014: case 10022: case 10036: case 10038: case 10040: case 10045:
    case 10047: case 10048: case 10056: case 10057: case 10058:
      return {smInternalError, MailText::InternalError};
    case 10013: return {smInvalidAddress, MailText::InvalidAddress};
    case 10024: return {smOutofSockets, MailText::OutOfSockets};
    case 10049: return {smAddressNotAvailable, MailText::AddressNotAvailable};
    case 10050: return {smNetworkDown, MailText::NetworkDown};
    case 10051: return {smNetworkUnreachable, MailText::NetworkUnreachable};
    case 10052: case 10055: return {smGeneralWinsockError, MailText::GeneralWinsockError};
    case 10053: return {smConnAborted, MailText::ConnAborted};
    case 10054: return {smConnReset, MailText::ConnReset};
    case 10060: return {smConnectTimeOut, MailText::WinsockTimeout};
    case 10061: return {smConnectionRefused, MailText::ConnectionRefused};
    case 10065: return {smHostUnreachable, MailText::HostUnreachable};
    case 10093: return {smWInsockNotInitialized, MailText::WinsockNotInitialized};
    case 11001: case 11002: case 11003: case 11004:
      return {smAddressResolutionError, MailText::AddressResolution};
    case SocketError::TlsHandshakeFailed: return {smSecureConnectionError, MailText::TlsFailed};
    case SocketError::CertificateRefused: return {smCertificateError, ""};
    default: return {smUnknown, MailText::UnknownError};
  }
}

// Kinds 4 and 5 are treated alike. The result decides the fallback to HELO, the failure of AUTH
// and the skipping of a recipient.
bool Refused(const TSmtpReply& reply) { return reply.Kind() == 4 || reply.Kind() == 5; }

}  // namespace

TSendMail::TSendMail(QObject* owner) : TAsyncSocket(owner) {
  // Single-shot, because ExpectReply restarts it for each reply awaited. On expiry the socket is
  // closed first, so nothing more is read; TimedOut then decides between an error and a normal
  // end.
  replyTimer_.setSingleShot(true);
  connect(&replyTimer_, &QTimer::timeout, this, [this] {
    CloseSocket();
    TimedOut();
  });
}

TSendMail::~TSendMail() {
  // Events must not reach a half-destroyed owner.
  OnMailInfo = nullptr;
  OnMailError = nullptr;
  OnDone = nullptr;
}

void TSendMail::SetAction(TMailAction action) {
  // A cancel while no send is busy is ignored. A second Send_Mail during a send is reported as
  // smAlreadyBusy by StartSend.
  if (action == TMailAction::Send_Mail)
    StartSend();
  else if (action == TMailAction::Cancel_SendMail && busy_)
    AbortSend();
}

void TSendMail::SetWinsockStarted(bool started) {
  if (started)
    StartWinsock();
  else
    StopWinsock();
}

void TSendMail::Info(SendMailInfo info, const QString& addinfo) {
  // Does nothing while no handler is set; the destructor relies on this when it clears the
  // handlers.
  if (OnMailInfo) OnMailInfo(this, info, addinfo);
}

void TSendMail::Error(SendMailError error, const QString& addinfo) {
  if (OnMailError) OnMailError(this, error, addinfo);
}

void TSendMail::Fail(SendMailError error, const QString& addinfo) {
  // The error is reported before the abort, so the handler always sees it before OnDone. OnDone is
  // queued in any case.
  Error(error, addinfo);
  AbortSend();
}

bool TSendMail::CheckSocketError() {
  // Once a send is cancelled, errors from closing the socket are ignored, so a cancelled or
  // already failed send is not failed again.
  if (cancelled_ || LastError == 0) return false;
  const TErrorRow row = ErrorFor(LastError);
  const QString text = row.Error == smCertificateError ? CertificateProblems() : QString::fromLatin1(row.Text);
  Fail(row.Error, text);
  return true;
}

void TSendMail::PostDone() {
  const unsigned generation = generation_;
  // Queued, so OnDone never runs inside ProcessReply or a socket handler. A later StartSend
  // increments generation_, which makes a call still queued from an earlier send do nothing. The
  // busy_ check lets only the first of several PostDone calls for one send through, for example an
  // abort followed by the disconnect it causes.
  QMetaObject::invokeMethod(
      this,
      [this, generation] {
        if (generation != generation_ || !busy_) return;
        busy_ = false;
        if (OnDone) OnDone(this);
      },
      Qt::QueuedConnection);
}

void TSendMail::AbortSend() {
  // Running it a second time does nothing. The recipient fields are emptied, so the caller must
  // set them again before the next send. Stopping the timer and the pumping means no further
  // command or chunk goes out.
  if (cancelled_) return;
  TO_Address.clear();
  TO_Name.clear();
  ListTo.clear();
  Listcc.clear();
  ListBcc.clear();
  cancelled_ = true;
  pumping_ = false;
  replyTimer_.stop();
  CloseSocket();
  PostDone();
}

// The sender's name, the subject, the user name and the recipient names must not hold a line
// break, so that no value can start a new header line or command. Entries without an address are
// skipped. An empty FROM_Address passes and goes out as "MAIL FROM:<>". The check fails on the
// first problem it finds.
bool TSendMail::CheckMessage() {
  const struct {
    const char* Field;
    const QString& Value;
  } texts[] = {{"the sender's name", FROM_Name}, {"the subject", Subject}, {"the user name", UserName}};
  for (const auto& text : texts) {
    if (Mime::HasLineBreak(text.Value)) {
      Fail(smInvalidMessage, QString::fromLatin1(MailText::LineBreakIn) + QString::fromLatin1(text.Field));
      return false;
    }
  }
  if (!FROM_Address.isEmpty() && !Mime::IsValidAddress(FROM_Address)) {
    Fail(smInvalidMessage, QString::fromLatin1(MailText::NotAnAddress) + FROM_Address);
    return false;
  }
  for (const QStringList* list : {&ListTo, &Listcc, &ListBcc}) {
    for (const QString& entry : *list) {
      const TRecipient recipient = SplitRecipient(entry);
      if (recipient.Address.isEmpty()) continue;
      if (Mime::HasLineBreak(recipient.Name)) {
        Fail(smInvalidMessage, QString::fromLatin1(MailText::LineBreakIn) + QStringLiteral("the name of ") +
                                   recipient.Address.simplified());
        return false;
      }
      if (!Mime::IsValidAddress(recipient.Address)) {
        Fail(smInvalidMessage, QString::fromLatin1(MailText::NotAnAddress) + recipient.Address.simplified());
        return false;
      }
    }
  }
  for (const QString& header : Headers) {
    if (!Mime::IsValidHeaderLine(header)) {
      Fail(smInvalidMessage, QString::fromLatin1(MailText::BadHeaderLine) + header.simplified());
      return false;
    }
  }
  return true;
}

void TSendMail::StartSend() {
  if (busy_) {
    Info(smAlreadyBusy);
    return;
  }
  // The socket's own countdown, which Pump uses for a stalled write, also ends in TimedOut.
  OnTimeout = [this](TAsyncSocket*) { TimedOut(); };
  cancelled_ = false;
  accepted_ = false;
  busy_ = true;
  // Incremented before anything here can call PostDone, so a done call still queued from the
  // previous send is recognised as stale.
  ++generation_;
  composer_.reset();

  // The main recipient heads ListTo; without one, the first entry of the first
  // non-empty list takes its place.
  QList<int> offsets{0, 0, 0};
  // Example: TO_Address is empty, ListTo is empty and Listcc is {"a@x|A", "b@x"}. The loop skips
  // ListTo, takes a@x as the main recipient and sets offsets[1] = 1, so recipients_ becomes a@x,
  // b@x and a@x is sent RCPT TO only once. A TO_Address that is given is prepended to ListTo so
  // that it also appears in the To header.
  if (!TO_Address.isEmpty()) {
    ListTo.prepend(TO_Name.isEmpty() ? TO_Address : TO_Address + QLatin1Char('|') + TO_Name);
    offsets[0] = 1;
  } else {
    QStringList* lists[] = {&ListTo, &Listcc, &ListBcc};
    for (int i = 0; i < 3 && TO_Address.isEmpty(); ++i) {
      if (lists[i]->isEmpty()) continue;
      const TRecipient first = SplitRecipient(lists[i]->front());
      TO_Address = first.Address;
      TO_Name = first.Name;
      offsets[i] = 1;
    }
  }
  if (TO_Address.isEmpty()) {
    // busy_ is already set, so the queued OnDone still follows this failure.
    Fail(smMailDestinationError, QString::fromLatin1(MailText::MailDestination));
    return;
  }
  if (!CheckMessage()) return;

  recipients_ = {{TO_Address, TO_Name}};
  const QStringList* lists[] = {&ListTo, &Listcc, &ListBcc};
  for (int i = 0; i < 3; ++i)
    for (int k = offsets[i]; k < lists[i]->size(); ++k) {
      const TRecipient recipient = SplitRecipient(lists[i]->at(k));
      if (!recipient.Address.isEmpty()) recipients_ << recipient;
    }

  // Continues on a connection kept open after a delivered message. Greeting, EHLO, STARTTLS and
  // AUTH are skipped, and the send starts at MAIL FROM.
  if (HasSocket() && TAsyncSocket::Connected && step_ == StepDot) {
    reader_.Reset();
    SendMailFrom();
    return;
  }

  if (!StartWinsock()) {
    Fail(smWInsockNotInitialized, QString::fromLatin1(MailText::WinsockNotStarted));
    return;
  }
  // The handlers are set before the socket is created so that every event of the new socket
  // reaches this object. CloseSocket drops any earlier connection first.
  OnConnect = [this](TAsyncSocket*) { Connected_(); };
  OnRead = [this](TAsyncSocket*) { ReadReplies(); };
  OnWrite = [this](TAsyncSocket*) { Pump(); };
  OnDisconnect = [this](TAsyncSocket*) { Disconnected(); };
  OnEncrypted = [this](TAsyncSocket*) { Encrypted_(); };
  CloseSocket();
  CreateSocket();
  if (CheckSocketError()) return;
  step_ = StepGreeting;
  serverOffers_.clear();
  // A name may begin with a digit too ("1mail.example"): only what reads as an
  // address is used as one, anything else is looked up.
  const QString address = HostAddressText();
  if (!address.isEmpty() && !QHostAddress(address).isNull()) {
    SetAddress(address);
    SetPort(SMTP_Port);
    ConnectSocket();
  } else {
    const QString name = address.isEmpty() ? HostName() : address;
    Info(smResolvingAddress, name);
    LookupHost(name);
  }
  // Reports a failure that connecting or starting the lookup hit at once; later failures arrive
  // through the handlers.
  CheckSocketError();
}

void TSendMail::HostResolved() {
  // The lookup answers asynchronously; a cancel during the lookup makes this do nothing.
  if (cancelled_ || CheckSocketError()) return;
  UseResolvedAddress();
  SetPort(SMTP_Port);
  Info(smAddressResolved, AddressText());
  ConnectSocket();
  CheckSocketError();
}

void TSendMail::Connected_() {
  if (CheckSocketError()) return;
  step_ = StepGreeting;
  // The server's greeting is the first reply, timed like any other reply. accepted_ stays false
  // until the server answers the end of the message.
  Info(smServerConnected, AddressText());
  reader_.Reset();
  accepted_ = false;
  ExpectReply();
}

void TSendMail::Disconnected() {
  replyTimer_.stop();
  if (CheckSocketError()) return;
  pumping_ = false;
  Info(smServerDisconnected);
  // A disconnect before the message was accepted is an error even when nothing else failed. A
  // socket error found just above takes precedence and fails the send instead.
  if (!accepted_) Error(smPrematureDisconnect, QString::fromLatin1(MailText::PrematurelyDisconnected));
  PostDone();
}

void TSendMail::TimedOut() {
  if (cancelled_) return;
  if (accepted_) {
    // The message is delivered; a server that does not close after QUIT is no error.
    Info(smServerDisconnected);
    PostDone();
    return;
  }
  Fail(smConnectTimeOut, QString::fromLatin1(MailText::ConnectionTimedOut));
}

// Replies are read as they come; a malformed one ends the send, as nothing after it
// can be trusted to line up with the commands.
void TSendMail::ReadReplies() {
  // ProcessReply sends commands, which could make the socket call OnRead again from inside it. The
  // nested call returns at once, and the loop here goes on reading.
  if (inReply_ || cancelled_) return;
  while (!cancelled_) {
    const QByteArray data = ReceiveBuffer(ReplyRead);
    if (CheckSocketError() || data.isEmpty()) break;
    std::string_view rest(data.constData(), static_cast<size_t>(data.size()));
    while (!rest.empty() && !cancelled_) {
      // Read returns only what belongs to the current reply; whatever is left in rest starts the
      // next reply.
      rest.remove_prefix(reader_.Read(rest));
      if (reader_.Status() == TSmtpReplyReader::TStatus::Malformed)
        return Fail(smProtocolError,
                    QString::fromLatin1(MailText::UnexpectedResponse) + QString::fromUtf8(reader_.Problem()));
      // Partial means every byte was used, so reading waits for more data.
      if (reader_.Status() != TSmtpReplyReader::TStatus::Complete) break;
      const TSmtpReply reply = reader_.Reply();
      // The reader is freed before ProcessReply, and the timer is stopped because the awaited
      // reply has come. SendCommand inside ProcessReply starts the timer again.
      reader_.Next();
      replyTimer_.stop();
      inReply_ = true;
      ProcessReply(reply);
      inReply_ = false;
      // The rest came in clear after the answer to STARTTLS (dropped there).
      if (step_ == StepStartTls) return;
    }
  }
}

void TSendMail::ExpectReply() {
  // The whole reply must come within the time, however it trickles in; the
  // socket's own countdown, which every read restarts, is not for this.
  StartCountdown(0);
  // TimeoutReply 0 means wait for ever, so the timer is stopped rather than started.
  if (TimeoutReply > 0)
    replyTimer_.start(std::chrono::seconds(TimeoutReply));
  else
    replyTimer_.stop();
}

void TSendMail::SendCommand(const QByteArray& command, const QByteArray& traced) {
  if (cancelled_) return;
  // When traced is given it goes to the trace in place of the command, so secret data never
  // reaches OnMailInfo. After a send error no reply is awaited.
  Info(smTraceOut, QString::fromUtf8(traced.isEmpty() ? command : traced));
  SendBuffer(command + "\r\n");
  if (CheckSocketError()) return;
  ExpectReply();
}

void TSendMail::SendHello(bool extended) {
  QString name = LocalHostName();
  // The name must be a domain; a bare host name is replaced by an address literal.
  if (name.isEmpty() || !name.contains(QLatin1Char('.'))) name = QStringLiteral("[127.0.0.1]");
  // extendedHello_ records that EHLO was used, so a refusal can fall back to HELO. serverOffers_
  // is cleared so that the EHLO sent after STARTTLS replaces the list.
  extendedHello_ = extended;
  serverOffers_.clear();
  SendCommand((extended ? "EHLO " : "HELO ") + name.toLatin1());
  step_ = StepHello;
}

void TSendMail::SendMailFrom() {
  SendCommand("MAIL FROM:<" + FROM_Address.toLatin1() + ">");
  step_ = StepMailFrom;
}

void TSendMail::SendRecipient() {
  // recipient_ indexes recipients_; step_ stays StepRecipient until the last recipient has been
  // answered.
  const QString address = recipients_.at(recipient_).Address;
  SendCommand("RCPT TO:<" + address.toLatin1() + ">");
  Info(smRecipient, address);
}

void TSendMail::ProcessReply(const TSmtpReply& reply) {
  QStringList lines;
  // A complete reply has at least one line, so lines.back() below always exists.
  for (const std::string& line : reply.Lines) {
    lines << QString::fromUtf8(line);
    Info(smTraceIn, lines.back());
  }
  const QString& line = lines.back();
  // Only the kind of answer each command asks for goes on; anything else, even a
  // well-formed positive code of the wrong kind, ends the send.
  const QString unexpected = QString::fromLatin1(MailText::UnexpectedResponse) + line;
  switch (step_) {
    case StepGreeting:
      if (reply.Kind() != 2) return Fail(smProtocolError, unexpected);
      SendHello(true);
      return;
    case StepHello:
      if (Refused(reply) && extendedHello_) {
        SendHello(false);  // an older server: plain HELO, no extensions
        return;
      }
      if (reply.Kind() != 2) return Fail(smProtocolError, unexpected);
      // The first line greets; each further line names an extension.
      for (qsizetype i = 1; i < lines.size(); ++i) serverOffers_ << lines.at(i).mid(4).toUpper();
      AfterHello();
      return;
    case StepStartTls:
      if (reply.Kind() != 2)
        return Fail(smSecureConnectionError, QString::fromLatin1(MailText::StartTlsRefused) + line);
      // Bytes the server sent after its answer came in clear, before the handshake:
      // they must not pass for part of the encrypted dialogue.
      while (!ReceiveBuffer(ReplyRead).isEmpty()) {
      }
      // The reader's state from the clear-text stream is dropped. ExpectReply comes before
      // StartTls so that the handshake itself is timed.
      reader_.Reset();
      ExpectReply();  // the handshake, then the answer to the new EHLO
      // The host name when one was given, otherwise the address text.
      StartTls(HostName().isEmpty() ? HostAddressText() : HostName());  // the name the certificate must bear
      return;
    case StepAuth:
      // A 2xx reply means the log-in succeeded, and the password is cleared at once. PLAIN sets
      // authStage_ to 3, so any 334 after it fails. LOGIN goes from stage 1 (user name) to stage 2
      // (password), and a third 334 fails.
      if (Refused(reply)) return Fail(smAuthenticationError, line);
      if (reply.Kind() == 2) {
        Password.clear();
        SendMailFrom();
        return;
      }
      // 334: AUTH LOGIN asks for the user name, then for the password.
      if (authStage_ == 1) {
        authStage_ = 2;
        SendCommand(UserName.toUtf8().toBase64());
      } else if (authStage_ == 2) {
        authStage_ = 3;
        SendCommand(Password.toUtf8().toBase64(), "********");
      } else {
        Fail(smAuthenticationError, line);
      }
      return;
    case StepMailFrom:
      if (reply.Kind() != 2) return Fail(smProtocolError, unexpected);
      recipient_ = 0;
      SendRecipient();
      step_ = StepRecipient;
      return;
    case StepRecipient:
      // A refused recipient is reported and skipped. When every recipient is refused, DATA is
      // still sent and the server's answer to it decides.
      if (Refused(reply))
        Info(smBadAddress, recipients_.at(recipient_).Address);
      else if (reply.Kind() != 2)
        return Fail(smProtocolError, unexpected);
      if (++recipient_ < recipients_.size()) {
        SendRecipient();
      } else {
        SendCommand("DATA");
        step_ = StepData;
      }
      return;
    case StepData:
      // DATA is answered with a code of kind 3 (go on), after which the message itself follows.
      if (reply.Kind() != 3) return Fail(smProtocolError, unexpected);
      step_ = StepDot;
      StartMessage();
      return;
    case StepDot:
      if (reply.Kind() != 2) return Fail(smProtocolError, unexpected);
      Info(smMessageAccepted);
      // From here on, a disconnect or a time-out is no longer an error. KeepConnectionOpen leaves
      // step_ at StepDot, so the next StartSend reuses the connection.
      accepted_ = true;
      if (KeepConnectionOpen) {
        PostDone();
      } else {
        SendCommand("QUIT");
        step_ = StepQuit;
      }
      return;
    case StepQuit:
      // The answer to QUIT ends the session; some servers wait for the client to
      // close (a TLS server for its closing notice), so close here.
      step_ = StepQuit + 1;
      CloseSocket();
      Info(smServerDisconnected);
      PostDone();
      return;
    default: return;
  }
}

void TSendMail::AfterHello() {
  // Matches only the first word of an offer, for example "AUTH" in "AUTH PLAIN LOGIN".
  auto offers = [this](const QString& keyword) {
    for (const QString& line : serverOffers_)
      if (line.section(QLatin1Char(' '), 0, 0) == keyword) return true;
    return false;
  };
  auto offersAuth = [this](const QString& mechanism) {
    for (const QString& line : serverOffers_) {
      // Splits on a space or "=", so the form "AUTH=LOGIN" also counts as offering LOGIN.
      QStringList words = line.split(QRegularExpression(QStringLiteral("[ =]")), Qt::SkipEmptyParts);
      if (!words.isEmpty() && words.takeFirst() == QLatin1String("AUTH") && words.contains(mechanism)) return true;
    }
    return false;
  };
  // Once the connection is encrypted, Encrypted() is true, so the EHLO sent after the handshake
  // cannot lead to a second STARTTLS.
  if (!Encrypted() && offers(QStringLiteral("STARTTLS"))) {
    SendCommand("STARTTLS");
    step_ = StepStartTls;
    return;
  }
  // PLAIN is preferred when the server offers both mechanisms.
  const bool plain = !UserName.isEmpty() && offersAuth(QStringLiteral("PLAIN"));
  const bool login = !UserName.isEmpty() && offersAuth(QStringLiteral("LOGIN"));
  if (!Encrypted()) {
    // A password never goes out in clear; a message only when the user allowed it.
    if (plain || login) return Fail(smSecureConnectionError, QString::fromLatin1(MailText::NoEncryption));
    if (!AllowUnencrypted) return Fail(smNoEncryption, QString::fromLatin1(MailText::NoEncryption));
  }
  // Also taken when a user name is set but the server offers neither PLAIN nor LOGIN.
  if (!plain && !login) return SendMailFrom();  // no user name, or the server wants no log-in
  step_ = StepAuth;
  if (plain) {
    authStage_ = 3;
    // Token: NUL, user name, NUL, password, in Base64, with an empty authorization identity as in
    // RFC 4616. The trace shows only asterisks.
    const QByteArray token = ('\0' + UserName.toUtf8() + '\0' + Password.toUtf8()).toBase64();
    SendCommand("AUTH PLAIN " + token, "AUTH PLAIN ********");
  } else {
    authStage_ = 1;
    SendCommand("AUTH LOGIN");
  }
}

void TSendMail::Encrypted_() {
  if (cancelled_) return;
  // Sends a fresh EHLO after the handshake; its answer replaces serverOffers_.
  SendHello(true);  // what the server offers may differ once encrypted
}

void TSendMail::StartMessage() {
  TMailMessage message;
  message.FromName = FROM_Name;
  message.FromAddress = FROM_Address;
  // The To and Cc headers come from ListTo and Listcc; ListBcc never enters the message and
  // reaches the server only through RCPT TO.
  for (const QString& entry : ListTo) {
    const TRecipient recipient = SplitRecipient(entry);
    if (!recipient.Address.isEmpty()) message.To << recipient;
  }
  for (const QString& entry : Listcc) {
    const TRecipient recipient = SplitRecipient(entry);
    if (!recipient.Address.isEmpty()) message.Cc << recipient;
  }
  message.Subject = Subject;
  message.Text = MailText;
  message.Attachments = Attachments;
  message.Headers = Headers;
  TMessageComposer::TFeedEvent feed;
  // The feed is passed only when OnFeedData is set. After a cancel it returns empty data without
  // calling the handler.
  if (OnFeedData) {
    feed = [this] {
      QString data;
      if (OnFeedData && !cancelled_) OnFeedData(this, data);
      return data.toUtf8();
    };
  }
  composer_ = std::make_unique<TMessageComposer>(
      std::move(message), [this](SendMailInfo info, const QString& addinfo) { Info(info, addinfo); }, feed);
  pumping_ = true;
  // Only the first chunks are sent from here; OnWrite calls Pump again as the socket drains.
  Pump();
}

void TSendMail::Pump() {
  if (!pumping_ || cancelled_ || !composer_) return;
  // While the message flows, the time-out watches for a stalled connection.
  StartCountdown(TimeoutReply);
  while (!cancelled_ && BytesToWrite() < SendAhead) {
    const QByteArray chunk = composer_->NextChunk();
    // NextChunk can call handlers through the feed and the Info callback, and one of them may
    // cancel the send.
    if (cancelled_) return;
    // An empty chunk ends the message. A composer failure, such as an unreadable attachment, ends
    // the send; otherwise the server's answer to the end of the data is awaited at StepDot.
    if (chunk.isEmpty()) {
      pumping_ = false;
      if (!composer_->Failed().isEmpty())
        return Fail(smInvalidMessage, QString::fromLatin1(MailText::UnreadableAttachment) + composer_->Failed());
      ExpectReply();
      return;
    }
    Info(smTraceOut, QString::fromUtf8(chunk));
    SendBuffer(chunk);
    if (CheckSocketError()) return;
  }
}
