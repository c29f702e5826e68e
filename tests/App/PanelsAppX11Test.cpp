// Confirmations, thumbnails, pins and the history window of the real
// application, driven from outside as a user would.
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QGuiApplication>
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

// Settings and hotkeys written before the application starts.
void configure(AppHarness& app, const std::function<void(AppSettings&)>& change,
               const QList<QPair<QString, Shortcut>>& hotkeys = {}) {
    SettingsFileStore store(app.configFile());
    SettingsStore settings(store);
    AppSettings record = settings.settings();
    change(record);
    settings.setSettings(record);
    for (const auto& [name, shortcut] : hotkeys)
        store.setValue(QStringLiteral("Hotkeys/") + name, shortcut.toStoredText());
    store.sync();
}

bool captureArea(AppHarness& app, const QRect& area) {
    return AppHarness::key(QStringLiteral("ctrl+shift+2")) && app.waitForOverlay() &&
           AppHarness::drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height())) &&
           app.waitForNoOverlay();
}

QRect workArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(PanelsAppX11, AThumbnailFloatsAtTheWorkAreaCornerUntilItExpires) {
    AppHarness app;
    configure(app, [](AppSettings& s) {
        s.rules.storage.insert(QStringLiteral("afterAreaCapture"), {QStringLiteral("showThumbnail")});
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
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
    configure(app, [](AppSettings& s) {
        s.rules.storage.insert(QStringLiteral("afterAreaCapture"), {QStringLiteral("pin")});
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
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
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                 QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    ASSERT_TRUE(AppHarness::waitFor([&] { return daemon.canReadLine(); }));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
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
    QWidget shown(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    shown.setAutoFillBackground(true);
    QPalette palette = shown.palette();
    palette.setBrush(QPalette::Window, QBrush(qr));
    shown.setPalette(palette);
    shown.setFixedSize(qr.size());
    shown.move(200, 200);
    shown.show();
    ASSERT_TRUE(AppHarness::waitFor([&] { return AppHarness::grabScreen(QRect(QPoint(200, 200), qr.size())) ==
                                                 qr.convertToFormat(QImage::Format_ARGB32); }));

    AppHarness::Options options;
    options.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    AppHarness app(options);
    configure(app, [](AppSettings& s) { s.confirmationStyle = ConfirmationStyle::notification; });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+alt+super+o")));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(QPoint(190, 190), QPoint(210 + qr.width(), 210 + qr.height())));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !server.bodies.isEmpty(); }, 30000)) << app.log().toStdString();
    EXPECT_EQ(server.bodies.front(), QStringLiteral("&lt;b&gt;bold&lt;/b&gt; &amp; more"));

    ASSERT_TRUE(app.terminate());
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-server"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

TEST(PanelsAppX11, TheHistoryWindowIsOneWindowThatKeepsItsPlaceAcrossARestart) {
    AppHarness app;
    const Shortcut showHistory = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    configure(app, [](AppSettings&) {}, {{QStringLiteral("showHistory"), showHistory}});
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

    // A second request brings the same window forward.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    QTest::qWait(500);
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
