/*
 * Pins down the table of app commands and the hotkeys a new user starts with. The first test walks
 * the expected rows beside AppCommands::all, checking order, names, titles, symbols and which
 * commands may have a hotkey. The second declares all hotkeys on an empty in-memory store and
 * reads back what was written. Stored names appear in both, so renaming a command breaks these
 * tests.
 */
#include "App/AppCommand.h"

#include "App/HotkeyName.h"
#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

TEST(AppCommand, CasesCarryTheirTitlesSymbolsAndHotkeys) {
    struct Row {
        AppCommand command;
        const char* name;
        const char* title;
        const char* symbol;
        bool hasHotkey;
    };
    // The rows stand in the order of AppCommands::all, since each is compared with the entry at
    // its own index. A new command needs its row at the matching place.
    const Row rows[] = {
        {AppCommand::showApp, "showApp", "Show Corvilant", "macwindow.on.rectangle", true},
        {AppCommand::captureScreen, "captureScreen", "Capture Screen", "display", true},
        {AppCommand::captureArea, "captureArea", "Capture Area", "rectangle.dashed", true},
        {AppCommand::captureScrolling, "captureScrolling", "Capture Scrolling", "arrow.down.to.line", true},
        {AppCommand::recognizeText, "recognizeText", "Recognize Text / QR", "text.viewfinder", true},
        {AppCommand::captureScrollingUp, "captureScrollingUp", "Capture Scrolling Up", "arrow.up.to.line",
         true},
        {AppCommand::repeatArea, "repeatArea", "Repeat Area", "arrow.clockwise", true},
        {AppCommand::captureActiveWindow, "captureActiveWindow", "Capture Active Window", "macwindow", true},
        {AppCommand::captureAnyWindow, "captureAnyWindow", "Capture Any Window", "cursorarrow.rays", true},
        {AppCommand::captureDelayed, "captureDelayed", "Capture Area in 3 s", "timer", true},
        {AppCommand::openFile, "openFile", "Open File…", "folder", true},
        {AppCommand::openClipboard, "openClipboard", "Open from Clipboard", "doc.on.clipboard", true},
        {AppCommand::previousImage, "previousImage", "Previous Image", "chevron.left", false},
        {AppCommand::nextImage, "nextImage", "Next Image", "chevron.right", false},
        {AppCommand::showHistory, "showHistory", "Show All History…", "clock.arrow.circlepath", true},
        {AppCommand::settings, "settings", "Settings…", "gearshape", false},
    };
    // Must stop the test on a mismatch: the loop indexes `all` by row number and would run past
    // its end if there were more rows.
    ASSERT_EQ(std::size(rows), AppCommands::all.size());
    QList<AppCommand> expectedWithHotkeys;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AppCommands::all[i], row.command);
        EXPECT_EQ(AppCommands::toString(row.command), row.name);
        EXPECT_EQ(AppCommands::fromString(row.name), row.command);
        // Some titles hold a non-ASCII ellipsis, so the bytes are decoded as UTF-8 explicitly.
        EXPECT_EQ(AppCommands::title(row.command), QString::fromUtf8(row.title));
        EXPECT_EQ(AppCommands::symbol(row.command), row.symbol);
        const auto hotkey = AppCommands::hotkey(row.command);
        ASSERT_EQ(hotkey.has_value(), row.hasHotkey);
        if (hotkey) {
            EXPECT_EQ(hotkey->name, row.name);
            // Collected in row order, so the comparison after the loop also checks the order of
            // withHotkeys().
            expectedWithHotkeys.append(row.command);
        }
    }
    EXPECT_EQ(AppCommands::withHotkeys(), expectedWithHotkeys);
    // Lookup is case-sensitive: the stored name is "settings", and its capitalised form finds
    // nothing.
    EXPECT_EQ(AppCommands::fromString("Settings"), std::nullopt);
    // A real ellipsis, not three dots.
    EXPECT_TRUE(AppCommands::title(AppCommand::openFile).endsWith(QChar(0x2026)));
}

TEST(AppCommand, FreshAccountHasExactlyTheThreeDefaults) {
    MemoryKeyValueStore store;
    FakeGlobalShortcuts shortcuts(store);
    HotkeyNames::declareAll(shortcuts);

    QStringList names;
    for (AppCommand command : AppCommands::withHotkeys())
        names.append(AppCommands::toString(command));
    // Every command that can have a hotkey is declared, in command order, including those without
    // a default.
    EXPECT_EQ(shortcuts.names(), names);

    const QHash<QString, QString> defaults{
        {"captureScreen", R"({"carbonKeyCode":18,"carbonModifiers":768})"},
        {"captureArea", R"({"carbonKeyCode":19,"carbonModifiers":768})"},
        {"recognizeText", R"({"carbonKeyCode":31,"carbonModifiers":6400})"},
    };
    // Goes through all declared names and not just the three defaults, so an unexpected fourth
    // default fails as well. The JSON is compared as text, which fixes key order and spacing too.
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QVariant value = store.value(GlobalShortcuts::storageKey(name));
        if (defaults.contains(name))
            EXPECT_EQ(value.toString(), defaults.value(name));
        else
            EXPECT_FALSE(value.isValid());
    }
    EXPECT_EQ(shortcuts.shortcut("recognizeText")->displayText(), "Meta+Ctrl+Alt+O");

    // Refusals name the command by its title.
    QString holder;
    // captureArea already holds this shortcut by default, so giving it to showApp must be refused,
    // with the holder reported as "Capture Area" and not "captureArea".
    EXPECT_EQ(shortcuts.setShortcut("showApp", HotkeyNames::captureAreaDefault, &holder),
              GlobalShortcuts::Refusal::usedByOtherName);
    EXPECT_EQ(holder, "Capture Area");
}
