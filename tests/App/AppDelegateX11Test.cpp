// The reopen decision, with the real tray of the X session.
#include "App/AppDelegate.h"

#include "History/HistoryStore.h"
#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "support/FakeDesktop.h"
#include "support/QtPrinting.h"

#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Launches an AppDelegate on a temporary history folder, an in-memory store and fake permissions
// and shortcuts, then checks how it answers a reopen request and what it counts as a visible
// window. Each test builds its own launched delegate and reaches history, settings and status item
// through the controller. The delegate is declared last so that it is destroyed first, while the
// store and permissions it was given by pointer still exist.
struct Reopen {
    QTemporaryDir dir;
    MemoryKeyValueStore defaults;
    fake::Permissions platform;
    std::unique_ptr<AppDelegate> delegate;

    Reopen() {
        AppController::Environment env;
        env.defaults = &defaults;
        env.permissions = &platform;
        env.historyDirectory = dir.filePath("History");
        env.makeShortcuts = [](KeyValueStore& store) { return std::make_unique<FakeGlobalShortcuts>(store); };
        env.beep = [] {};
        delegate = std::make_unique<AppDelegate>(std::move(env));
        delegate->applicationDidFinishLaunching();
    }
    AppController& controller() { return *delegate->controller(); }
};

} // namespace

TEST(AppDelegateX11, ReopenFollowsTheIconSettingAndTheVisibleWindows) {
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    struct Case {
        bool hideIcon;
        bool visibleWindows;
        bool opensNewest; // showApp reopens the newest capture; settings does not
    };
    // Just the first row, icon shown and no visible window, expects one entryOpened; hiding the
    // icon or having a window brings the count to 0.
    const Case cases[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        // A fresh folder per case leaves the image added below as the only entry.
        Reopen r;
        ASSERT_TRUE(r.delegate->controller());
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QUuid id = r.controller().history().add({image, 1}, QDateTime::currentDateTime());
        AppSettings s = r.controller().settings().settings();
        s.hideMenuBarIcon = c.hideIcon;
        r.controller().settings().setSettings(s);
        // Attached after the entry and setting are in place, so it counts signals from the reopen
        // alone.
        QSignalSpy opened(&r.controller(), &AppController::entryOpened);
        EXPECT_TRUE(r.delegate->applicationShouldHandleReopen(c.visibleWindows));
        EXPECT_EQ(opened.size(), c.opensNewest ? 1 : 0) << c.hideIcon << c.visibleWindows;
        // A failed EXPECT_EQ does not stop the test, so the empty check guards opened[0].
        if (c.opensNewest && !opened.isEmpty()) {
            EXPECT_EQ(opened[0][0].toUuid(), id);
        }
    }
    EXPECT_FALSE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

TEST(AppDelegateX11, TheTrayIconAndMenuBelongToNoOrdinaryWindow) {
    Reopen r;
    ASSERT_TRUE(r.controller().statusItem());
    // Checked with the status item already present, so a true here would mean that the tray's own
    // windows were counted.
    EXPECT_FALSE(AppDelegate::hasVisibleWindows());
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(AppDelegate::hasVisibleWindows());
}
