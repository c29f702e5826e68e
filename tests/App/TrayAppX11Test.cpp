// The tray icon, its menu and the history window of the real application,
// driven from outside as a user would.
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Util.h"
#include "Support/RelativeDate.h"
#include "support/AccessibleTexts.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {


QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

double luminance(QColor c) {
    return (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 255.0;
}

// The docked icon as it is on the screen: the panel's colour (the commonest
// pixel) and the icon's ink (the pixel farthest from it in lightness).
struct IconLook {
    QColor panel;
    QColor ink;
    double contrast() const { return std::abs(luminance(ink) - luminance(panel)); }
};

std::optional<IconLook> iconLook(const AppHarness& app) {
    const std::optional<QRect> icon = app.trayIconGeometry();
    if (!icon)
        return std::nullopt;
    const QImage image = AppHarness::grabScreen(*icon);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    QRgb commonest = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(commonest))
            commonest = it.key();
    IconLook look{QColor(commonest), QColor(commonest)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double distance = std::abs(luminance(QColor(it.key())) - luminance(look.panel));
        if (distance > std::abs(luminance(look.ink) - luminance(look.panel)))
            look.ink = QColor(it.key());
    }
    return look;
}

std::string describe(const std::optional<IconLook>& look) {
    if (!look)
        return "no icon";
    return "panel " + look->panel.name().toStdString() + ", ink " + look->ink.name().toStdString();
}

xcb_window_t trayManager() {
    xcb_connection_t* c = X11Connection::connection();
    auto owner = X11Util::get(xcb_get_selection_owner_reply, c,
                              xcb_get_selection_owner(c, X11Connection::atom("_NET_SYSTEM_TRAY_S0")));
    return owner ? owner->owner : xcb_window_t(XCB_WINDOW_NONE);
}

bool xprop(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xprop"), arguments) == 0;
}

} // namespace

// The tray publishes the colour it wants icons in: the icon takes it, and
// goes back to reading against the panel once the tray withdraws it.
TEST(TrayAppX11, TheIconTakesTheColourTheTrayPublishes) {
    const xcb_window_t manager = trayManager();
    ASSERT_NE(manager, XCB_WINDOW_NONE);
    const QString id = QString::number(manager);
    const auto withdraw = [&] { xprop({"-id", id, "-remove", "_NET_SYSTEM_TRAY_COLORS"}); };
    withdraw();
    struct Withdraw {
        std::function<void()> f;
        ~Withdraw() { f(); }
    } guard{withdraw};

    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::waitFor([&] {
        const auto look = iconLook(app);
        return look && look->contrast() > 0.5;
    })) << describe(iconLook(app));

    // Foreground blue; error, warning and success after it.
    ASSERT_TRUE(xprop({"-id", id, "-f", "_NET_SYSTEM_TRAY_COLORS", "32c", "-set", "_NET_SYSTEM_TRAY_COLORS",
                       "0,0,65535,65535,0,0,65535,65535,0,0,65535,0"}));
    EXPECT_TRUE(AppHarness::waitFor([&] {
        const auto look = iconLook(app);
        return look && look->ink.blue() > 200 && look->ink.red() < 60 && look->ink.green() < 60;
    })) << describe(iconLook(app));

    withdraw();
    EXPECT_TRUE(AppHarness::waitFor([&] {
        const auto look = iconLook(app);
        return look && look->contrast() > 0.5 && look->ink.blue() < 100;
    })) << describe(iconLook(app));
}

// On a black panel the icon is light. The session's tray is light, so this
// runs again inside a session of its own whose tray is black.
TEST(TrayAppX11, TheIconReadsOnADarkPanel) {
    if (qEnvironmentVariableIsEmpty("CORVILANT_DARK_TRAY_SESSION")) {
        QProcess session;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVILANT_DARK_TRAY_SESSION"), QStringLiteral("1"));
        session.setProcessEnvironment(env);
        session.setProcessChannelMode(QProcess::MergedChannels);
        session.start(QStringLiteral(TEST_SOURCE_DIR "/../scripts/with-x11"),
                      {"--tray-args", "--transparent true --tint 0x000000 --alpha 0", "--",
                       QCoreApplication::applicationFilePath(), "--gtest_filter=TrayAppX11.TheIconReadsOnADarkPanel"});
        ASSERT_TRUE(session.waitForFinished(240000));
        EXPECT_EQ(session.exitCode(), 0) << session.readAll().toStdString();
        return;
    }
    AppHarness app;
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    EXPECT_TRUE(AppHarness::waitFor([&] {
        const auto look = iconLook(app);
        return look && luminance(look->panel) < 0.2 && look->contrast() > 0.5;
    })) << describe(iconLook(app));
}

TEST(TrayAppX11, EntriesWithAbsurdDatesOpenInTheMenuAndTheHistoryWindowAtOnce) {
    AppHarness app(AppHarness::Options{{}, {}, accessibleEnvironment(), {}});
    {
        SettingsFileStore store(app.configFile());
        const Shortcut showHistory = *Shortcut::fromQt(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        store.setValue(QStringLiteral("Hotkeys/showHistory"), showHistory.toStoredText());
        store.sync();
    }
    // Some 285,000 years before and after the reference date of the record.
    struct Entry {
        const char* id;
        const char* date;
        QByteArray image;
    };
    const Entry entries[] = {
        {"5D1C0B7E-2F43-4C52-8E0A-9B6A3F1D2C01", "-9e12", pngOf({40, 30}, Qt::red)},
        {"5D1C0B7E-2F43-4C52-8E0A-9B6A3F1D2C02", "9e12", pngOf({30, 40}, Qt::blue)},
    };
    for (const Entry& e : entries) {
        const QString folder = app.historyDirectory() + "/" + e.id;
        ASSERT_TRUE(AppHarness::writeFile(folder + "/entry.json", QStringLiteral(R"({"id":"%1","date":%2,"scale":1,"annotations":[]})")
                                                          .arg(e.id, e.date)
                                                          .toUtf8()));
        ASSERT_TRUE(AppHarness::writeFile(folder + "/image.png", e.image));
    }
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // A click just after a menu closed can go unanswered: click again, within
    // one overall wait.
    const auto openMenu = [&] {
        return AppHarness::waitFor([&] {
            if (!app.clickTrayIcon())
                return false;
            return AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }, 5000);
        });
    };
    // The menu lists both entries; it opens, and opens again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(openMenu()) << "round " << round;
        ASSERT_TRUE(app.pressInMenu(QStringLiteral("Escape")));
        ASSERT_TRUE(AppHarness::waitFor([&] { return !app.menuGeometry().has_value(); }));
    }
    // The history window shows a tile for each.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+h")));
    EXPECT_TRUE(AppHarness::waitFor(
        [&] {
            return app.visibleWindow([](QRect r) { return r.width() >= 520; }, QStringLiteral("^History$")).has_value();
        }))
        << app.log().toStdString();
    // Their dates are shown brought into 1970...9999, not hundreds of
    // millennia away.
    const QDateTime now = QDateTime::currentDateTime();
    const QString earliest =
        RelativeDate::format(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC).toLocalTime(), now);
    const QString latest = RelativeDate::format(
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toLocalTime(), now);
    QStringList shown;
    EXPECT_TRUE(AppHarness::waitFor([&] {
        shown = accessibleTexts(app.pid());
        return shown.contains(earliest) && shown.contains(latest);
    })) << "expected "
        << earliest.toStdString() << " and " << latest.toStdString() << " among "
        << shown.join(" | ").toStdString();
    // And the menu still opens while the window is there.
    EXPECT_TRUE(openMenu());

    ASSERT_TRUE(app.terminate());
    for (const Entry& e : entries)
        EXPECT_EQ(AppHarness::readFile(app.historyDirectory() + "/" + e.id + "/image.png"), e.image) << e.id;
}
