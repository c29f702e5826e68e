/*
 * Runs WindowList::onScreen() against a real X server. One window belongs to this process and four
 * to ForeignWindows, whose second connection and process id make them look like another
 * application's. Two of the four are restacked, and the list is polled until it holds exactly
 * those two, topmost first; the remaining windows must stay out.
 */
#include "Capture/WindowList.h"
#include "Platform/X11Connection.h"

#include "Capture/X11TestSupport.h"
#include "support/QtPrinting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace x11test;

namespace {

// Windows of "another application": a connection of their own and a foreign
// _NET_WM_PID.
class ForeignWindows {
public:
    // Must differ from the test's own process id, or these windows would be dropped as ours.
    static constexpr qint32 pid = 999999;
    ForeignWindows() : c_(xcb_connect(nullptr, nullptr)) {}
    ~ForeignWindows() { xcb_disconnect(c_); }

    // Returns once the requests are sent, not when the window is visible, so callers have to poll.
    // Without an opacity the property is not set at all, which is different from passing 0.
    xcb_window_t create(int w, int h, std::optional<uint32_t> opacity = std::nullopt) {
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const xcb_window_t id = xcb_generate_id(c_);
        const uint32_t values[] = {s->white_pixel};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, s->root, 100, 100, uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual, XCB_CW_BACK_PIXEL, values);
        const uint32_t p = pid;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &p);
        if (opacity)
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_WINDOW_OPACITY"),
                                XCB_ATOM_CARDINAL, 32, 1, &*opacity);
        xcb_map_window(c_, id);
        // xcb buffers requests; unflushed, the window might never appear while the test waits.
        xcb_flush(c_);
        return id;
    }
    void raise(xcb_window_t id) {
        // With no sibling named, this mode asks for the top of the whole stack.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c_, id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const char* name) {
        // The 0 makes the server create the atom if it is missing. The reply is allocated by xcb
        // and must be freed here; a failed request gives null and ends as XCB_ATOM_NONE.
        auto* r = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    xcb_connection_t* c_;
};

QList<quint32> ids(const QList<WindowInfo>& list) {
    QList<quint32> out;
    for (const WindowInfo& w : list)
        out.append(w.id);
    return out;
}

} // namespace

TEST(WindowListX11, ForeignVisibleWindowsFrontMostFirst) {
    ASSERT_TRUE(X11Connection::available());
    PatternWindow own(pattern(QSize(200, 200), 1), Qt::Window);
    own.show();
    // Our window has to be on screen first, otherwise its absence from the list would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));

    ForeignWindows foreign;
    const xcb_window_t back = foreign.create(220, 160);
    // 30 wide is below the smallest accepted side of 40.
    const xcb_window_t tiny = foreign.create(30, 200);
    const xcb_window_t clear = foreign.create(200, 150, 0u);
    const xcb_window_t front = foreign.create(180, 120);

    // Raising one and then the other must turn the order round each time.
    QList<WindowInfo> list;
    for (const auto& [top, bottom] : {std::pair{front, back}, std::pair{back, front}}) {
        foreign.raise(top);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Stored outside the lambda, so the checks after the loop see the last list
                // polled.
                list = WindowList::onScreen();
                return ids(list) == QList<quint32>{top, bottom};
            },
            3000))
            << ids(list).size();
    }
    for (const WindowInfo& w : list) {
        EXPECT_EQ(w.ownerPID, ForeignWindows::pid);
        // The frame includes the window manager's decorations.
        EXPECT_GE(w.frame.width(), w.id == front ? 180 : 220);
        EXPECT_GE(w.frame.height(), w.id == front ? 120 : 160);
        // Allows 20 pixels of side borders: 180 to 200 for one window, 220 to 240 for the other.
        // The ranges do not overlap, so swapped frames would fail. Height has no upper limit, as a
        // title bar may add more.
        EXPECT_LE(w.frame.width(), w.id == front ? 200 : 240);
    }
    // If the polling above timed out, these tell which unwanted window was listed.
    EXPECT_FALSE(ids(list).contains(quint32(own.winId())));
    EXPECT_FALSE(ids(list).contains(tiny));
    EXPECT_FALSE(ids(list).contains(clear));
}
