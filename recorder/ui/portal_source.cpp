#include "portal_source.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <unistd.h>

#include "pipewire_source.h"
#include "recorder_errors.h"

namespace {
constexpr const char* DesktopService = "org.freedesktop.portal.Desktop";
constexpr const char* DesktopPath = "/org/freedesktop/portal/desktop";
constexpr const char* ScreenCast = "org.freedesktop.portal.ScreenCast";

// One portal request: the call returns a request object, and the answer comes later
// as its Response signal, once the user has answered the desktop's dialog.
class TPortalRequest : public QObject {
  Q_OBJECT
public:
  uint Code = 2;
  QVariantMap Results;
  bool Answered = false;

public slots:
  void Response(uint code, const QVariantMap& results) {
    Code = code;
    Results = results;
    Answered = true;
    emit Done();
  }

signals:
  void Done();
};

struct TStreamEntry {
  uint Node = 0;
  QVariantMap Properties;
};

const QDBusArgument& operator>>(const QDBusArgument& in, TStreamEntry& entry) {
  in.beginStructure();
  in >> entry.Node >> entry.Properties;
  in.endStructure();
  return in;
}
QDBusArgument& operator<<(QDBusArgument& out, const TStreamEntry& entry) {
  out.beginStructure();
  out << entry.Node << entry.Properties;
  out.endStructure();
  return out;
}
}  // namespace

Q_DECLARE_METATYPE(TStreamEntry)

namespace {
class TPortal {
public:
  explicit TPortal(const QString& service) : bus_(QDBusConnection::sessionBus()), service_(service) {
    if (!bus_.isConnected() || !bus_.interface() || !bus_.interface()->isServiceRegistered(service_).value()) {
      // The portal may be started by the bus on first use.
      if (!bus_.isConnected() || !bus_.interface() || !bus_.interface()->startService(service_).isValid())
        throw ERecordError(RecordText::PortalMissing);
    }
    // The request objects are named after our bus name and a token of our own.
    sender_ = bus_.baseService().mid(1).replace('.', '_');
  }

  // Calls a ScreenCast method whose options get a handle token, and waits for the
  // answer. A refusal or cancel becomes the matching error.
  QVariantMap Ask(const QString& method, QList<QVariant> arguments) {
    const QString token = QString("reelcraft%1").arg(QRandomGenerator::global()->generate());
    const QString path = QString("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender_, token);
    QVariantMap options = arguments.takeLast().toMap();
    options["handle_token"] = token;
    arguments.append(options);
    TPortalRequest request;
    QEventLoop wait;
    QObject::connect(&request, &TPortalRequest::Done, &wait, &QEventLoop::quit);
    // Listen before asking: the answer may come before the call returns.
    bus_.connect(service_, path, "org.freedesktop.portal.Request", "Response", &request,
                 SLOT(Response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(service_, DesktopPath, ScreenCast, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus_.call(call, QDBus::Block, 30000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
      bus_.disconnect(service_, path, "org.freedesktop.portal.Request", "Response", &request,
                      SLOT(Response(uint, QVariantMap)));
      throw ERecordError(reply.errorName() == "org.freedesktop.DBus.Error.ServiceUnknown" ||
                                 reply.errorName() == "org.freedesktop.DBus.Error.UnknownInterface" ||
                                 reply.errorName() == "org.freedesktop.DBus.Error.UnknownMethod"
                             ? RecordText::PortalMissing
                             : RecordText::PortalRefused);
    }
    // The user may take as long as they like in the desktop's dialog.
    if (!request.Answered) wait.exec();
    bus_.disconnect(service_, path, "org.freedesktop.portal.Request", "Response", &request,
                    SLOT(Response(uint, QVariantMap)));
    if (request.Code == 1) throw ERecordError(RecordText::PortalCancelled);
    if (request.Code != 0) throw ERecordError(RecordText::PortalRefused);
    return request.Results;
  }

  uint Property(const char* name) {
    QDBusInterface properties(service_, DesktopPath, "org.freedesktop.DBus.Properties", bus_);
    const QDBusReply<QDBusVariant> reply = properties.call("Get", ScreenCast, name);
    return reply.isValid() ? reply.value().variant().toUInt() : 0;
  }

  int OpenRemote(const QDBusObjectPath& session) {
    QDBusMessage call = QDBusMessage::createMethodCall(service_, DesktopPath, ScreenCast, "OpenPipeWireRemote");
    call << QVariant::fromValue(session) << QVariantMap();
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus_.call(call, QDBus::Block, 30000);
    if (!reply.isValid() || !reply.value().isValid()) throw ERecordError(RecordText::StreamFailed);
    return ::dup(reply.value().fileDescriptor());
  }

  void Close(const QDBusObjectPath& session) {
    bus_.call(QDBusMessage::createMethodCall(service_, session.path(), "org.freedesktop.portal.Session", "Close"),
              QDBus::NoBlock);
  }

private:
  QDBusConnection bus_;
  QString service_, sender_;
};
}  // namespace

std::unique_ptr<TFrameSource> OpenPortalSource(bool showsCursor, const QString& portalService) {
  qDBusRegisterMetaType<TStreamEntry>();
  qDBusRegisterMetaType<QList<TStreamEntry>>();
  TPortal portal(portalService.isEmpty() ? QString(DesktopService) : portalService);
  QVariantMap options;
  options["session_handle_token"] = QString("reelcraft%1").arg(QRandomGenerator::global()->generate());
  const QVariantMap created = portal.Ask("CreateSession", {options});
  const QDBusObjectPath session(created.value("session_handle").toString());
  if (session.path().isEmpty()) throw ERecordError(RecordText::PortalRefused);
  try {
    // Cursor modes: 1 hidden, 2 drawn into the pictures; only what the portal offers.
    const uint cursorModes = portal.Property("AvailableCursorModes");
    QVariantMap select;
    // A monitor or a window, as the user picks, of what the desktop can share.
    const uint sourceTypes = portal.Property("AvailableSourceTypes") & 3u;
    select["types"] = sourceTypes ? sourceTypes : 1u;
    select["multiple"] = false;
    const uint wanted = showsCursor ? 2u : 1u;
    if (cursorModes & wanted) select["cursor_mode"] = wanted;
    portal.Ask("SelectSources", {QVariant::fromValue(session), select});
    const QVariantMap started = portal.Ask("Start", {QVariant::fromValue(session), QString(), QVariantMap()});
    QList<TStreamEntry> streams;
    const QVariant value = started.value("streams");
    if (value.canConvert<QDBusArgument>()) qvariant_cast<QDBusArgument>(value) >> streams;
    if (streams.isEmpty()) throw ERecordError(RecordText::StreamFailed);
    const int fd = portal.OpenRemote(session);
    if (fd < 0) throw ERecordError(RecordText::StreamFailed);
    return std::make_unique<TPipeWireSource>(fd, streams.first().Node);
  } catch (...) {
    portal.Close(session);
    throw;
  }
}

#include "portal_source.moc"
