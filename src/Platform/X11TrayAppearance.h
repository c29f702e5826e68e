#pragma once

#include "Platform/TrayAppearance.h"

#include <QAbstractNativeEventFilter>
#include <QTimer>

#include <xcb/xcb.h>

// The freedesktop system tray: `_NET_SYSTEM_TRAY_COLORS` on the tray manager
// when it publishes them, else the panel's pixels around our docked icon.
// Watches the manager, its colours, the root's background and the icon's
// place, and reports a change once things have settled.
class X11TrayAppearance final : public TrayAppearance, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11TrayAppearance(QObject* parent = nullptr);
    ~X11TrayAppearance() override;

    std::optional<QColor> iconColor() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_window_t manager();
    xcb_window_t iconWindow() const;
    std::optional<double> panelLuminance(xcb_window_t icon);
    void watchManager();

    xcb_connection_t* m_connection;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_window_t m_watched = XCB_WINDOW_NONE;
    QTimer m_settle;
};
