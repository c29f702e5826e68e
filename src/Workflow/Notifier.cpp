/*
 * Routes each confirmation to the pill, to a desktop notification or nowhere, asking for the style
 * anew on every post. The first notification requests permission and is delivered from the reply;
 * later ones are delivered directly. Failures reported by either step come back through callbacks
 * and end in the pill.
 */
#include "Workflow/Notifier.h"

#include "Platform/Notifications.h"
#include "Workflow/ConfirmationHUD.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcNotifications, "corvilant.notifications")

Notifier::Notifier(ConfirmationHUD& hud, Style style, Notifications* notifications, QObject* parent)
    : QObject(parent), m_hud(hud), m_style(std::move(style)), m_notifications(notifications) {}

void Notifier::post(const QString& message, const std::optional<QString>& detail, const QImage& image) {
    // Without a style function, confirmations use the pill.
    const ConfirmationStyle style = m_style ? m_style() : ConfirmationStyle::inApp;
    switch (style) {
    case ConfirmationStyle::inApp:
        m_hud.show(message, detail);
        return;
    case ConfirmationStyle::none:
        return;
    case ConfirmationStyle::notification:
        break;
    }
    if (!m_notifications) {
        showInstead(message, detail, QStringLiteral("no notification service"));
        return;
    }
    // Replies may arrive after the notifier is gone, so the callbacks hold a guarded pointer and
    // copies of the texts.
    QPointer<Notifier> self(this);
    const auto outcome = [self, message, detail](const Notifications::Failure& failure) {
        if (self && failure)
            self->showInstead(message, detail, *failure);
    };
    if (m_askedForPermission) {
        // A refusal given earlier is not checked again here.
        m_notifications->deliver(message, detail, image, outcome);
        return;
    }
    // Set before the request, so a post made while the reply is pending does not ask again.
    m_askedForPermission = true;
    m_notifications->requestAuthorization(
        [self, message, detail, image, outcome](const Notifications::Failure& refusal) {
            if (!self)
                return;
            if (refusal)
                self->showInstead(message, detail, *refusal);
            else if (self->m_notifications)
                self->m_notifications->deliver(message, detail, image, outcome);
        });
}

void Notifier::showInstead(const QString& message, const std::optional<QString>& detail,
                           const QString& reason) {
    qCWarning(lcNotifications, "Notification \"%s\" not shown (%s); shown in the app instead",
              qUtf8Printable(message), qUtf8Printable(reason));
    m_hud.show(message, detail);
}
