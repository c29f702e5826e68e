// Confirmations, thumbnails, pins and the history window of the real
// application, driven from outside as a user would.
#include "Platform/Compositing.h"
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/PrivateBus.h"
#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

xcb_connection_t* conn() {
    return X11Connection::connection();
}

struct Window {
    xcb_window_t id = 0;
    QRect rect; // root coordinates
    bool overrideRedirect = false;
    QString name;
};

QString nameOf(xcb_window_t w) {
    auto r = X11Util::get(xcb_get_property_reply, conn(),
                          xcb_get_property(conn(), 0, w, X11Connection::atom("_NET_WM_NAME"),
                                           X11Connection::atom("UTF8_STRING"), 0, 256));
    if (!r || r->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(r.get())),
                             xcb_get_property_value_length(r.get()));
}

// Every mapped window of the process, at any depth of the tree.
QList<Window> mappedWindowsOf(qint64 pid) {
    QList<Window> found;
    const xcb_window_t root = X11Connection::rootWindow();
    QList<xcb_window_t> pending{root};
    while (!pending.isEmpty()) {
        const xcb_window_t w = pending.takeFirst();
        if (auto tree = X11Util::get(xcb_query_tree_reply, conn(), xcb_query_tree(conn(), w))) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                pending.append(children[i]);
        }
        if (w == root)
            continue;
        const auto pids = X11Util::cardinals(conn(), w, X11Connection::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
        if (pids.isEmpty() || qint64(pids.front()) != pid || !X11Util::isViewable(conn(), w))
            continue;
        Window window;
        window.id = w;
        auto attributes = X11Util::get(xcb_get_window_attributes_reply, conn(), xcb_get_window_attributes(conn(), w));
        window.overrideRedirect = attributes && attributes->override_redirect;
        auto geometry = X11Util::get(xcb_get_geometry_reply, conn(), xcb_get_geometry(conn(), w));
        auto origin = X11Util::get(xcb_translate_coordinates_reply, conn(), xcb_translate_coordinates(conn(), w, root, 0, 0));
        if (geometry && origin)
            window.rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        window.name = nameOf(w);
        found.append(window);
    }
    return found;
}

QList<Window> named(const QList<Window>& windows, const QString& name) {
    QList<Window> out;
    for (const Window& w : windows) {
        if (w.name == name)
            out.append(w);
    }
    return out;
}

bool captureArea(AppHarness& app, const QRect& area) {
    return AppHarness::key(QStringLiteral("ctrl+shift+2")) && app.waitForOverlay() &&
           AppHarness::drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height())) &&
           app.waitForNoOverlay();
}

QRect workArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Starts the app with `actions` run after each capture of `trigger`.
void startWithActions(AppHarness& app, const QString& trigger, const QStringList& actions) {
    app.configure([&](AppSettings& s) { s.rules.storage.insert(trigger, actions); });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
}

// The app's one pin, once it shows exactly one.
std::optional<Window> waitForOnePin(const AppHarness& app) {
    std::optional<Window> pin;
    AppHarness::waitFor([&] {
        const QList<Window> pins = named(mappedWindowsOf(app.pid()), QStringLiteral("Pin"));
        if (pins.size() == 1)
            pin = pins.front();
        return pin.has_value();
    });
    return pin;
}

TEST(PanelsAppX11, AThumbnailFloatsAtTheWorkAreaCornerUntilItExpires) {
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithActions(app, "afterAreaCapture", {"showThumbnail"}));
    ASSERT_TRUE(captureArea(app, QRect(300, 300, 200, 100)));

    // 200 × 100 at scale 1 fits 240 × 170 at twice its size: 340 × 170 is
    // too wide, so 240 × 120.
    const QRect area = workArea();
    const QRect expected(area.x() + area.width() - 20 - 240, area.y() + area.height() - 20 - 120, 240, 120);
    const auto thumbnails = [&] {
        QList<Window> out;
        for (const Window& w : mappedWindowsOf(app.pid())) {
            if (w.overrideRedirect && w.rect.size() == expected.size())
                out.append(w);
        }
        return out;
    };
    ASSERT_TRUE(AppHarness::waitFor([&] {
        const auto found = thumbnails();
        return found.size() == 1 && found.front().rect == expected;
    })) << app.log().toStdString();
    // Six seconds, the fade, and it is gone.
    EXPECT_TRUE(AppHarness::waitFor([&] { return thumbnails().isEmpty(); }, 30000));
}

TEST(PanelsAppX11, TwoPinnedCapturesCascadeAboveOtherWindows) {
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithActions(app, "afterAreaCapture", {"pin"}));
    ASSERT_TRUE(captureArea(app, QRect(300, 300, 160, 100)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return named(mappedWindowsOf(app.pid()), "Pin").size() == 1; }));
    // The same drag again: the pointer ends where it did the first time.
    ASSERT_TRUE(captureArea(app, QRect(300, 300, 160, 100)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return named(mappedWindowsOf(app.pid()), "Pin").size() == 2; }))
        << app.log().toStdString();

    QList<Window> pins = named(mappedWindowsOf(app.pid()), "Pin");
    std::sort(pins.begin(), pins.end(), [](const Window& a, const Window& b) { return a.rect.x() < b.rect.x(); });
    // The first centred on the pointer, the second 24 px further right and down.
    EXPECT_EQ(pins[0].rect.size(), QSize(160, 100));
    EXPECT_EQ(QRectF(pins[0].rect).center(), QPointF(460, 400));
    EXPECT_EQ(pins[1].rect.topLeft() - pins[0].rect.topLeft(), QPoint(24, 24));
    const xcb_atom_t above = X11Connection::atom("_NET_WM_STATE_ABOVE");
    for (const Window& pin : pins) {
        EXPECT_FALSE(pin.overrideRedirect);
        EXPECT_TRUE(X11Util::cardinals(conn(), pin.id, X11Connection::atom("_NET_WM_STATE"), XCB_ATOM_ATOM)
                        .contains(above));
    }
}

// Pins: what the mouse does with them, by size.
TEST(PanelsAppX11, PinsOpenAtTheirSizeMoveWhenThinAndResizeWithinTheWorkArea) {
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithActions(app, "afterAreaCapture", {"pin"}));
    QList<xcb_window_t> seen;
    // Captures `area` and returns the pin it makes, by its window.
    const auto pinOf = [&](const QRect& area) -> std::optional<Window> {
        if (!captureArea(app, area))
            return std::nullopt;
        std::optional<Window> pin;
        AppHarness::waitFor([&] {
            for (const Window& w : named(mappedWindowsOf(app.pid()), QStringLiteral("Pin"))) {
                if (!seen.contains(w.id))
                    pin = w;
            }
            return pin.has_value();
        });
        if (pin)
            seen.append(pin->id);
        return pin;
    };
    const auto rectOf = [&](xcb_window_t id) {
        for (const Window& w : mappedWindowsOf(app.pid())) {
            if (w.id == id)
                return w.rect;
        }
        return QRect();
    };

    // A capture smaller than the resize minimum opens at its own size,
    // centred on the pointer.
    const std::optional<Window> tiny = pinOf(QRect(100, 700, 12, 12));
    ASSERT_TRUE(tiny) << app.log().toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] { return rectOf(tiny->id) == QRect(106, 706, 12, 12); }))
        << rectOf(tiny->id).width() << "x" << rectOf(tiny->id).height();

    // A pin 12 px thick moves from its middle rather than resizing.
    const std::optional<Window> thin = pinOf(QRect(100, 800, 200, 12)); // around (300, 812) + 24
    ASSERT_TRUE(thin) << app.log().toStdString();
    const QRect thinAt(224, 830, 200, 12);
    ASSERT_TRUE(AppHarness::waitFor([&] { return rectOf(thin->id) == thinAt; })) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(thinAt.center(), thinAt.center() + QPoint(60, -90)));
    EXPECT_TRUE(AppHarness::waitFor([&] { return rectOf(thin->id) == thinAt.translated(60, -90); }))
        << rectOf(thin->id).x() << "," << rectOf(thin->id).y() << " " << rectOf(thin->id).width() << "x"
        << rectOf(thin->id).height();

    // Dragging the bottom edge of a large pin far down grows it in its
    // proportions, but not past the bottom of the work area.
    const std::optional<Window> large = pinOf(QRect(400, 200, 160, 100)); // around (560, 300) + 48
    ASSERT_TRUE(large) << app.log().toStdString();
    const QRect largeAt(528, 298, 160, 100);
    ASSERT_TRUE(AppHarness::waitFor([&] { return rectOf(large->id) == largeAt; })) << app.log().toStdString();
    const QRect area = workArea();
    const QPoint edge(largeAt.center().x(), largeAt.bottom() - 1);
    ASSERT_TRUE(AppHarness::drag(edge, QPoint(edge.x(), area.bottom() + 1)));
    EXPECT_TRUE(AppHarness::waitFor([&] { return rectOf(large->id).height() > 2 * largeAt.height(); }));
    QTest::qWait(300);
    const QRect grown = rectOf(large->id);
    EXPECT_TRUE(area.contains(grown)) << grown.x() << "," << grown.y() << " " << grown.width() << "x"
                                      << grown.height();
    EXPECT_NEAR(double(grown.width()) / grown.height(), 1.6, 0.01);
    EXPECT_EQ(grown.topLeft(), largeAt.topLeft());
}

// A plain window of another client under the panels that counts the clicks
// it gets.
class Backdrop : public QWidget {
public:
    explicit Backdrop(const QColor& color = Qt::white)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint) {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
        setAutoFillBackground(true);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        show();
    }
    QList<QPoint> presses; // global

protected:
    void mousePressEvent(QMouseEvent* event) override { presses.append(event->globalPosition().toPoint()); }
};

// picom on the test's display, for as long as it lives.
class Compositor {
public:
    Compositor() {
        m_process.start(QStringLiteral("picom"), {QStringLiteral("--config"), QStringLiteral("/dev/null"),
                                                  QStringLiteral("--backend"), QStringLiteral("xrender")});
        m_running = m_process.waitForStarted(10000) && AppHarness::waitFor([] { return Compositing::active(); });
    }
    ~Compositor() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
        AppHarness::waitFor([] { return !Compositing::active(); }, 5000);
    }
    bool running() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

bool whitish(QRgb pixel) {
    return qRed(pixel) > 245 && qGreen(pixel) > 245 && qBlue(pixel) > 245;
}

bool blackish(QRgb pixel) {
    return qRed(pixel) < 10 && qGreen(pixel) < 10 && qBlue(pixel) < 10;
}

// A white capture pinned and shown as a thumbnail over a white window keeps
// a visible edge: with a compositor a shadow in a margin that lets clicks
// through, without one a line along the cut edge, corners included. A black
// one over a black window, where no shadow shows, keeps a light line inside
// its edge either way.
TEST(PanelsAppX11, CapturesOverAWindowOfTheirColourKeepAVisibleEdge) {
    const struct {
        const char* name;
        QColor color;
        bool (*plain)(QRgb);
        bool composited;
    } cases[] = {
        {"white, without a compositor", Qt::white, whitish, false},
        {"white, with a compositor", Qt::white, whitish, true},
        {"black, without a compositor", Qt::black, blackish, false},
        {"black, with a compositor", Qt::black, blackish, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool composited = c.composited;
        const auto plain = c.plain;
        const bool white = c.color == Qt::white;
        Backdrop backdrop(c.color);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
        std::optional<Compositor> compositor;
        if (composited) {
            compositor.emplace();
            ASSERT_TRUE(compositor->running());
        }
        AppHarness app;
        ASSERT_NO_FATAL_FAILURE(startWithActions(app, "afterAreaCapture", {"pin", "showThumbnail"}));
        ASSERT_TRUE(captureArea(app, QRect(400, 300, 160, 100)));

        // The pin centred on the pointer; the thumbnail (1.5 times the
        // capture) at the corner of the work area.
        const QRect area = workArea();
        const struct {
            const char* name;
            QRect shape;
        } panels[] = {
            {"pin", QRect(480, 350, 160, 100)},
            {"thumbnail", QRect(area.right() + 1 - 20 - 240, area.bottom() + 1 - 20 - 150, 240, 150)},
        };
        // Both on screen and the thumbnail's entrance over.
        ASSERT_TRUE(AppHarness::waitFor([&] {
            int found = 0;
            for (const Window& w : mappedWindowsOf(app.pid()))
                found += w.rect.contains(panels[0].shape) || w.rect.contains(panels[1].shape);
            return found >= 2;
        })) << app.log().toStdString();
        QTest::qWait(800);
        // Away from the thumbnail, so its controls stay hidden.
        ASSERT_TRUE(AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("900"), QStringLiteral("200")}));
        QTest::qWait(300);

        for (const auto& panel : panels) {
            SCOPED_TRACE(panel.name);
            const QRect shape = panel.shape;
            const QImage screen = AppHarness::grabScreen(shape.adjusted(-8, -8, 8, 8));
            const auto at = [&](int x, int y) { return screen.pixel(x - shape.x() + 8, y - shape.y() + 8); };
            ASSERT_TRUE(plain(at(shape.center().x(), shape.center().y())));
            if (composited && white) {
                // Darker just below the panel than far from it.
                EXPECT_FALSE(whitish(at(shape.center().x(), shape.bottom() + 3)));
                EXPECT_FALSE(whitish(at(shape.right() + 2, shape.center().y())));
            } else if (!composited) {
                // Outside the panel the window below is untouched.
                EXPECT_TRUE(plain(at(shape.x() - 3, shape.center().y())));
                EXPECT_TRUE(plain(at(shape.center().x(), shape.bottom() + 4)));
            }
            // Every row meets a visible edge (a line or a shadow) near
            // either side, within the corner's reach, and so does every column.
            // On black the light line runs one pixel inside the outermost row
            // and column, which only the dark line or nothing at all edge.
            const int reach = 12;
            const int inset = white ? 0 : 1;
            int bare = 0;
            for (int y = shape.top() + inset; y <= shape.bottom() - inset; ++y) {
                bool left = false, right = false;
                for (int d = -3; d < reach; ++d) {
                    left |= !plain(at(shape.left() + d, y));
                    right |= !plain(at(shape.right() - d, y));
                }
                bare += !left + !right;
            }
            for (int x = shape.left() + inset; x <= shape.right() - inset; ++x) {
                bool top = false, bottom = false;
                for (int d = -3; d < reach; ++d) {
                    top |= !plain(at(x, shape.top() + d));
                    bottom |= !plain(at(x, shape.bottom() - d));
                }
                bare += !top + !bottom;
            }
            EXPECT_EQ(bare, 0);
            if (bare && qEnvironmentVariableIsSet("PANELS_DUMP"))
                screen.save(
                    QStringLiteral("/tmp/pl/dump-%1-%2-%3.png").arg(panel.name).arg(composited).arg(white));
        }

        if (composited && white) {
            // A click in the shadow next to a panel reaches the window below
            // (the thumbnail first, well before it expires).
            for (const auto& panel : {panels[1], panels[0]}) {
                SCOPED_TRACE(panel.name);
                const QPoint beside(panel.shape.right() + 8, panel.shape.center().y());
                backdrop.presses.clear();
                ASSERT_TRUE(AppHarness::xdotool({QStringLiteral("mousemove"), QString::number(beside.x()),
                                                 QString::number(beside.y()), QStringLiteral("click"),
                                                 QStringLiteral("1")}));
                EXPECT_TRUE(AppHarness::waitFor([&] { return backdrop.presses.contains(beside); }, 5000));
            }
        }
        ASSERT_TRUE(app.terminate());
    }
}

// Under a compositor a pin's clear margin lets clicks through to the window
// below, for every pin: the window manager must not keep the full rectangle
// for the frame it puts around one.
TEST(PanelsAppX11, ClicksInEveryPinsMarginReachTheWindowBelow) {
    Backdrop backdrop;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    Compositor compositor;
    ASSERT_TRUE(compositor.running());
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithActions(app, "afterScreenCapture", {"pin"}));
    const QPoint centre = workArea().center();
    int missed = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(testing::Message() << "pin " << i + 1);
        ASSERT_TRUE(AppHarness::xdotool(
            {QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y())}));
        ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
        const std::optional<Window> pin = waitForOnePin(app);
        ASSERT_TRUE(pin) << app.log().toStdString();
        // 8 px from the window's edge: in the 20 px margin, beside the picture.
        const QPoint beside(pin->rect.right() - 8, pin->rect.center().y());
        backdrop.presses.clear();
        ASSERT_TRUE(
            AppHarness::xdotool({QStringLiteral("mousemove"), QString::number(beside.x()),
                                 QString::number(beside.y()), QStringLiteral("click"), QStringLiteral("1")}));
        const bool reached = AppHarness::waitFor([&] { return backdrop.presses.contains(beside); }, 5000);
        EXPECT_TRUE(reached);
        missed += !reached;
        // Closed, so the next one opens in the same place.
        ASSERT_TRUE(
            AppHarness::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                 QString::number(pin->id), QStringLiteral("key"), QStringLiteral("Escape")}));
        ASSERT_TRUE(AppHarness::waitFor([&] {
            return named(mappedWindowsOf(app.pid()), QStringLiteral("Pin")).isEmpty();
        })) << app.log().toStdString();
    }
    EXPECT_EQ(missed, 0);
    ASSERT_TRUE(app.terminate());
}

// The application's popup menus on screen (not the tray icon's small window
// nor a selector).
QList<Window> menusOf(const AppHarness& app) {
    QList<Window> menus;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const Window& w : mappedWindowsOf(app.pid())) {
        if (w.overrideRedirect && screen.contains(w.rect) && w.rect != screen && w.rect.width() > 40 &&
            w.rect.height() > 40)
            menus.append(w);
    }
    return menus;
}

// What a menu shows once its painting has settled.
QImage settled(const QRect& menu) {
    QImage before = AppHarness::grabScreen(menu);
    AppHarness::waitFor(
        [&] {
            QTest::qWait(100);
            const QImage now = AppHarness::grabScreen(menu);
            return std::exchange(before, now) == now;
        },
        5000);
    return before;
}

// Presses a key in a menu until the menu shows it: a menu takes the keyboard
// only a moment after it appears.
bool pressIn(const QRect& menu, const QString& keys) {
    const QImage before = settled(menu);
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!AppHarness::key(keys))
            return false;
        if (AppHarness::waitFor([&] { return AppHarness::grabScreen(menu) != before; }, 1000))
            return true;
    }
    return false;
}

// The darkest grey inside a menu's frame.
int darkestGrey(const QRect& menu) {
    const QImage inside = settled(menu.adjusted(4, 4, -4, -4));
    int darkest = 255;
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x)
            darkest = std::min(darkest, qGray(inside.pixel(x, y)));
    return darkest;
}

// The pin's opacity items are offered only while a compositor runs, as the
// menu finds when it opens: first without one, then with one started while
// the pin is open.
TEST(PanelsAppX11, PinOpacityItemsAreOfferedOnlyWithACompositor) {
    ASSERT_FALSE(Compositing::active());
    AppHarness app;
    ASSERT_NO_FATAL_FAILURE(startWithActions(app, "afterAreaCapture", {"pin"}));
    ASSERT_TRUE(captureArea(app, QRect(300, 300, 160, 100)));
    const std::optional<Window> pin = waitForOnePin(app);
    ASSERT_TRUE(pin) << app.log().toStdString();

    // Opens the pin's menu and its Opacity submenu (Copy, Edit, Opacity);
    // the submenu's rectangle.
    const auto openOpacityMenu = [&]() -> std::optional<QRect> {
        const QPoint centre = pin->rect.center();
        if (!AppHarness::xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                                  QString::number(centre.y()), QStringLiteral("click"),
                                  QStringLiteral("3")}) ||
            !AppHarness::waitFor([&] { return menusOf(app).size() == 1; }))
            return std::nullopt;
        const QRect first = menusOf(app).front().rect;
        if (!pressIn(first, QStringLiteral("Down")) ||
            !AppHarness::xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
                                  QStringLiteral("Right")}) ||
            !AppHarness::waitFor([&] { return menusOf(app).size() == 2; }))
            return std::nullopt;
        for (const Window& menu : menusOf(app)) {
            if (menu.rect != first)
                return menu.rect;
        }
        return std::nullopt;
    };
    const auto closeMenus = [&] {
        return AppHarness::xdotool(
                   {QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("Escape")}) &&
               AppHarness::waitFor([&] { return menusOf(app).isEmpty(); });
    };
    const auto opacity = [&] {
        const QVector<uint32_t> value = X11Util::cardinals(
            conn(), pin->id, X11Connection::atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL);
        return value.isEmpty() ? 1.0 : value.front() / double(0xFFFFFFFFu);
    };

    // Greyed: not one pixel as dark as an item's text.
    std::optional<QRect> submenu = openOpacityMenu();
    ASSERT_TRUE(submenu) << app.log().toStdString();
    const int without = darkestGrey(*submenu);
    ASSERT_TRUE(closeMenus());

    Compositor compositor;
    ASSERT_TRUE(compositor.running());
    submenu = openOpacityMenu();
    ASSERT_TRUE(submenu) << app.log().toStdString();
    const int with = darkestGrey(*submenu);
    EXPECT_LT(with, 60);
    EXPECT_GT(without, with + 40) << "without a compositor " << without << ", with one " << with;
    // 100% is the current one; 75% below it.
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}));
    EXPECT_TRUE(AppHarness::waitFor([&] { return std::abs(opacity() - 0.75) < 0.01; })) << opacity();
    ASSERT_TRUE(app.terminate());
}

// A notification server of our own on a private bus given to the application.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList bodies;
    QStringList summaries;

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("body-markup")}; }
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap&, int) {
        summaries << summary;
        bodies << body;
        return uint(bodies.size());
    }
    QString GetServerInformation(QString&, QString&, QString&) { return QStringLiteral("fake"); }
};

TEST(PanelsAppX11, ANotificationCarriesTheEscapedPayloadOfAQRCode) {
    // The private bus.
    PrivateBus privateBus;
    ASSERT_TRUE(privateBus.start());
    const QString address = privateBus.address;
    FakeNotificationServer server;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-server"));
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    // A QR code of a payload with markup in it, on screen.
    const QString payload = QStringLiteral("<b>bold</b> & more");
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("qr.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("qrencode"),
                                {QStringLiteral("-s"), QStringLiteral("6"), QStringLiteral("-o"), png, payload}),
              0);
    QImage qr(png);
    ASSERT_FALSE(qr.isNull());
    const std::unique_ptr<QWidget> shown = AppHarness::showImage(qr, QPoint(200, 200));
    ASSERT_TRUE(shown);

    AppHarness::Options options;
    options.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    AppHarness app(options);
    app.configure([](AppSettings& s) { s.confirmationStyle = ConfirmationStyle::notification; });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+alt+super+o")));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(QPoint(190, 190), QPoint(210 + qr.width(), 210 + qr.height())));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !server.bodies.isEmpty(); }, 30000)) << app.log().toStdString();
    EXPECT_EQ(server.bodies.front(), QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; more"));

    ASSERT_TRUE(app.terminate());
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
}

TEST(PanelsAppX11, TheHistoryWindowIsOneWindowThatKeepsItsPlaceAcrossARestart) {
    AppHarness app;
    const Shortcut showHistory = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    app.configure([](AppSettings&) {}, {{QStringLiteral("showHistory"), showHistory}});
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    const auto historyWindows = [&] { return named(mappedWindowsOf(app.pid()), QStringLiteral("History")); };

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return historyWindows().size() == 1; })) << app.log().toStdString();
    const xcb_window_t id = historyWindows().front().id;
    ASSERT_TRUE(AppHarness::xdotool({QStringLiteral("windowmove"), QString::number(id), QStringLiteral("150"),
                                     QStringLiteral("130")}));
    ASSERT_TRUE(AppHarness::waitFor([&] {
        const auto w = historyWindows();
        return w.size() == 1 && w.front().rect.topLeft() != QPoint() && w.front().rect.x() < 400;
    }));
    const QRect moved = historyWindows().front().rect;

    // A second request brings the same window forward: seen once it is active
    // again after another window took the focus.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Another window"));
    other.resize(300, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(AppHarness::waitFor([&] { return AppHarness::activeWindow() == quint32(other.winId()); }));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return AppHarness::activeWindow() == quint32(id); }))
        << app.log().toStdString();
    ASSERT_EQ(historyWindows().size(), 1);
    EXPECT_EQ(historyWindows().front().id, id);

    ASSERT_TRUE(app.terminate());
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return historyWindows().size() == 1; })) << app.log().toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] { return historyWindows().front().rect == moved; }))
        << historyWindows().front().rect.x() << "," << historyWindows().front().rect.y() << " vs " << moved.x() << ","
        << moved.y();
}

} // namespace

#include "PanelsAppX11Test.moc"
