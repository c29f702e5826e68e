#pragma once

#include "Platform/InputMonitor.h"

#include <QAbstractNativeEventFilter>
#include <QList>

#include <xcb/xcb.h>

// XInput 2 raw button and key presses selected on the root window: they reach
// us whatever window has the focus or a grab. The selection is merged with
// whatever Qt selected on the root for the same devices and restored on stop.
class X11InputMonitor final : public InputMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11InputMonitor(QObject* parent = nullptr);
    ~X11InputMonitor() override;

    bool start() override;
    void stop() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool select(uint32_t mask);
    // Whether the pointer is over a window of ours, by the X server's stacking.
    bool pointerInOwnWindow() const;

    xcb_connection_t* m_connection;
    uint8_t m_opcode = 0;
    bool m_running = false;
    uint32_t m_previousMask = 0;   // Qt's own selection for all master devices
    QList<xcb_keycode_t> m_escape; // key codes that carry Escape
};
