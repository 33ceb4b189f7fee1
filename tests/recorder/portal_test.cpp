// The Wayland way in, up to the stream: the ScreenCast portal's answers on a D-Bus
// session bus of the test's own, with a stand-in portal that refuses or cancels the
// way a desktop does, and no portal at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>

#include "portal_source.h"
#include "recorder_errors.h"

namespace {
// A D-Bus session bus for the test run.
class TSessionBus {
public:
  TSessionBus() {
    int out[2];
    if (::pipe(out) != 0) return;
    daemon_ = ::fork();
    if (daemon_ == 0) {
      ::dup2(out[1], 1);
      ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    ::close(out[0]);
  }
  ~TSessionBus() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
  }
  const std::string& Address() const { return address_; }

private:
  pid_t daemon_ = -1;
  std::string address_;
};

// Answers every ScreenCast request with the given response code at the given step
// (0 CreateSession, 1 SelectSources, 2 Start); earlier steps succeed.
class TStandInPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
public:
  TStandInPortal(QDBusConnection bus, int failingStep, uint code) : bus_(bus), failingStep_(failingStep), code_(code) {}
  QStringList Calls;

public slots:
  QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
    return Answer(0, options, message, {{"session_handle", "/org/freedesktop/portal/desktop/session/1/x"}});
  }
  QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& message) {
    return Answer(1, options, message, {});
  }
  QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options, const QDBusMessage& message) {
    return Answer(2, options, message, {});
  }

private:
  QDBusObjectPath Answer(int step, const QVariantMap& options, const QDBusMessage& message, const QVariantMap& results) {
    Calls << message.member();
    const QString path = QString("/org/freedesktop/portal/desktop/request/%1/%2")
                             .arg(message.service().mid(1).replace('.', '_'), options.value("handle_token").toString());
    QDBusMessage response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
    response << (step == failingStep_ ? code_ : 0u) << (step == failingStep_ ? QVariantMap() : results);
    bus_.send(response);
    return QDBusObjectPath(path);
  }

  QDBusConnection bus_;
  int failingStep_;
  uint code_;
};

std::string Failure(const QString& service) {
  try {
    OpenPortalSource(true, service);
    return "no error";
  } catch (const ERecordError& error) {
    return error.what();
  }
}
}  // namespace

TEST(ScreenCastPortal, RefusalsAndCancelsAreSaidClearly) {
  struct TCase {
    const char* name;
    int step;
    uint code;
    const char* error;
    int calls;
  };
  const TCase cases[] = {
      {"the desktop refuses a session", 0, 2, RecordText::PortalRefused, 1},
      {"the user cancels the dialog", 1, 1, RecordText::PortalCancelled, 2},
      {"the desktop refuses to start", 2, 2, RecordText::PortalRefused, 3},
  };
  int serial = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The stand-in answers on a thread and a connection of its own, as another
    // program would, while the portal client waits.
    QThread thread;
    thread.start();
    const QString name = QString("standin%1").arg(++serial);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    const QString service = "org.example.StandInPortal" + QString::number(serial);
    TStandInPortal portal(bus, c.step, c.code);
    portal.moveToThread(&thread);
    ASSERT_TRUE(bus.registerService(service));
    ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
    EXPECT_EQ(Failure(service), c.error);
    thread.quit();
    thread.wait();
    EXPECT_EQ(portal.Calls.size(), c.calls) << portal.Calls.join(",").toStdString();
    bus.unregisterObject("/org/freedesktop/portal/desktop");
    bus.unregisterService(service);
    QDBusConnection::disconnectFromBus(name);
  }
}

TEST(ScreenCastPortal, NoPortalIsSaidClearly) {
  EXPECT_EQ(Failure("org.example.NoSuchPortal"), RecordText::PortalMissing);
}

int main(int argc, char** argv) {
  TSessionBus bus;
  if (bus.Address().empty()) return 1;
  qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.Address()));
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

#include "portal_test.moc"
