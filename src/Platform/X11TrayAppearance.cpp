/*
 * Finds an ink colour for the tray icon that suits the panel behind it, and signals when the
 * answer may have changed. The tray manager's published colours come first; failing those, the
 * brightness of the screen around the docked icon decides. X events about the manager, the root
 * background or the icon window only start a shared settle timer, whose timeout looks up the
 * manager again and then emits changed(). The event filter matches events against m_watched, the
 * manager found by the last such lookup.
 */
#include "Platform/X11TrayAppearance.h"

#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

// The panel has repainted a moment after the tray changed.
constexpr int settleMs = 150;
// How far around the icon the panel is read.
constexpr int sampleReach = 48;

// Position of our root window in the server's screen list, which completes the tray selection's
// name: the second screen gives 1, hence _NET_SYSTEM_TRAY_S1. Falls back to 0 when no root
// matches.
int screenNumber(xcb_connection_t* c) {
    const xcb_window_t root = X11Connection::rootWindow();
    int n = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++n) {
        if (it.data->root == root)
            return n;
    }
    return 0;
}

// Adds to what this client already selects on the window (Qt's own mask on
// the root must stay).
void selectMore(xcb_connection_t* c, xcb_window_t window, uint32_t mask) {
    auto attributes = X11Util::get(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    if (!attributes || (attributes->your_event_mask & mask) == mask)
        return;
    // Setting the event mask replaces this client's previous one, so the old bits must be merged
    // in.
    const uint32_t value = attributes->your_event_mask | mask;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &value);
}

} // namespace

X11TrayAppearance::X11TrayAppearance(QObject* parent)
    : TrayAppearance(parent), m_connection(X11Connection::connection()) {
    m_selection = X11Connection::atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber(m_connection)));
    // Each start() begins the wait again, so a burst yields one signal: events at 0, 100 and 200
    // ms give a single changed() at about 350 ms.
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMs);
    connect(&m_settle, &QTimer::timeout, this, [this] {
        watchManager();
        emit changed();
    });
    // Property changes on the root reveal a new background pixmap; structure notification is what
    // brings in the MANAGER announcement, which is sent to the root window.
    selectMore(m_connection, X11Connection::rootWindow(),
               XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    watchManager();
    xcb_flush(m_connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11TrayAppearance::~X11TrayAppearance() {
    // The application object may already be gone at this point, and then there is no filter to
    // remove.
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

xcb_window_t X11TrayAppearance::manager() {
    auto reply = X11Util::get(xcb_get_selection_owner_reply, m_connection,
                              xcb_get_selection_owner(m_connection, m_selection));
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

void X11TrayAppearance::watchManager() {
    // Asked every time: Qt's own tray code shares this connection and sets
    // its event mask on the manager when the icon docks, dropping ours.
    const xcb_window_t now = manager();
    if (now != XCB_WINDOW_NONE) {
        selectMore(m_connection, now, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        xcb_flush(m_connection);
    }
    // Without a manager this becomes XCB_WINDOW_NONE, which matches no event, until a later
    // timeout finds one.
    m_watched = now;
}

xcb_window_t X11TrayAppearance::iconWindow() const {
    // Qt's XEmbed tray icon is a window of its own; a StatusNotifierItem
    // host draws the icon itself and there is none.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The platform window is checked before winId(), because winId() would create a native
        // window for a widget that has none.
        if (widget->objectName() == QLatin1String("QSystemTrayIconSys") && widget->windowHandle() &&
            widget->windowHandle()->handle())
            return xcb_window_t(widget->winId());
    }
    return XCB_WINDOW_NONE;
}

std::optional<QColor> X11TrayAppearance::iconColor() {
    const xcb_window_t icon = iconWindow();
    if (icon == XCB_WINDOW_NONE)
        return std::nullopt;
    auto tree = X11Util::get(xcb_query_tree_reply, m_connection, xcb_query_tree(m_connection, icon));
    // Not docked (yet): there is no panel behind it.
    if (!tree || tree->parent == tree->root || !X11Util::isViewable(m_connection, icon))
        return std::nullopt;
    if (const xcb_window_t tray = manager(); tray != XCB_WINDOW_NONE) {
        const QVector<uint32_t> colors = X11Util::cardinals(
            m_connection, tray, X11Connection::atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 12);
        // Foreground, error, warning and success, 16 bits a channel.
        if (colors.size() >= 3) {
            // Clamped because the properties are 32-bit: 0x10000 would otherwise wrap to 0 and
            // turn a full channel black. Only the first triple, the foreground, is used.
            const auto channel = [](uint32_t v) { return quint16(std::min<uint32_t>(v, 0xffff)); };
            return QColor::fromRgba64(channel(colors[0]), channel(colors[1]), channel(colors[2]));
        }
    }
    if (const std::optional<double> luminance = panelLuminance(icon))
        return inkFor(*luminance);
    return std::nullopt;
}

std::optional<double> X11TrayAppearance::panelLuminance(xcb_window_t icon) {
    X11Util::Geometry iconGeometry;
    X11Util::Geometry panel;
    const xcb_window_t top = X11Util::topLevel(m_connection, icon);
    if (top == XCB_WINDOW_NONE || !X11Util::geometry(m_connection, icon, &iconGeometry) ||
        !X11Util::geometry(m_connection, top, &panel))
        return std::nullopt;
    const xcb_screen_t* screen = X11Connection::screen();
    // Clipped to the panel so no other window's pixels count, and to the screen because the server
    // refuses a read that leaves the root. A 24x24 icon at (1000, 1056) grows to 120x120 at (952,
    // 1008); a 24 pixel high panel at the bottom of a 1920x1080 screen cuts that to 120x24 at
    // (952, 1056).
    const QRect area = panel.rect & iconGeometry.rect.adjusted(-sampleReach, -sampleReach, sampleReach, sampleReach) &
                       QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    if (area.isEmpty())
        return std::nullopt;
    // What is on the screen there, the icon itself left out.
    auto image = X11Util::get(xcb_get_image_reply, m_connection,
                              xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()),
                                            int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()),
                                            ~0u));
    // The loop below indexes 32-bit pixels with no row padding, so shallower depths and short
    // replies are turned away. An area of 120x24 needs 2880 * 4 = 11520 bytes.
    const qsizetype pixels = qsizetype(area.width()) * area.height();
    if (!image || image->depth < 24 || qsizetype(xcb_get_image_data_length(image.get())) < pixels * 4)
        return std::nullopt;
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image.get()));
    std::vector<double> luminances;
    luminances.reserve(size_t(pixels));
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (iconGeometry.rect.contains(area.x() + x, area.y() + y))
                continue;
            // The fourth byte of a depth-24 pixel is not alpha.
            const uint32_t p = data[qsizetype(y) * area.width() + x];
            // Weighted by how bright the eye sees each channel, scaled to 0 for black and 1 for
            // white: 0xff0000 gives 0.299, 0x808080 about 0.502.
            const double r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
            luminances.push_back((0.299 * r + 0.587 * g + 0.114 * b) / 255.0);
        }
    }
    // Happens when the icon covers the whole clipped area.
    if (luminances.empty())
        return std::nullopt;
    // The median: other icons on the panel do not sway it.
    auto middle = luminances.begin() + qsizetype(luminances.size() / 2);
    // Only the middle element has to land in its sorted place, so a full sort is not needed. For
    // an even count this is the upper of the two middle values: index 2 of 4.
    std::nth_element(luminances.begin(), middle, luminances.end());
    return *middle;
}

// Watches only, and returns false on every path so that Qt still handles the event itself.
bool X11TrayAppearance::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client, as the MANAGER message is: 161 becomes 33,
    // XCB_CLIENT_MESSAGE.
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        const bool colors = e->window == m_watched && e->atom == X11Connection::atom("_NET_SYSTEM_TRAY_COLORS");
        const bool background = e->window == X11Connection::rootWindow() &&
                                (e->atom == X11Connection::atom("_XROOTPMAP_ID") ||
                                 e->atom == X11Connection::atom("ESETROOT_PMAP_ID"));
        if (colors || background)
            m_settle.start();
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        // A (new) tray manager announces itself.
        const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // The second data word names the selection taken over, so managers of other selections or
        // other screens are ignored.
        if (e->type == X11Connection::atom("MANAGER") && e->data.data32[1] == m_selection)
            m_settle.start();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        // Once the manager is gone, the timeout looks for a successor and stops watching the dead
        // window.
        if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_watched)
            m_settle.start();
        break;
    case XCB_REPARENT_NOTIFY:
        // Docking and undocking change the icon's parent, and with it whether iconColor() has a
        // panel to judge.
        if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == iconWindow())
            m_settle.start();
        break;
    case XCB_CONFIGURE_NOTIFY:
        // A moved or resized icon may have a different part of the panel around it.
        if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == iconWindow())
            m_settle.start();
        break;
    case XCB_MAP_NOTIFY:
        // iconColor() gives nothing until the icon is viewable, so mapping can be what first makes
        // an answer possible.
        if (reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == iconWindow())
            m_settle.start();
        break;
    default:
        break;
    }
    return false;
}
