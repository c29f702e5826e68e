/*
 * Checks the application's menus without a real main window. Callbacks that count their calls go
 * into a target, the menu object is made from it, and its actions are then inspected in a bare
 * menu bar or attached to a plain widget. One test covers titles, shortcuts, enabled states and
 * triggering, the other sends key presses to a window that has no menu bar of its own.
 */
#include "App/MainMenu.h"

#include "support/MenuTitles.h"
#include "support/QtPrinting.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

TEST(MainMenu, FourMenusWithTheirItemsKeysAndTargets) {
    // The callbacks capture these counters by reference, so they are declared before the menu and
    // outlive it.
    int settings = 0, previous = 0, next = 0, quit = 0;
    MainMenu::Target target;
    target.showSettings = [&] { ++settings; };
    target.previousImage = [&] { ++previous; };
    target.nextImage = [&] { ++next; };
    target.quit = [&] { ++quit; };
    std::unique_ptr<MainMenu> menu(MainMenu::make(target));
    QMenuBar bar;
    menu->populate(&bar);
    const QList<QAction*> tops = bar.actions();
    // Stops the test on any other count, since the checks below index the list up to 3.
    ASSERT_EQ(tops.size(), 4);
    const QString e = QString::fromUtf8("\u2026");
    EXPECT_EQ(tops[0]->text(), "Corvilant");
    EXPECT_EQ(titles(tops[0]->menu()), QStringList({"Settings" + e, "-", "Hide Corvilant", "Quit Corvilant"}));
    EXPECT_EQ(titles(tops[1]->menu()), QStringList({"Save", "Save As" + e, "Pin to Screen", "-", "Close"}));
    EXPECT_EQ(titles(tops[2]->menu()),
              QStringList({"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Select All", "-", "Insert Image" + e, "-",
                           "Recognize Text in Image", "Recognize Text in Area" + e}));
    EXPECT_EQ(titles(tops[3]->menu()), QStringList({"Zoom In", "Zoom Out", "Zoom to Fit", "Actual Size", "-",
                                                    "Previous Image", "Next Image"}));

    struct Key {
        QAction* action;
        QKeySequence key;
    };
    // An empty key sequence means the item must have no shortcut. Zoom In is left out because
    // shortcut() returns only the first of several keys, so its full list is compared separately.
    const Key keys[] = {
        {menu->settings, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {menu->hide, QKeySequence(Qt::CTRL | Qt::Key_H)},
        {menu->quit, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {menu->save, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {menu->saveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {menu->pin, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {menu->close, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {menu->undo, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {menu->redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {menu->insertImage, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {menu->recognizeText, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {menu->recognizeTextInArea, QKeySequence()},
        {menu->zoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {menu->zoomToFit, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {menu->actualSize, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {menu->previousImage, QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {menu->nextImage, QKeySequence(Qt::CTRL | Qt::Key_BracketRight)},
    };
    // The item's text is added to the failure message, as one line serves the whole table.
    for (const Key& k : keys)
        EXPECT_EQ(k.action->shortcut(), k.key) << k.action->text().toStdString();
    // Zoom In answers both Ctrl++ and Ctrl+= on one visible item.
    EXPECT_EQ(menu->zoomIn->shortcuts(),
              QList<QKeySequence>({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}));

    // Without a window to act on, its items are disabled; the app-wide ones are not.
    for (QAction* a : {menu->save, menu->saveAs, menu->pin, menu->insertImage, menu->recognizeText,
                       menu->recognizeTextInArea, menu->zoomIn, menu->zoomOut, menu->zoomToFit, menu->actualSize})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // These four act through the target's callbacks and need no window.
    for (QAction* a : {menu->settings, menu->previousImage, menu->nextImage, menu->quit})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();

    // QAction::trigger() does nothing on a disabled action, so a count of one shows that the item
    // is both enabled and connected, and that it fires once per trigger.
    menu->settings->trigger();
    menu->previousImage->trigger();
    menu->nextImage->trigger();
    menu->quit->trigger();
    EXPECT_EQ(std::tuple(settings, previous, next, quit), std::tuple(1, 1, 1, 1));
}

TEST(MainMenu, AppWideKeysWorkInAnyOfOurWindows) {
    int settings = 0, previous = 0;
    // Only the two callbacks used by this test are set; the others stay empty, so no other item
    // should be triggered here.
    MainMenu::Target target;
    target.showSettings = [&] { ++settings; };
    target.previousImage = [&] { ++previous; };
    std::unique_ptr<MainMenu> menu(MainMenu::make(target));
    QWidget window;
    // The widget has no menu bar, so the key presses below can reach the actions only through what
    // this call adds.
    menu->addAppWideShortcuts(&window);
    window.show();
    window.activateWindow();
    // Qt matches window shortcuts only for the active window, and activation is granted
    // asynchronously by the window system. Without this wait the key clicks could come too early
    // and leave the counters at zero.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(previous, 1);
}
