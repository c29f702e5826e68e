/*
 * Drives the tray menu controller in process, with fakes beneath it and callbacks that only record
 * what was asked for. A test sets the state those callbacks read, rebuilds the menu, then checks
 * the actions' titles, shortcuts and enabled states or triggers them and looks at the records.
 * State is read while the menu is built, so a change shows only after another build. Commands
 * arrive later through the event loop, whereas the onboarding, login and history callbacks have
 * run by the time trigger() returns. The last test leaves the menu aside and measures the icon's
 * pixels against several panel colours.
 */
#include "App/StatusItemController.h"

#include "App/HistoryMenuItemView.h"
#include "App/ScreenRecordingPermission.h"
#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"
#include "support/FakeDesktop.h"
#include "support/MenuTitles.h"
#include "support/QtPrinting.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// The text must match exactly, ellipsis character included, and submenus are not searched: for an
// entry under "More", find "More" first and search its menu().
QAction* find(const QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

class StatusItemControllerTest : public ::testing::Test {
protected:
    // The default shortcuts are declared before the controller is given the registry, so the first
    // build already has them to show.
    StatusItemControllerTest() : permission(platform), shortcuts(store) {
        HotkeyNames::declareAll(shortcuts);
        item = std::make_unique<StatusItemController>(
            permission, [this](AppCommand c) { performed.push_back(c); },
            [this](AppCommand c) { return !disabled.contains(c); }, [this] { ++onboarding; },
            [this] { ++toggles; });
        item->setShortcuts(&shortcuts);
        // Read through the callback rather than copied, so a test can flip the flag and build
        // again.
        item->launchAtLoginEnabled = [this] { return loginEnabled; };
    }
    // Stands in for the user opening the menu, which is when its contents are brought up to date.
    // Tests look their actions up again after each call instead of keeping old pointers.
    QMenu* build() {
        item->menuNeedsUpdate();
        return item->menu();
    }

    fake::Permissions platform;
    ScreenRecordingPermission permission;
    MemoryKeyValueStore store;
    FakeGlobalShortcuts shortcuts;
    std::vector<AppCommand> performed;
    QSet<AppCommand> disabled;
    int onboarding = 0;
    int toggles = 0;
    bool loginEnabled = false;
    // Declared last so that it is destroyed first, while the permission, the shortcuts and the
    // records its callbacks write to still exist. The same order matters above: platform comes
    // before permission and store before shortcuts, as each is passed to the next one's
    // constructor.
    std::unique_ptr<StatusItemController> item;
};

} // namespace

TEST_F(StatusItemControllerTest, TheMenuInOrder) {
    const QString ellipsis = QString::fromUtf8("\u2026");
    EXPECT_EQ(titles(build()),
              QStringList({"Show Corvilant", "-", "Capture Screen", "Capture Area", "Capture Scrolling",
                           "Recognize Text / QR", "More", "-", "History", "Previous Image", "Next Image", "-",
                           "Launch at Login", "Settings" + ellipsis, "-", "Quit Corvilant"}));
    QMenu* more = find(item->menu(), "More")->menu();
    ASSERT_TRUE(more);
    EXPECT_EQ(titles(more), QStringList({"Repeat Area", "Capture Active Window", "Capture Any Window",
                                         "Capture Area in 3 s", "Capture Scrolling Up", "-", "Open File" + ellipsis,
                                         "Open from Clipboard"}));

    // Without Screen Recording the warning leads, and it goes once granted.
    platform.screen = false;
    QStringList withWarning = titles(build());
    EXPECT_EQ(withWarning.mid(0, 3), QStringList({"Allow Screen Recording" + ellipsis, "-", "Show Corvilant"}));
    find(item->menu(), "Allow Screen Recording" + ellipsis)->trigger();
    EXPECT_EQ(onboarding, 1);
    platform.screen = true;
    EXPECT_EQ(titles(build()).first(), "Show Corvilant");
}

TEST_F(StatusItemControllerTest, ShortcutsEnabledStatesAndTheCheckMark) {
    disabled = {AppCommand::nextImage, AppCommand::openClipboard};
    loginEnabled = true;
    QMenu* menu = build();
    EXPECT_EQ(find(menu, "Capture Area")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    EXPECT_EQ(find(menu, "Capture Screen")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_1));
    EXPECT_TRUE(find(menu, "Capture Scrolling")->shortcut().isEmpty());
    EXPECT_EQ(find(menu, QString::fromUtf8("Settings\u2026"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(find(menu, "Quit Corvilant")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(find(menu, "Next Image")->isEnabled());
    EXPECT_TRUE(find(menu, "Previous Image")->isEnabled());
    EXPECT_FALSE(find(find(menu, "More")->menu(), "Open from Clipboard")->isEnabled());
    QAction* login = find(menu, "Launch at Login");
    EXPECT_TRUE(login->isChecked());
    login->trigger();
    EXPECT_EQ(toggles, 1);
    loginEnabled = false;
    // The mark follows what the callback reports, not the click: triggering the item only counted
    // a toggle.
    EXPECT_FALSE(find(build(), "Launch at Login")->isChecked());
    // A shortcut recorded later shows at the next opening.
    ASSERT_EQ(shortcuts.setShortcut("captureScrolling", Shortcut{20, CarbonModifier::command | CarbonModifier::shift}),
              GlobalShortcuts::Refusal::none);
    // Key code 20 with command and shift comes out as Ctrl+Shift+3: command maps to Qt's control
    // modifier.
    EXPECT_EQ(find(build(), "Capture Scrolling")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_3));
}

TEST_F(StatusItemControllerTest, ACommandRunsOnlyOnceTheMenuHasGone) {
    find(build(), "Capture Screen")->trigger();
    // Still empty straight after the trigger, as the command waits for the event loop, which first
    // runs inside qWaitFor below.
    EXPECT_TRUE(performed.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return performed.size() == 1; }, 5000));
    EXPECT_EQ(performed, std::vector<AppCommand>{AppCommand::captureScreen});
}

TEST_F(StatusItemControllerTest, HistorySubmenuRows) {
    // No recentHistory callback is set yet, so the submenu falls back to a disabled placeholder
    // row.
    QMenu* history = find(build(), "History")->menu();
    ASSERT_TRUE(history);
    const QString all = QString::fromUtf8("Show All History\u2026");
    EXPECT_EQ(titles(history), QStringList({"No Captures Yet", "-", all}));
    EXPECT_FALSE(history->actions().first()->isEnabled());

    const QUuid first = QUuid::createUuid(), second = QUuid::createUuid();
    QImage thumb(160, 100, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(Qt::red);
    item->recentHistory = [&] {
        return QList<HistoryMenuRow>{{first, "Now", "10:00  \u00b7  10 \u00d7 20", thumb},
                                     {second, "Yesterday", "09:00", std::nullopt}};
    };
    std::vector<QUuid> opened;
    item->openHistoryEntry = [&](const QUuid& id) { opened.push_back(id); };
    // Both callbacks must be set before this build, since the rows take them up here.
    history = find(build(), "History")->menu();
    EXPECT_EQ(titles(history), QStringList({"Now", "Yesterday", "-", all}));
    auto* row = qobject_cast<QWidgetAction*>(history->actions()[1]);
    ASSERT_TRUE(row);
    auto* view = qobject_cast<HistoryMenuItemView*>(row->defaultWidget());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->titleLabel()->text(), "Yesterday");
    EXPECT_EQ(view->detailLabel()->text(), "09:00");
    // Chosen with the keyboard: the item's own action.
    row->trigger();
    EXPECT_EQ(opened, std::vector<QUuid>{second});
    // The callback held when the menu was built stays with it.
    std::vector<QUuid> later;
    item->openHistoryEntry = [&](const QUuid& id) { later.push_back(id); };
    history->actions()[0]->trigger();
    EXPECT_EQ(opened, (std::vector<QUuid>{second, first}));
    EXPECT_TRUE(later.empty());
    // Unlike a row, this entry goes through the command callback, hence the wait.
    find(history, all)->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return performed == std::vector<AppCommand>{AppCommand::showHistory}; }, 5000));

    // A tray that shows the menu over D-Bus gets plain items.
    item->setRowWidgets(false);
    history = find(build(), "History")->menu();
    EXPECT_EQ(qobject_cast<QWidgetAction*>(history->actions()[0]), nullptr);
    // Title and detail are joined by the same spaced dot that the detail uses inside itself.
    EXPECT_EQ(history->actions()[0]->text(), QString::fromUtf8("Now  \u00b7  10:00  \u00b7  10 \u00d7 20"));
}

// Where the tray's look is unknown (a StatusNotifierItem host draws the icon
// itself), the icon reads on a black panel and on a white one alike.
TEST_F(StatusItemControllerTest, WithoutTheTraysColoursTheIconReadsOnAnyPanel) {
    const QIcon icon = item->statusItem()->icon();
    for (int side : {16, 22, 24}) {
        const QImage glyph = icon.pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(glyph.isNull()) << side;
        for (QColor panel : {QColor(Qt::black), QColor(Qt::white), QColor(40, 40, 40), QColor(220, 218, 213)}) {
            QImage onPanel(glyph.size(), QImage::Format_ARGB32);
            onPanel.fill(panel);
            // The temporary painter is destroyed at the end of this statement, so drawing is
            // finished before the pixels are read.
            QPainter(&onPanel).drawImage(0, 0, glyph);
            // The greatest difference in grey between any pixel and the bare panel. Above 160
            // means a pixel lighter than 160 on black and one darker than 95 on white. No single
            // pixel can do both, because blending over white never gives a darker result than over
            // black, so the glyph needs light and dark parts together.
            int farthest = 0;
            for (int y = 0; y < onPanel.height(); ++y)
                for (int x = 0; x < onPanel.width(); ++x)
                    farthest = std::max(farthest, std::abs(qGray(onPanel.pixel(x, y)) - qGray(panel.rgb())));
            EXPECT_GT(farthest, 160) << side << " on " << panel.name().toStdString();
        }
    }
}
