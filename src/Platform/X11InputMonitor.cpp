/*
 * Reports button and key presses made anywhere on the desktop, by asking the X server for raw
 * XInput 2 events on the root window. start() reads the mask already selected there, adds the raw
 * bits and installs an event filter; the filter sorts presses into kinds and emits pressed();
 * stop() puts the earlier mask back. m_previousMask ties these together: it is what stop()
 * restores, and it decides whether the filter may swallow an event.
 */
#include "Platform/X11InputMonitor.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace {

constexpr uint32_t rawMask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;

// The request wants the mask words directly behind the header; mask_len counts them in 4-byte
// units, so it is 1 here.
struct OneWordMask {
    xcb_input_event_mask_t header;
    uint32_t mask;
};

} // namespace

std::unique_ptr<InputMonitor> InputMonitor::createDefault() {
    if (!X11Connection::available())
        return nullptr;
    return std::make_unique<X11InputMonitor>();
}

X11InputMonitor::X11InputMonitor(QObject* parent)
    : InputMonitor(parent), m_connection(X11Connection::connection()) {}

X11InputMonitor::~X11InputMonitor() {
    stop();
}

// Sets this client's mask on the root for the master devices as a whole, so callers pass the full
// mask and not just the bits to add.
bool X11InputMonitor::select(uint32_t mask) {
    OneWordMask m{};
    m.header.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    m.header.mask_len = 1;
    m.mask = mask;
    return X11Util::succeeded(m_connection, xcb_input_xi_select_events_checked(
                                                m_connection, X11Connection::rootWindow(), 1, &m.header));
}

// Calling it while running changes nothing. On failure neither the filter nor m_running is set, so
// stop() has nothing to undo.
bool X11InputMonitor::start() {
    if (m_running)
        return true;
    if (!m_connection)
        return false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (!ext || !ext->present)
        return false;
    m_opcode = ext->major_opcode;

    // Selecting replaces this client's mask for the device: keep Qt's bits.
    m_previousMask = 0;
    if (auto reply =
            X11Util::get(xcb_input_xi_get_selected_events_reply, m_connection,
                         xcb_input_xi_get_selected_events(m_connection, X11Connection::rootWindow()))) {
        for (auto it = xcb_input_xi_get_selected_events_masks_iterator(reply.get()); it.rem;
             xcb_input_event_mask_next(&it)) {
            if (it.data->deviceid == XCB_INPUT_DEVICE_ALL_MASTER && it.data->mask_len > 0)
                m_previousMask = xcb_input_event_mask_mask(it.data)[0];
        }
    }

    m_escape.clear();
    if (xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection)) {
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, XK_Escape)) {
            // The list ends with a zero code; Escape may sit on several keys.
            for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k)
                m_escape.append(*k);
            std::free(codes);
        }
        xcb_key_symbols_free(symbols);
    }

    if (!select(m_previousMask | rawMask))
        return false;
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_running = true;
    return true;
}

void X11InputMonitor::stop() {
    if (!m_running)
        return;
    m_running = false;
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    select(m_previousMask);
}

// Compares windows as the server stacks them: one of ours counts when the child of the root that
// holds it is the one under the pointer. Another program's window lying over ours thus gives
// false.
bool X11InputMonitor::pointerInOwnWindow() const {
    auto pointer = X11Util::get(xcb_query_pointer_reply, m_connection,
                                xcb_query_pointer(m_connection, X11Connection::rootWindow()));
    // The child of the root under the pointer: a window manager's frame, an
    // unmanaged window, or none over the bare desktop.
    if (!pointer || pointer->child == XCB_WINDOW_NONE)
        return false;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (w->isVisible() && w->handle() &&
            X11Util::topLevel(m_connection, xcb_window_t(w->winId())) == pointer->child)
            return true;
    }
    return false;
}

bool X11InputMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!m_running || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_GE_GENERIC)
        return false;
    auto* ge = reinterpret_cast<xcb_ge_generic_event_t*>(event);
    if (ge->extension != m_opcode)
        return false;
    // Qt never asked for raw events unless its own mask had them: then they
    // are its business as well.
    const bool ours = (m_previousMask & rawMask) == 0;
    if (ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
        const Press press = raw->detail == 1   ? Press::leftButton
                            : raw->detail == 3 ? Press::rightButton
                                               : Press::otherButton;
        // Finding the window takes round trips to the server, so it is left out for other buttons,
        // such as the wheel, and these report false.
        emit pressed(press, press != Press::otherButton && pointerInOwnWindow());
        return ours;
    }
    if (ge->event_type == XCB_INPUT_RAW_KEY_PRESS) {
        const auto* raw = reinterpret_cast<xcb_input_raw_key_press_event_t*>(event);
        // A held key keeps sending presses; the first alone is reported.
        if (raw->flags & XCB_INPUT_KEY_EVENT_FLAGS_KEY_REPEAT)
            return ours;
        emit pressed(m_escape.contains(xcb_keycode_t(raw->detail)) ? Press::escapeKey : Press::otherKey, false);
        return ours;
    }
    return false;
}
