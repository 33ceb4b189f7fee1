// One TCP client connection driven by the user-interface thread's event loop: host
// lookup, connect, read, write, close and the optional switch to TLS all complete
// asynchronously and are reported as events. Nothing here blocks on the network.
//
// Failures are reported through LastError as WinSock error numbers (the numbers the
// mail sender's error table speaks), never as exceptions.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

class QHostInfo;
class QSslError;
class QSslSocket;

namespace SocketError {
inline constexpr uint16_t None = 0;
inline constexpr uint16_t Interrupted = 10004;          // WSAEINTR
inline constexpr uint16_t AccessDenied = 10013;         // WSAEACCES
inline constexpr uint16_t InvalidArgument = 10022;      // WSAEINVAL
inline constexpr uint16_t TooManySockets = 10024;       // WSAEMFILE
inline constexpr uint16_t WouldBlock = 10035;           // WSAEWOULDBLOCK
inline constexpr uint16_t NotSupported = 10045;         // WSAEOPNOTSUPP
inline constexpr uint16_t AddressInUse = 10048;         // WSAEADDRINUSE
inline constexpr uint16_t AddressNotAvailable = 10049;  // WSAEADDRNOTAVAIL
inline constexpr uint16_t NetworkDown = 10050;          // WSAENETDOWN
inline constexpr uint16_t NetworkUnreachable = 10051;   // WSAENETUNREACH
inline constexpr uint16_t ConnectionAborted = 10053;    // WSAECONNABORTED
inline constexpr uint16_t ConnectionReset = 10054;      // WSAECONNRESET
inline constexpr uint16_t NotConnected = 10057;         // WSAENOTCONN
inline constexpr uint16_t TimedOut = 10060;             // WSAETIMEDOUT
inline constexpr uint16_t ConnectionRefused = 10061;    // WSAECONNREFUSED
inline constexpr uint16_t HostUnreachable = 10065;      // WSAEHOSTUNREACH
inline constexpr uint16_t HostNotFound = 11001;         // WSAHOST_NOT_FOUND
inline constexpr uint16_t TryAgain = 11002;             // WSATRY_AGAIN
// Beyond WinSock: the TLS handshake failed, or the server's certificate was refused.
inline constexpr uint16_t TlsHandshakeFailed = 12001;
inline constexpr uint16_t CertificateRefused = 12002;
}  // namespace SocketError

class TAsyncSocket : public QObject {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TAsyncSocket* sender)>;

  explicit TAsyncSocket(QObject* owner = nullptr);
  ~TAsyncSocket() override;

  // There is no library to load here; starting only records that the caller asked.
  bool StartWinsock();
  void StopWinsock();
  bool WinsockStarted() const { return started_; }

  void CreateSocket();
  bool HasSocket() const { return socket_ != nullptr; }

  // The server as typed: a text beginning with a decimal digit is an address, any
  // other non-empty text a name to look up. An empty text changes nothing.
  void SetServerText(const QString& text);
  QString ServerText() const { return serverText_; }
  QString HostAddressText() const { return hostAddressText_; }
  QString HostName() const { return hostName_; }

  // A dotted address; a text that is no address leaves the remote address invalid,
  // and connecting then fails with AddressNotAvailable.
  void SetAddress(const QString& dotted);
  void SetPort(uint16_t port) { port_ = port; }
  uint16_t Port() const { return port_; }
  QString AddressText() const;

  void LookupHost(const QString& name);  // nothing while a lookup is pending
  bool LookupPending() const { return lookupId_ != -1; }
  void UseResolvedAddress() { remote_ = resolved_; }

  void ConnectSocket();
  // -1 when there was no socket, else the new LastError.
  int CloseSocket();

  // Queues bytes for sending; the count queued (0 without a connection).
  qint64 SendBuffer(const QByteArray& data);
  // Bytes queued and not yet handed to the network.
  qint64 BytesToWrite() const;
  // Up to capacity received bytes; empty when none are waiting.
  QByteArray ReceiveBuffer(qint64 capacity);

  // Switches the open connection to TLS, checking the server's certificate against
  // the system's trust store for peerName. A certificate whose SHA-256 digest equals
  // TrustedCertificate is taken even when that check fails (the user confirmed it for
  // this server). OnEncrypted fires when done; a refusal closes the connection with
  // CertificateRefused and CertificateProblems tells why.
  void StartTls(const QString& peerName);
  bool Encrypted() const;
  QByteArray TrustedCertificate;
  QString CertificateProblems() const { return certificateProblems_; }
  QByteArray PeerCertificateDigest() const { return peerDigest_; }

  QString LocalHostName();

  // Stops any running countdown; a non-zero count starts a one-second tick, and
  // when it runs out the socket is closed and OnTimeout fires.
  void StartCountdown(int seconds);
  bool CountdownRunning() const { return countdownTimer_.isActive(); }

  bool Connected = false;
  uint16_t LastError = 0;
  int TimeoutConnect = 0;  // seconds, 0 = none
  int TimeoutArp = 0;      // seconds, 0 = none

  TNotifyEvent OnLookupDone, OnConnect, OnDisconnect, OnTimeout, OnRead, OnWrite, OnEncrypted;

protected:
  // A host lookup ended (also on error, with LastError set); fires OnLookupDone.
  virtual void HostResolved();

private:
  void LookupFinished(const QHostInfo& info);
  void SocketConnected();
  void SocketReadyRead();
  void SocketBytesWritten();
  void SocketDisconnected();
  void SocketFailed(int error);
  void SocketSslErrors(const QList<QSslError>& errors);
  void SocketEncrypted();
  void CountdownTick();
  void NotifyDisconnect();
  void Fire(const TNotifyEvent& event) {
    if (event) event(this);
  }

  QSslSocket* socket_ = nullptr;
  QHostAddress remote_;
  QHostAddress resolved_;
  uint16_t port_ = 0;
  bool started_ = false;
  bool disconnectNotified_ = false;
  int lookupId_ = -1;
  int countdown_ = 0;
  QTimer countdownTimer_;
  QString serverText_;
  QString hostAddressText_;
  QString hostName_;
  QString certificateProblems_;
  QByteArray peerDigest_;
};
