// A real SMTP server for the mail tests (smtp_server.py over aiosmtpd) on 127.0.0.1
// and a free port, storing what it accepts in a temporary folder; stopped with the
// object. Optionally with STARTTLS (a certificate made now by openssl) and AUTH.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>

struct TServerOptions {
  bool Tls = false;
  QString User;
  QString Password;
  bool LoginOnly = false;  // offer AUTH LOGIN, not PLAIN
};

class TSmtpTestServer {
public:
  explicit TSmtpTestServer(TServerOptions options = {});
  ~TSmtpTestServer();

  // Empty when the server listens, else what went wrong.
  QString Start();
  uint16_t Port() const { return port_; }
  // The SHA-256 digest of the server's certificate (with Tls).
  QByteArray CertificateDigest() const { return digest_; }

  // Messages stored so far, and the envelope (mail_from, rcpt_tos, authenticated,
  // encrypted) and the parsed content of message n (from 1).
  int MessageCount() const;
  QJsonObject Envelope(int n) const;
  QJsonObject Message(int n) const;
  QString RawPath(int n) const;

private:
  TServerOptions options_;
  QTemporaryDir dir_;
  QProcess process_;
  uint16_t port_ = 0;
  QByteArray digest_;
};

// Processes events until done() or the deadline; returns done().
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = std::chrono::seconds(20));

class QWidget;
// Runs answer on the next modal widget that inherits className, from the event loop
// (so from inside the exec() that shows it). Gives up after the deadline.
void AnswerNextModal(const char* className, std::function<void(QWidget*)> answer,
                     std::chrono::milliseconds deadline = std::chrono::seconds(30));

// A file of the given bytes in folder; its path.
QString WriteFile(const QString& folder, const QString& name, const QByteArray& bytes);
// The SHA-256 of a file's bytes, in lower-case hexadecimal.
QString FileSha256(const QString& path);

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
