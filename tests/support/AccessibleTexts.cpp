#include "support/AccessibleTexts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <functional>

QProcessEnvironment accessibleEnvironment() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

QStringList accessibleTexts(qint64 pid) {
    const QDBusMessage addressCall = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
        QDBus::Block, 5000);
    if (addressCall.type() != QDBusMessage::ReplyMessage || addressCall.arguments().isEmpty())
        return {};
    QDBusConnection bus =
        QDBusConnection::connectToBus(addressCall.arguments().first().toString(), QStringLiteral("a11y"));
    QStringList texts;
    if (!bus.isConnected())
        return texts;
    const auto call = [&](const QString& service, const QString& path, const QString& interface,
                          const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 5000);
    };
    const auto property = [&](const QString& service, const QString& path, const char* name) {
        const QDBusMessage reply =
            call(service, path, "org.freedesktop.DBus.Properties", "Get",
                 {QStringLiteral("org.a11y.atspi.Accessible"), QString::fromLatin1(name)});
        return reply.arguments().isEmpty()
                   ? QString()
                   : reply.arguments().first().value<QDBusVariant>().variant().toString();
    };
    std::function<void(const QString&, const QString&, int)> walk = [&](const QString& service,
                                                                        const QString& path, int depth) {
        for (const char* name : {"Name", "Description"}) {
            const QString text = property(service, path, name);
            if (!text.isEmpty())
                texts.append(text);
        }
        const QDBusMessage reply = call(service, path, "org.a11y.atspi.Accessible", "GetChildren", {});
        if (depth > 12 || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
            reply.arguments().first().userType() != qMetaTypeId<QDBusArgument>())
            return;
        const QDBusArgument children = reply.arguments().first().value<QDBusArgument>();
        QList<QPair<QString, QString>> found;
        children.beginArray();
        while (!children.atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            children.beginStructure();
            children >> childService >> childPath;
            children.endStructure();
            found.append({childService, childPath.path()});
        }
        children.endArray();
        for (const auto& [childService, childPath] : found)
            walk(childService, childPath, depth + 1);
    };
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (name.startsWith(u':') && bus.interface()->servicePid(name).value() == pid)
            walk(name, QStringLiteral("/org/a11y/atspi/accessible/root"), 0);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    return texts;
}
