// The real application on two monitors of different sizes (RandR monitors
// set on the one X screen): window capture over either part of a window that
// spans both, at 1x and 2x, windows opening on the monitor of the pointer,
// or the nearest one when the pointer is on none, and the tray's menus within
// the monitor of the tray.
#include "App/HistoryMenuItemView.h"
#include "Platform/Shortcut.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/FlatPng.h"
#include "support/QtPrinting.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

xcb_connection_t* conn() {
    return X11Connection::connection();
}


// A wide monitor on the left, the whole height, and a smaller one on its
// right with a strip below it that no monitor shows (other sizes on request).
class TwoMonitors {
public:
    static constexpr QRect left{0, 0, 1200, 1080};
    static constexpr QRect right{1200, 0, 720, 600};

    explicit TwoMonitors(QRect leftMonitor = left, QRect rightMonitor = right) {
        const auto monitorGeometry = [](QRect r) {
            return QString("%1/300x%2/300+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        ok = AppHarness::xrandr({"--setmonitor", "FIT-L", monitorGeometry(leftMonitor), "screen"}) &&
             AppHarness::xrandr({"--setmonitor", "FIT-R", monitorGeometry(rightMonitor), "none"}) &&
             AppHarness::waitFor([] { return QGuiApplication::screens().size() == 2; });
    }
    ~TwoMonitors() {
        AppHarness::xrandr({"--delmonitor", "FIT-L"});
        AppHarness::xrandr({"--delmonitor", "FIT-R"});
        AppHarness::waitFor([] { return QGuiApplication::screens().size() == 1; });
    }
    bool ok = false;
};

QString nameOf(quint32 window) {
    xcb_atom_t name = X11Connection::atom("_NET_WM_NAME");
    auto r =
        X11Util::get(xcb_get_property_reply, conn(),
                     xcb_get_property(conn(), 0, window, name, X11Connection::atom("UTF8_STRING"), 0, 256));
    if (!r || r->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
}

// The frame (root coordinates) of the application's visible window titled
// `title`, once the window manager has placed it and it stayed a moment.
std::optional<QRect> windowFrame(const AppHarness& app, const QString& title) {
    std::optional<QRect> frame, last;
    AppHarness::waitFor([&] {
        const QStringList args{"search", "--onlyvisible",  "--pid", QString::number(app.pid()),
                               "--name", "^" + title + "$"};
        std::optional<QRect> now;
        for (const QByteArray& line : AppHarness::output("xdotool", args).split('\n')) {
            const quint32 id = line.trimmed().toUInt();
            X11Util::Geometry g;
            const xcb_window_t top = id ? X11Util::topLevel(conn(), id) : xcb_window_t(XCB_WINDOW_NONE);
            if (id && nameOf(id) == title && top != XCB_WINDOW_NONE && X11Util::geometry(conn(), top, &g))
                now = g.rect;
        }
        const bool settled = now && now == last;
        last = now;
        if (settled)
            frame = now;
        QTest::qWait(150);
        return settled;
    });
    return frame;
}

const Shortcut anyWindowKey = *Shortcut::fromQt(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
const Shortcut historyKey = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);

} // namespace

TEST(MonitorsAppX11Test, AWindowAcrossBothMonitorsIsPickedOverEitherPart) {
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ok);
    // Its centre on the left monitor, a good part on the right one.
    const QRect target(700, 200, 800, 300);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        DropTarget window(target);
        ASSERT_TRUE(window.waitFor("ready", 20000));
        QProcessEnvironment env;
        env.insert("QT_SCALE_FACTOR", QString::number(scale));
        AppHarness app(AppHarness::Options{{}, {}, env, {}});
        app.configure(
            [](AppSettings& s) {
                s.rules.storage.insert("afterWindowCapture", {"copyImage"});
                s.windowBackground = WindowBackground::noShadow;
            },
            {{"captureAnyWindow", anyWindowKey}});
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
        int captures = 0;
        for (const QPoint over : {QPoint(1400, 350), QPoint(800, 350)}) {
            SCOPED_TRACE(over.x());
            ASSERT_TRUE(
                AppHarness::xdotool({"mousemove", QString::number(over.x()), QString::number(over.y())}));
            ASSERT_TRUE(AppHarness::key("ctrl+shift+w"));
            ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
            // A small move shows the pick; the click takes it.
            ASSERT_TRUE(
                AppHarness::xdotool({"mousemove", QString::number(over.x() + 4), QString::number(over.y())}));
            QTest::qWait(200);
            ASSERT_TRUE(AppHarness::xdotool({"click", "1"}));
            const bool taken =
                AppHarness::waitFor([&] { return app.historyFolders().size() == captures + 1; }, 8000);
            EXPECT_TRUE(taken) << "the click over the window took nothing";
            if (!taken) {
                AppHarness::key("Escape");
                ASSERT_TRUE(app.waitForNoOverlay());
                continue;
            }
            ++captures;
            ASSERT_TRUE(app.waitForNoOverlay());
            const std::optional<QImage> image = AppHarness::clipboardImage();
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size(), target.size());
        }
        ASSERT_TRUE(app.terminate());
    }
}

TEST(MonitorsAppX11Test, WindowsOpenOnTheMonitorOfThePointerOrTheNearest) {
    TwoMonitors monitors;
    ASSERT_TRUE(monitors.ok);
    AppHarness app;
    app.configure([](AppSettings&) {}, {{"showHistory", historyKey}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // Settings (a second launch with an empty history shows it) with the
    // pointer on the smaller monitor, which is not the primary one.
    ASSERT_TRUE(AppHarness::xdotool({"mousemove", "1500", "300"}));
    ASSERT_EQ(app.launchAgain(), 0);
    const std::optional<QRect> settings = windowFrame(app, "General");
    ASSERT_TRUE(settings) << app.log().toStdString();
    EXPECT_TRUE(TwoMonitors::right.contains(settings->center())) << ::testing::PrintToString(*settings);

    // History with the pointer in the strip below the smaller monitor: on
    // that monitor, the nearest (the wide one is 500 pixels away).
    ASSERT_TRUE(AppHarness::xdotool({"mousemove", "1700", "700"}));
    ASSERT_TRUE(AppHarness::key("ctrl+shift+h"));
    const std::optional<QRect> history = windowFrame(app, "History");
    ASSERT_TRUE(history) << app.log().toStdString();
    EXPECT_TRUE(TwoMonitors::right.contains(history->center())) << ::testing::PrintToString(*history);
}

TEST(MonitorsAppX11Test, TheTrayMenusScrollInOneColumnWithinTheTrayMonitor) {
    // The tray sits at the top right of the screen, on the right monitor,
    // whose height is too small for the ten entries the History submenu lists
    // (52 pixels a row at 1x) and, in the last case, for the menu itself; at
    // 2x the monitor is wide enough to show a second column whole, were there
    // one.
    struct Case {
        int scale;
        QRect left, right;
    };
    const Case cases[] = {
        {1, TwoMonitors::left, {1200, 0, 720, 480}},
        {2, {0, 0, 520, 1080}, {520, 0, 1400, 600}},
        {2, {0, 0, 520, 1080}, {520, 0, 1400, 480}},
    };
    const QColor shade(0, 160, 120);
    std::optional<int> menuWidthAt1x;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.scale) + "x, tray monitor " +
                     ::testing::PrintToString(c.right));
        TwoMonitors monitors(c.left, c.right);
        ASSERT_TRUE(monitors.ok);
        QProcessEnvironment env;
        env.insert("QT_SCALE_FACTOR", QString::number(c.scale));
        AppHarness app(AppHarness::Options{{}, {}, env, {}});
        for (int i = 0; i < 10; ++i) {
            const QString id = QString("5D1C0B7E-2F43-4C52-8E0A-9B6A3F1D2C%1").arg(i, 2, 10, QChar('0'));
            const QString folder = app.historyDirectory() + "/" + id;
            ASSERT_TRUE(AppHarness::writeFile(folder + "/entry.json",
                                              QString(R"({"id":"%1","date":%2,"scale":1,"annotations":[]})")
                                                  .arg(id)
                                                  .arg(787000000 + 60 * i)
                                                  .toUtf8()));
            ASSERT_TRUE(
                AppHarness::writeFile(folder + "/image.png", flatPng(160, 100, shade.rgb(), shade.rgb())));
        }
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
        const std::optional<QRect> icon = app.trayIconGeometry();
        ASSERT_TRUE(icon && c.right.contains(*icon)) << ::testing::PrintToString(icon);

        // A click just after the icon appeared can go unanswered.
        ASSERT_TRUE(AppHarness::waitFor([&] {
            return app.clickTrayIcon() &&
                   AppHarness::waitFor([&] { return !app.menuGeometries().isEmpty(); }, 5000);
        }));
        const QRect menu = app.menuGeometries().value(0);
        // One column: twice as wide at 2x as at 1x, not four times.
        if (c.scale == 1)
            menuWidthAt1x = menu.width();
        ASSERT_TRUE(menuWidthAt1x);
        EXPECT_LT(menu.width(), *menuWidthAt1x * c.scale * 3 / 2) << ::testing::PrintToString(menu);
        EXPECT_TRUE(c.right.contains(menu)) << ::testing::PrintToString(menu);
        // "Show Corvilant", the four captures and "More" come before "History".
        ASSERT_TRUE(app.pressInMenu("Down"));
        ASSERT_TRUE(AppHarness::xdotool({"key", "Down", "Down", "Down", "Down", "Down", "Down", "Right"}));
        // The submenu, once it is up and has stayed a moment.
        std::optional<QRect> submenu, last;
        ASSERT_TRUE(AppHarness::waitFor([&] {
            QTest::qWait(150);
            const QList<QRect> menus = app.menuGeometries();
            const std::optional<QRect> now =
                menus.size() == 2 ? std::optional<QRect>(menus[0] == menu ? menus[1] : menus[0])
                                  : std::nullopt;
            if (now && now == last)
                submenu = now;
            last = now;
            return submenu.has_value();
        })) << ::testing::PrintToString(app.menuGeometries());

        // It is History's: the captures' thumbnails show in it (drawn a
        // moment after the rows, when not drawn before).
        int thumbnailPixels = 0;
        EXPECT_TRUE(AppHarness::waitFor([&] {
            const QImage shown = AppHarness::grabScreen(*submenu);
            thumbnailPixels = 0;
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x)
                    thumbnailPixels += shown.pixel(x, y) == shade.rgb();
            }
            return thumbnailPixels > 1000 * c.scale * c.scale;
        })) << thumbnailPixels;
        // One column of rows, not two side by side; the whole of it on the
        // tray's monitor.
        EXPECT_LT(submenu->width(), HistoryMenuItemView::rowWidth * c.scale * 3 / 2)
            << ::testing::PrintToString(*submenu);
        EXPECT_TRUE(c.right.contains(*submenu)) << ::testing::PrintToString(*submenu);

        ASSERT_TRUE(app.terminate());
    }
}
