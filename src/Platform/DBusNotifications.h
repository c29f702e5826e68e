#pragma once

#include "Platform/Notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <vector>

// org.freedesktop.Notifications on the session bus. "Authorised" means the
// server answered GetCapabilities; its capabilities decide whether the body
// is escaped (body-markup) before Notify. Every call is asynchronous.
class DBusNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void requestAuthorization(std::function<void(bool granted)> answer) override;
    void deliver(const QString& title, const std::optional<QString>& body, const QImage& image = {}) override;

    // The body as sent to a server with the given capabilities: `& < >`
    // escaped when it reads markup, unchanged otherwise.
    static QString bodyText(const QString& body, const QStringList& capabilities);

    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString appName = QStringLiteral("Corvilant");

private:
    struct Pending {
        QString title;
        std::optional<QString> body;
        QImage image;
    };
    void fetchCapabilities();
    void send(const Pending& notification);

    QDBusConnection m_bus;
    std::optional<QStringList> m_capabilities;
    bool m_fetching = false;
    std::vector<std::function<void(bool)>> m_waiting;
    std::vector<Pending> m_queued;
};
