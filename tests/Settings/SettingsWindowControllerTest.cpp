/*
 * Drives the settings window inside the test process and checks its tabs, its geometry and the
 * hotkeys pane. A test prepares the fixture, calls make(), then reaches a pane through the
 * controller; the hotkeys pane is cast to its concrete type so that its recorders, marks and
 * button can be read. Outcomes are checked from two sides: what the widgets show, and what the
 * fixture's store or fake shortcuts hold. Conditions the window should meet from the start, such
 * as a combination held elsewhere or the keyboard callback, are set before make().
 */
#include "App/AppCommand.h"
#include "Platform/ShortcutRecorder.h"
#include "Settings/HotkeysSettingsView.h"
#include "Settings/SettingsTestSupport.h"

#include "support/QtPrinting.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

TEST(SettingsWindow, ToolbarHoldsTheFiveTabsInOrder) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    QStringList names;
    QStringList labels;
    for (QAction* action : window.toolBar()->actions()) {
        if (!action->isCheckable())
            continue; // the centring spacers
        names << action->objectName();
        labels << action->text();
        EXPECT_FALSE(action->icon().isNull()) << action->objectName().toStdString();
    }
    EXPECT_EQ(names, QStringList({"general", "hotkeys", "save", "workflow", "advanced"}));
    EXPECT_EQ(labels, QStringList({"General", "Hotkeys", "Save", "Workflow", "Advanced"}));
    EXPECT_EQ(window.currentTab(), SettingsTab::general);
    EXPECT_TRUE(window.tabAction(SettingsTab::general)->isChecked());
}

TEST(SettingsWindow, TakesThePaneSizeAndTitleOfEachTab) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    // General comes last because the window starts on that tab; put first, its trigger would not
    // change tabs and would prove nothing.
    const struct {
        SettingsTab tab;
        int height;
        const char* title;
    } cases[] = {{SettingsTab::hotkeys, 640, "Hotkeys"},
                 {SettingsTab::save, 520, "Save"},
                 {SettingsTab::workflow, 560, "Workflow"},
                 {SettingsTab::advanced, 640, "Advanced"},
                 {SettingsTab::general, 720, "General"}};
    for (const auto& c : cases) {
        window.tabAction(c.tab)->trigger();
        QWidget* pane = window.pane(c.tab);
        // Polls for up to five seconds while events run, since the pane may not have its final
        // size right after the trigger. The checks below rely on this wait and read their values
        // once.
        QTRY_COMPARE_WITH_TIMEOUT(pane->size(), QSize(560, c.height), 5000);
        EXPECT_TRUE(pane->isVisible());
        EXPECT_EQ(window.window()->windowTitle(), c.title);
        // Not resizable: the window is fixed at the pane plus the toolbar.
        EXPECT_EQ(window.window()->minimumSize(), window.window()->maximumSize());
        // The toolbar adds to the height only: Save needs 520 plus the toolbar's height, while the
        // width stays 560 on every tab.
        EXPECT_EQ(window.window()->height(), c.height + window.toolBar()->height());
        EXPECT_EQ(window.window()->width(), 560);
    }
}

TEST(SettingsWindow, ReopensTheSameWindowOnTheLastTab) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.showWindow();
    QWidget* first = window.window();
    window.tabAction(SettingsTab::workflow)->trigger();
    // The pointer is used again after close(), so closing must hide the window and not delete it.
    first->close();
    EXPECT_FALSE(first->isVisible());
    window.showWindow();
    EXPECT_EQ(window.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(window.currentTab(), SettingsTab::workflow);
    EXPECT_TRUE(window.pane(SettingsTab::workflow)->isVisible());
}

TEST(HotkeysPane, ShowsThirteenRowsWithTheBuiltInShortcuts) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::hotkeys);
    window.showWindow();
    auto* pane = static_cast<HotkeysSettingsView*>(window.pane(SettingsTab::hotkeys));
    QStringList names;
    for (ShortcutRecorder* recorder : pane->recorders()) {
        names << recorder->name();
        const auto stored = f.shortcuts->shortcut(recorder->name());
        // A command without a shortcut must show the placeholder, not an empty field.
        EXPECT_EQ(recorder->text(), stored ? stored->displayText() : ShortcutRecorder::placeholderText());
    }
    QStringList expected;
    for (AppCommand command : AppCommands::withHotkeys())
        expected << AppCommands::toString(command);
    EXPECT_EQ(names.size(), 13);
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(names.contains("previousImage") || names.contains("nextImage") || names.contains("settings"));
    // Position 2 is captureArea, which has a built-in shortcut; position 3 covers a command that
    // starts without one.
    EXPECT_EQ(pane->recorders().at(2)->text(), "Ctrl+Shift+2");
    EXPECT_EQ(pane->recorders().at(3)->text(), ShortcutRecorder::placeholderText());
}

TEST(HotkeysPane, ClearingABuiltInShortcutStoresItAsNone) {
    SettingsFixture f;
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::hotkeys);
    window.showWindow();
    auto* pane = static_cast<HotkeysSettingsView*>(window.pane(SettingsTab::hotkeys));
    ShortcutRecorder* area = pane->recorders().at(2);
    // Stops here if the rows are reordered, so that the test never clears some other command's
    // shortcut.
    ASSERT_EQ(area->name(), "captureArea");
    area->clear();
    // Clearing has to write an explicit value: an entry that reads back as empty text would fail
    // here.
    EXPECT_EQ(f.defaults.value(GlobalShortcuts::storageKey("captureArea")).toString(), "false");
    EXPECT_EQ(area->text(), ShortcutRecorder::placeholderText());
}

TEST(HotkeysPane, MarksAHotkeyAnotherApplicationHoldsUntilItIsTaken) {
    SettingsFixture f;
    const Shortcut ctrlShift2 = *f.shortcuts->shortcut("captureArea");
    // Marked as held before the handlers are registered and the window is built, so the conflict
    // already exists when the pane first appears.
    f.shortcuts->heldElsewhere.insert(ctrlShift2);
    QObject owner;
    f.shortcuts->onKeyDown("captureArea", &owner, [] {});
    f.shortcuts->onKeyDown("captureScreen", &owner, [] {});
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::hotkeys);
    window.showWindow();
    auto* pane = static_cast<HotkeysSettingsView*>(window.pane(SettingsTab::hotkeys));
    QLabel* area = pane->heldElsewhereMark("captureArea");
    ASSERT_NE(area, nullptr);
    // isVisibleTo() asks whether the label would show if the pane did, so the result does not
    // depend on the window being on screen.
    EXPECT_TRUE(area->isVisibleTo(pane));
    EXPECT_EQ(area->text(), "In use by another application");
    EXPECT_FALSE(pane->heldElsewhereMark("captureScreen")->isVisibleTo(pane));

    f.shortcuts->heldElsewhere.clear();
    // The label fetched earlier is checked again after the retry, so the pane has to update that
    // same mark without being reopened.
    f.shortcuts->retryHeldElsewhere();
    EXPECT_FALSE(area->isVisibleTo(pane));
}

TEST(HotkeysPane, KeyboardSettingsButtonOnlyWhereTheDesktopHasThem) {
    {
        // openKeyboard is left empty here, and the pane must then offer no button at all, not a
        // disabled one.
        SettingsFixture f;
        SettingsWindowController& window = f.make();
        EXPECT_EQ(static_cast<HotkeysSettingsView*>(window.pane(SettingsTab::hotkeys))->keyboardSettingsButton(),
                  nullptr);
    }
    SettingsFixture f;
    int opened = 0;
    // Has to be assigned before make(), which passes openKeyboard on while building the window.
    f.openKeyboard = [&opened] { ++opened; };
    SettingsWindowController& window = f.make();
    window.selectTab(SettingsTab::hotkeys);
    window.showWindow();
    QPushButton* button = static_cast<HotkeysSettingsView*>(window.pane(SettingsTab::hotkeys))->keyboardSettingsButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Open Keyboard Shortcuts…");
    button->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(window.window()->isVisible());
}
