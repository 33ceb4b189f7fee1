/*
 * Runs the Python SMTP server script as a child process and reads back what it stored in a
 * temporary folder. Start can first make a self-signed certificate with openssl and keep its
 * SHA-256 digest. It then launches the script with the folder as its store and takes the first
 * line the script prints as the listening port. MessageCount, Envelope, RawPath and Message read
 * the numbered .json and .eml files from that folder; Message hands the raw file to a second
 * script to parse it. The free helpers let tests drive the Qt event loop: waiting for a condition,
 * answering a modal dialog, and writing and hashing files.
 */
#include "smtp_test_server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {
// Both paths come from preprocessor definitions that the build supplies; Start and Message use
// them to find the interpreter and the scripts.
const QString Python = QStringLiteral(REELCRAFT_PYTHON3);
const QString Scripts = QStringLiteral(MAIL_TEST_DIR);
}  // namespace

TSmtpTestServer::TSmtpTestServer(TServerOptions options) : options_(std::move(options)) {}

TSmtpTestServer::~TSmtpTestServer() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.closeWriteChannel();  // the server ends when its input closes
  // The server gets five seconds to end cleanly, then it is killed and awaited again, so the child
  // does not outlive this object.
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString TSmtpTestServer::Start() {
  if (!dir_.isValid()) return QStringLiteral("no temporary folder");
  QStringList arguments{Scripts + QStringLiteral("/smtp_server.py"), dir_.path()};
  if (options_.Tls) {
    const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
    const QString key = dir_.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=mail.test",
                   "-addext", "subjectAltName=DNS:mail.test,IP:127.0.0.1"});
    // A failure to start, a run longer than 60 seconds or a nonzero exit all return openssl's
    // standard error as the reason.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
      return QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
    const auto certificates = QSslCertificate::fromPath(cert);
    if (certificates.isEmpty()) return QStringLiteral("no certificate made");
    // Only the first certificate read from cert.pem is hashed.
    digest_ = certificates.front().digest(QCryptographicHash::Sha256);
    arguments << QStringLiteral("--tls") << cert << key << QStringLiteral("--user") << options_.User
              << QStringLiteral("--password") << options_.Password;
    if (options_.LoginOnly) arguments << QStringLiteral("--login-only");
  }
  // With separate channels, stderr cannot mix into the port line read from stdout, and it stays
  // available for the failure message below.
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(Python, arguments);
  if (!process_.waitForStarted(20000)) return QStringLiteral("the server did not start");
  QDeadlineTimer deadline(60000);
  // Waits up to 60 seconds for one complete line and stops early if the child has exited. Each
  // wait is clamped to at least 1 ms, so a nearly expired deadline never passes 0 or a negative
  // timeout.
  while (!process_.canReadLine() && !deadline.hasExpired()) {
    if (process_.state() == QProcess::NotRunning) break;
    process_.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
  }
  bool ok = false;
  // If no line arrived, readLine gives empty bytes, toUInt fails and ok stays false; a port of 0
  // is rejected too.
  port_ = static_cast<uint16_t>(process_.readLine().trimmed().toUInt(&ok));
  if (!ok || port_ == 0)
    return QStringLiteral("the server gave no port: ") + QString::fromLocal8Bit(process_.readAllStandardError());
  return {};
}

int TSmtpTestServer::MessageCount() const {
  // Counts every .json file in the folder, and Envelope and Message take n from 1 up to this
  // count.
  return static_cast<int>(QDir(dir_.path()).entryList({QStringLiteral("*.json")}, QDir::Files).size());
}

QJsonObject TSmtpTestServer::Envelope(int n) const {
  QFile file(dir_.filePath(QString::number(n) + QStringLiteral(".json")));
  // A missing or unreadable file gives an empty object, and so does invalid JSON.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

QString TSmtpTestServer::RawPath(int n) const { return dir_.filePath(QString::number(n) + QStringLiteral(".eml")); }

QJsonObject TSmtpTestServer::Message(int n) const {
  QProcess reader;
  reader.start(Python, {Scripts + QStringLiteral("/read_message.py"), RawPath(n)});
  // A timeout or a nonzero exit of the reader script gives an empty object.
  if (!reader.waitForFinished(60000) || reader.exitCode() != 0) return {};
  return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  QDeadlineTimer timer(deadline);
  // The condition is checked before each round, so one that is already true returns at once with
  // no events processed. Sending DeferredDelete explicitly destroys objects released with
  // deleteLater while the test waits outside a running event loop.
  while (!done()) {
    if (timer.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(1);
  }
  return true;
}

QString WriteFile(const QString& folder, const QString& name, const QByteArray& bytes) {
  const QString path = QDir(folder).filePath(name);
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

QString FileSha256(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives an empty string, not the hash of empty input.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return QString::fromLatin1(hash.result().toHex());
}

void AnswerNextModal(const char* className, std::function<void(QWidget*)> answer,
                     std::chrono::milliseconds deadline) {
  // The timer is parented to the application, so it keeps polling every 10 ms after this function
  // returns, including inside the exec() of the dialog it waits for.
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  const QByteArray name(className);
  // The deadline starts here, at the call, not at the first tick.
  auto expires = std::make_shared<QDeadlineTimer>(deadline);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, name, answer, expires] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->inherits(name.constData())) {
      // The timer is stopped and its deletion scheduled before answer runs. If answer blocks in a
      // nested loop, the timer cannot fire again and answer a second dialog.
      timer->stop();
      timer->deleteLater();
      answer(modal);
    } else if (expires->hasExpired()) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}
