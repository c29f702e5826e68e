/*
 * Reads what another running program exposes to assistive technology, asking over D-Bus as a
 * screen reader would. The session bus gives the address of the accessibility bus, where the
 * process is found by its pid and its objects are walked from the root into one flat list. Parents
 * come before their children, and each object refers to its parent by index in that list. Both
 * public readers share this walk and differ in whether position and visibility are fetched too.
 * The calls block for up to 5 seconds each, so the program asked must be running its event loop
 * meanwhile.
 */
#include "support/AccessibleTexts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <functional>
#include <optional>

// Holds this one variable and nothing of the system environment, so a caller has to merge it into
// what the program needs otherwise. With it, Qt turns its accessibility bridge on without a screen
// reader running.
QProcessEnvironment accessibleEnvironment() {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return environment;
}

namespace {

// Walks the accessible tree of the process `pid` over the session's
// accessibility bus; with `geometry`, also asks each object where it is.
std::vector<AccessibleObject> walkAccessible(qint64 pid, bool geometry) {
    std::vector<AccessibleObject> objects;
    const QDBusMessage addressCall = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"),
        QDBus::Block, 5000);
    // Without an accessibility bus the list is empty, which looks the same to callers as a process
    // that exposes nothing.
    if (addressCall.type() != QDBusMessage::ReplyMessage || addressCall.arguments().isEmpty())
        return objects;
    QDBusConnection bus =
        QDBusConnection::connectToBus(addressCall.arguments().first().toString(), QStringLiteral("a11y"));
    if (!bus.isConnected())
        return objects;
    const auto call = [&](const QString& service, const QString& path, const QString& interface,
                          const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return bus.call(message, QDBus::Block, 5000);
    };
    // An error or a reply of another type ends as an empty string, because value<QDBusVariant>()
    // then yields an empty variant.
    const auto property = [&](const QString& service, const QString& path, const char* name) {
        const QDBusMessage reply =
            call(service, path, "org.freedesktop.DBus.Properties", "Get",
                 {QStringLiteral("org.a11y.atspi.Accessible"), QString::fromLatin1(name)});
        return reply.arguments().isEmpty()
                   ? QString()
                   : reply.arguments().first().value<QDBusVariant>().variant().toString();
    };
    // Read through a const argument: its non-const members write.
    const auto argument = [](const QDBusMessage& reply) -> std::optional<const QDBusArgument> {
        // Structures and arrays arrive as a QDBusArgument still to be unpacked. Errors and plain
        // values are turned away here, so the readers below can unpack without checking.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
            reply.arguments().first().userType() != qMetaTypeId<QDBusArgument>())
            return std::nullopt;
        return reply.arguments().first().value<QDBusArgument>();
    };
    // A std::function, since the lambda has to call itself by name.
    std::function<void(const QString&, const QString&, int, int)> walk = [&](const QString& service,
                                                                             const QString& path, int parent,
                                                                             int depth) {
        AccessibleObject object;
        object.name = property(service, path, "Name");
        object.description = property(service, path, "Description");
        object.parent = parent;
        if (geometry) {
            // Screen coordinates.
            if (auto box = argument(call(service, path, "org.a11y.atspi.Component", "GetExtents", {0u}))) {
                int x = 0, y = 0, w = 0, h = 0;
                // The four numbers come as one structure, which has to be entered before they can
                // be read. An object that gives no extents keeps the default ones.
                box->beginStructure();
                *box >> x >> y >> w >> h;
                box->endStructure();
                object.extents = QRect(x, y, w, h);
            }
            if (auto states = argument(call(service, path, "org.a11y.atspi.Accessible", "GetState", {}))) {
                QList<uint> words;
                *states >> words;
                // ATSPI_STATE_SHOWING, bit 25 of the first word.
                object.showing = !words.isEmpty() && (words.first() & (1u << 25));
            }
        }
        // Kept as an index, not a reference: the recursion below appends to the vector and may
        // move its elements.
        const int index = int(objects.size());
        objects.push_back(object);
        const auto children = argument(call(service, path, "org.a11y.atspi.Accessible", "GetChildren", {}));
        // Bounds the walk if the tree is very deep or loops. With the root at depth 0, objects at
        // depth 13 are still listed, but their children are not followed.
        if (depth > 12 || !children)
            return;
        QList<QPair<QString, QString>> found;
        children->beginArray();
        while (!children->atEnd()) {
            QString childService;
            QDBusObjectPath childPath;
            children->beginStructure();
            *children >> childService >> childPath;
            children->endStructure();
            found.append({childService, childPath.path()});
        }
        children->endArray();
        objects[size_t(index)].children = int(found.size());
        // Depth first: a root with two children, the first having one of its own, gives indexes 0
        // to 3 with parents -1, 0, 1 and 0.
        for (const auto& [childService, childPath] : found)
            walk(childService, childPath, index, depth + 1);
    };
    // Names starting with a colon are the unique ones, one per connection. Well-known names are
    // skipped, as they would lead to the same connection again.
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (name.startsWith(u':') && bus.interface()->servicePid(name).value() == pid)
            walk(name, QStringLiteral("/org/a11y/atspi/accessible/root"), -1, 0);
    }
    // Connections are kept by name within the process; dropping this one makes the next walk
    // connect afresh.
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    return objects;
}

} // namespace

// Lists texts in tree order, the name before the description. Empty ones are left out and repeated
// ones stay.
QStringList accessibleTexts(qint64 pid) {
    QStringList texts;
    for (const AccessibleObject& object : walkAccessible(pid, false)) {
        for (const QString& text : {object.name, object.description}) {
            if (!text.isEmpty())
                texts.append(text);
        }
    }
    return texts;
}

std::vector<AccessibleObject> accessibleObjects(qint64 pid) {
    return walkAccessible(pid, true);
}
