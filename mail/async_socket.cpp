/*
 * Wraps a QSslSocket so that each Qt signal becomes one of the TNotifyEvent callbacks, with
 * LastError holding a WinSock-style number set just before the callback fires. A typical run is
 * LookupHost (or SetAddress), UseResolvedAddress, CreateSocket and ConnectSocket, then reads and
 * writes driven by OnRead and OnWrite, an optional StartTls, and finally CloseSocket. One
 * countdown timer guards the lookup, the connect and any wait the caller starts. The answer it
 * waits for stops it; if it runs out, it closes the socket and fires OnTimeout. NotifyDisconnect
 * fires OnDisconnect at most once per socket, however the connection ends.
 */
#include "async_socket.h"

#include <QCryptographicHash>
#include <QHostInfo>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStringList>

namespace {

// The WinSock number for a Qt socket error, or 0 for an orderly close by the peer
// (that arrives as a disconnect, not as an error).
uint16_t WinsockNumber(QAbstractSocket::SocketError error, const QString& text, bool refused) {
  using E = QAbstractSocket::SocketError;
  // Each Qt error gives exactly one number. The refused flag tells a certificate that was not
  // trusted apart from any other handshake failure, and unlisted errors fall back to Interrupted.
  switch (error) {
    case E::RemoteHostClosedError: return SocketError::None;
    case E::ConnectionRefusedError: return SocketError::ConnectionRefused;
    case E::HostNotFoundError: return SocketError::HostNotFound;
    case E::SocketAccessError: return SocketError::AccessDenied;
    case E::SocketResourceError: return SocketError::TooManySockets;
    case E::SocketTimeoutError: return SocketError::TimedOut;
    case E::AddressInUseError: return SocketError::AddressInUse;
    case E::SocketAddressNotAvailableError: return SocketError::AddressNotAvailable;
    case E::UnsupportedSocketOperationError: return SocketError::NotSupported;
    case E::OperationError: return SocketError::InvalidArgument;
    case E::SslHandshakeFailedError:
      return refused ? SocketError::CertificateRefused : SocketError::TlsHandshakeFailed;
    case E::NetworkError:
      // Qt folds these three into one error; its text still tells them apart.
      if (text.contains(QLatin1String("Host unreachable"), Qt::CaseInsensitive))
        return SocketError::HostUnreachable;
      if (text.contains(QLatin1String("Network unreachable"), Qt::CaseInsensitive))
        return SocketError::NetworkUnreachable;
      return SocketError::NetworkDown;
    default: return SocketError::Interrupted;
  }
}

QByteArray Digest(const QSslCertificate& certificate) {
  // A null certificate gives an empty digest.
  return certificate.isNull() ? QByteArray() : certificate.digest(QCryptographicHash::Sha256);
}

}  // namespace

TAsyncSocket::TAsyncSocket(QObject* owner) : QObject(owner) {
  // The timer ticks once a second, so countdown_ counts seconds.
  countdownTimer_.setInterval(1000);
  connect(&countdownTimer_, &QTimer::timeout, this, &TAsyncSocket::CountdownTick);
}

TAsyncSocket::~TAsyncSocket() {
  if (lookupId_ != -1) QHostInfo::abortHostLookup(lookupId_);
  if (socket_) {
    // The signals are cut before abort, so nothing abort emits reaches this object while it is
    // being destroyed.
    socket_->disconnect(this);
    socket_->abort();
  }
}

bool TAsyncSocket::StartWinsock() {
  started_ = true;
  return true;
}

void TAsyncSocket::StopWinsock() { started_ = false; }

void TAsyncSocket::CreateSocket() {
  LastError = 0;
  // An existing socket is kept as it is; only LastError is reset.
  if (socket_) return;
  socket_ = new QSslSocket(this);
  // A new socket starts with no disconnect reported and no certificate findings left from the
  // previous one.
  disconnectNotified_ = false;
  certificateProblems_.clear();
  peerDigest_.clear();
  connect(socket_, &QSslSocket::connected, this, &TAsyncSocket::SocketConnected);
  connect(socket_, &QSslSocket::readyRead, this, &TAsyncSocket::SocketReadyRead);
  connect(socket_, &QSslSocket::bytesWritten, this, &TAsyncSocket::SocketBytesWritten);
  connect(socket_, &QSslSocket::disconnected, this, &TAsyncSocket::SocketDisconnected);
  connect(socket_, &QSslSocket::errorOccurred, this,
          [this](QAbstractSocket::SocketError error) { SocketFailed(error); });
  connect(socket_, &QSslSocket::sslErrors, this, &TAsyncSocket::SocketSslErrors);
  connect(socket_, &QSslSocket::encrypted, this, &TAsyncSocket::SocketEncrypted);
}

void TAsyncSocket::SetServerText(const QString& text) {
  if (text.isEmpty()) return;
  serverText_ = text;
  if (text.front().isDigit() && text.front().unicode() < 128) {
    hostAddressText_ = text;
    hostName_.clear();
  } else {
    hostName_ = text;
    hostAddressText_.clear();
  }
}

void TAsyncSocket::SetAddress(const QString& dotted) {
  QHostAddress address;
  // A failed parse leaves remote_ null, which ConnectSocket then reports as AddressNotAvailable.
  remote_ = address.setAddress(dotted) ? address : QHostAddress();
}

QString TAsyncSocket::AddressText() const { return remote_.isNull() ? QString() : remote_.toString(); }

void TAsyncSocket::LookupHost(const QString& name) {
  // A second call while a lookup is pending is ignored, so there is never more than one lookup id
  // to abort.
  if (lookupId_ != -1) return;
  LastError = 0;
  lookupId_ = QHostInfo::lookupHost(name, this, &TAsyncSocket::LookupFinished);
  // With TimeoutArp at 0 no countdown runs, and the lookup waits as long as QHostInfo does.
  StartCountdown(TimeoutArp);
}

void TAsyncSocket::LookupFinished(const QHostInfo& info) {
  countdownTimer_.stop();
  lookupId_ = -1;
  const QList<QHostAddress> addresses = info.addresses();
  // A lookup that succeeded but found no address counts as not found. Any other lookup error is
  // reported as TryAgain.
  if (info.error() == QHostInfo::HostNotFound || (info.error() == QHostInfo::NoError && addresses.isEmpty())) {
    LastError = SocketError::HostNotFound;
  } else if (info.error() != QHostInfo::NoError) {
    LastError = SocketError::TryAgain;
  } else {
    LastError = 0;
    // The first IPv4 address, as a server listening on IPv4 only is the common case.
    resolved_ = addresses.front();
    for (const QHostAddress& address : addresses) {
      if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        resolved_ = address;
        break;
      }
    }
  }
  // HostResolved is virtual, so a subclass sees every end of a lookup, failed ones included, and
  // decides whether OnLookupDone fires.
  HostResolved();
}

void TAsyncSocket::HostResolved() { Fire(OnLookupDone); }

void TAsyncSocket::ConnectSocket() {
  LastError = 0;
  if (!socket_) {
    LastError = SocketError::NotConnected;
    return;
  }
  if (remote_.isNull()) {
    LastError = SocketError::AddressNotAvailable;
    return;
  }
  socket_->connectToHost(remote_, port_);
  // If the error handler set LastError while connectToHost ran, no countdown starts. Otherwise the
  // connect gets TimeoutConnect seconds.
  if (LastError == 0) StartCountdown(TimeoutConnect);
}

int TAsyncSocket::CloseSocket() {
  if (lookupId_ != -1) {
    QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = -1;
  }
  countdownTimer_.stop();
  // -1 tells the caller nothing was open. The pending lookup and the countdown are stopped in
  // either case.
  if (!socket_) return -1;
  QSslSocket* socket = socket_;
  socket_ = nullptr;
  // The pointer is cleared and the signals are cut before abort, so the disconnected or error
  // signal that abort may emit cannot start a second close through NotifyDisconnect.
  socket->disconnect(this);
  socket->abort();
  // Closing can be asked from inside one of the socket's own signals.
  socket->deleteLater();
  LastError = 0;
  Connected = false;
  // This is always 0 at this point.
  return LastError;
}

qint64 TAsyncSocket::SendBuffer(const QByteArray& data) {
  if (!socket_ || !Connected) {
    LastError = SocketError::NotConnected;
    return 0;
  }
  const qint64 written = socket_->write(data);
  if (written < 0) {
    // refused is false, so a failed write is never reported as a certificate refusal.
    LastError = WinsockNumber(socket_->error(), socket_->errorString(), false);
    return 0;
  }
  LastError = 0;
  return written;
}

qint64 TAsyncSocket::BytesToWrite() const {
  if (!socket_) return 0;
  // Under TLS the count includes both the plain bytes not yet encrypted and the encrypted bytes
  // not yet sent.
  return socket_->isEncrypted() ? socket_->encryptedBytesToWrite() + socket_->bytesToWrite()
                                : socket_->bytesToWrite();
}

QByteArray TAsyncSocket::ReceiveBuffer(qint64 capacity) {
  if (!socket_) return {};
  LastError = 0;
  return socket_->read(capacity);
}

void TAsyncSocket::StartTls(const QString& peerName) {
  if (!socket_) return;
  certificateProblems_.clear();
  socket_->setPeerVerifyName(peerName);
  // VerifyPeer makes every verification failure arrive in SocketSslErrors before the handshake can
  // finish.
  socket_->setPeerVerifyMode(QSslSocket::VerifyPeer);
  socket_->startClientEncryption();
}

bool TAsyncSocket::Encrypted() const { return socket_ && socket_->isEncrypted(); }

QString TAsyncSocket::LocalHostName() {
  LastError = 0;
  return QHostInfo::localHostName();
}

void TAsyncSocket::StartCountdown(int seconds) {
  countdownTimer_.stop();
  // Example: StartCountdown(3) ticks at about 1, 2 and 3 seconds, and the third tick brings
  // countdown_ to 0 and ends the wait. A count of zero or less only stops the timer.
  countdown_ = seconds;
  if (seconds > 0) countdownTimer_.start();
}

void TAsyncSocket::CountdownTick() {
  if (--countdown_ > 0) return;
  countdownTimer_.stop();
  // The socket is closed before OnTimeout, so the handler finds no connection left and LastError
  // at 0 from CloseSocket.
  CloseSocket();
  Fire(OnTimeout);
}

void TAsyncSocket::SocketConnected() {
  countdownTimer_.stop();
  LastError = 0;
  Connected = true;
  Fire(OnConnect);
}

void TAsyncSocket::SocketReadyRead() {
  // Data from the peer is the answer a countdown waits for, so the countdown stops here.
  countdownTimer_.stop();
  LastError = 0;
  Fire(OnRead);
}

// Unlike a WinSock write notification, Qt reports every write; it must not stop a
// countdown that waits for the peer's answer.
void TAsyncSocket::SocketBytesWritten() {
  LastError = 0;
  Fire(OnWrite);
}

void TAsyncSocket::SocketDisconnected() {
  // An orderly close by the peer is no error.
  LastError = 0;
  NotifyDisconnect();
}

void TAsyncSocket::SocketFailed(int error) {
  // errorString needs the socket; without one, the error is dropped.
  if (!socket_) return;
  const auto code = WinsockNumber(static_cast<QAbstractSocket::SocketError>(error), socket_->errorString(),
                                  !certificateProblems_.isEmpty());
  if (code == SocketError::None) return;  // the disconnect follows
  countdownTimer_.stop();
  LastError = code;
  // A failure after connecting ends the connection through OnDisconnect. A failure before it
  // answers the connect attempt.
  if (Connected)
    NotifyDisconnect();
  else
    Fire(OnConnect);  // a connect that failed, with the reason in LastError
}

void TAsyncSocket::SocketSslErrors(const QList<QSslError>& errors) {
  peerDigest_ = Digest(socket_->peerCertificate());
  // The isEmpty test keeps an unset TrustedCertificate from matching the empty digest of a null
  // certificate. Ignoring the errors lets the handshake go on to SocketEncrypted.
  if (!TrustedCertificate.isEmpty() && peerDigest_ == TrustedCertificate) {
    socket_->ignoreSslErrors(errors);
    return;
  }
  // Errors left unignored make Qt fail the handshake, which reaches SocketFailed as
  // SslHandshakeFailedError while these texts wait in CertificateProblems.
  QStringList texts;
  for (const QSslError& error : errors) texts << error.errorString();
  certificateProblems_ = texts.join(QLatin1String("; "));
}

void TAsyncSocket::SocketEncrypted() {
  // The digest is taken here as well, because SocketSslErrors runs only when verification found a
  // problem.
  peerDigest_ = Digest(socket_->peerCertificate());
  Fire(OnEncrypted);
}

void TAsyncSocket::NotifyDisconnect() {
  // This guard keeps OnDisconnect from firing twice, for example when an error and the
  // disconnected signal both report the same end.
  if (disconnectNotified_) return;
  disconnectNotified_ = true;
  countdownTimer_.stop();
  // CloseSocket resets LastError, so the reason is saved here and restored afterwards. If the
  // handler already closed the socket, nothing is closed again.
  const uint16_t error = LastError;
  Fire(OnDisconnect);
  if (socket_) {
    CloseSocket();
    LastError = error;
  }
}
