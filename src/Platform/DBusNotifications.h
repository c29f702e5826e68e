#pragma once

#include "Platform/Notifications.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <vector>

// org.freedesktop.Notifications on the session bus. "Authorised" means the
// server answered GetCapabilities; its capabilities decide whether the body
// is escaped (body-markup) before Notify. Every call is asynchronous, and a
// server that has not answered within answerTimeoutMs counts as absent; a
// notification it shows later is closed again (the caller told the message
// its own way by then).
class DBusNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    explicit DBusNotifications(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void requestAuthorization(std::function<void(Failure)> answer) override;
    void deliver(const QString& title, const std::optional<QString>& body, const QImage& image = {},
                 std::function<void(Failure)> outcome = {}) override;

    static constexpr int answerTimeoutMs = 1500;
    // How long a late answer to Notify is still waited for.
    static constexpr int lateAnswerTimeoutMs = 60000;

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
        std::function<void(Failure)> outcome;
    };
    void fetchCapabilities();
    void send(const Pending& notification);
    void close(uint id);

    QDBusConnection m_bus;
    std::optional<QStringList> m_capabilities;
    bool m_fetching = false;
    std::vector<std::function<void(Failure)>> m_waiting;
    std::vector<Pending> m_queued;
};
