#include "Workflow/Notifier.h"

#include "Platform/Notifications.h"
#include "Workflow/ConfirmationHUD.h"

#include <QPointer>

Notifier::Notifier(ConfirmationHUD& hud, Style style, Notifications* notifications, QObject* parent)
    : QObject(parent), m_hud(hud), m_style(std::move(style)), m_notifications(notifications) {}

void Notifier::post(const QString& message, const std::optional<QString>& detail, const QImage& image) {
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
    if (!m_notifications)
        return;
    if (m_askedForPermission) {
        // A refusal given earlier is not checked again here.
        m_notifications->deliver(message, detail, image);
        return;
    }
    m_askedForPermission = true;
    QPointer<Notifier> self(this);
    m_notifications->requestAuthorization([self, message, detail, image](bool granted) {
        if (self && granted && self->m_notifications)
            self->m_notifications->deliver(message, detail, image);
    });
}
