#pragma once

#include "Workflow/ConfirmationStyle.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ConfirmationHUD;
class Notifications;

// Every confirmation of the application goes through here and is shown in
// the style the settings hold at the moment of posting: the pill, a desktop
// notification, or nothing. A notification that no server takes (none on the
// bus, or none answering in time) shows as the pill instead, and the log says
// why.
class Notifier : public QObject {
    Q_OBJECT
public:
    using Style = std::function<ConfirmationStyle()>;

    // `notifications` may be null (notification-style posts then show the pill);
    // both it and `hud` must outlive the notifier.
    Notifier(ConfirmationHUD& hud, Style style, Notifications* notifications, QObject* parent = nullptr);

    // `image`, when given, rides along with a desktop notification.
    void post(const QString& message, const std::optional<QString>& detail = std::nullopt,
              const QImage& image = {});

    ConfirmationHUD& hud() const { return m_hud; }
    bool askedForPermission() const { return m_askedForPermission; }

private:
    void showInstead(const QString& message, const std::optional<QString>& detail, const QString& reason);

    ConfirmationHUD& m_hud;
    Style m_style;
    Notifications* m_notifications;
    bool m_askedForPermission = false;
};
