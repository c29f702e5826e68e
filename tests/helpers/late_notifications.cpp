// A desktop notification server on the session bus that answers Notify late,
// as a busy one does. The n-th Notify is answered after the n-th delay given
// (the last one for every later call), with the id n. Prints "ready" once it
// owns the name, then "notify ID SUMMARY" as each call comes in and
// "close ID" for every CloseNotification.
//   late_notifications DELAY_MS[,DELAY_MS...]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

void say(const QString& line) {
    std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

class Server final : public QDBusVirtualObject {
public:
    explicit Server(QList<int> delays) : m_delays(std::move(delays)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != service)
            return false;
        const QString member = message.member();
        if (member == QStringLiteral("GetCapabilities")) {
            connection.send(message.createReply(QVariant(QStringList{QStringLiteral("body")})));
            return true;
        }
        if (member == QStringLiteral("Notify")) {
            const uint id = ++m_calls;
            const QList<QVariant> arguments = message.arguments();
            say(QStringLiteral("notify %1 %2").arg(id).arg(arguments.value(3).toString()));
            const int delay = m_delays.value(int(id) - 1, m_delays.last());
            message.setDelayedReply(true);
            QTimer::singleShot(delay, [connection, reply = message.createReply(QVariant(id))] {
                QDBusConnection(connection).send(reply);
            });
            return true;
        }
        if (member == QStringLiteral("CloseNotification")) {
            say(QStringLiteral("close %1").arg(message.arguments().value(0).toUInt()));
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

private:
    QList<int> m_delays;
    uint m_calls = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> delays;
    for (const QString& delay : app.arguments().value(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        delays << delay.toInt();
    if (delays.isEmpty())
        return 2;
    Server server(delays);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(path, &server) || !bus.registerService(service))
        return 1;
    say(QStringLiteral("ready"));
    return app.exec();
}
