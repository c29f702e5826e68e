/*
 * Exercises the rules for declaring, storing, grabbing and refusing global shortcuts against a
 * fake backend, so no real keys are grabbed. A name gets its shortcut from the store or from its
 * declared default, and a grab appears once that name has both a shortcut and a handler. The tests
 * then read three things: the text in the store, the fake's set of grabs, and the names that
 * handlers append when a press gets through. Conflicts come from other names, menu items or the
 * fake's set of combinations held elsewhere. Recording suspends grabs, and a retry takes up those
 * that failed.
 */
#include "Platform/GlobalShortcuts.h"

#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"

#include "support/QtPrinting.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Key code 19 is the main-row 2. 768 is command (256) plus shift (512), and the stored command bit
// means Ctrl here, so this is Ctrl+Shift+2.
const Shortcut ctrlShift2{19, 768};
const Shortcut ctrlAltK{0x28, CarbonModifier::command | CarbonModifier::option};
const Shortcut ctrlAltL{0x25, CarbonModifier::command | CarbonModifier::option};

// Gives the raw stored text, so a test can tell what was written from what the shortcuts object
// makes of it. A stored false reads as "false".
QString stored(const KeyValueStore& store, const QString& name) {
    return store.value(GlobalShortcuts::storageKey(name)).toString();
}

// The member order matters: shortcuts keeps using the store and must come after it. Destruction
// runs backwards, so owner goes while shortcuts still exists and its handlers can be dropped in
// the normal way.
struct Facility : ::testing::Test {
    MemoryKeyValueStore store;
    FakeGlobalShortcuts shortcuts{store};
    QObject owner;
    QStringList fired;

    void listen(const QString& name) {
        // The name is captured by value because the handler outlives this call and its reference
        // parameter.
        shortcuts.onKeyDown(name, &owner, [this, name] { fired.append(name); });
    }
};

} // namespace

TEST_F(Facility, DefaultIsStoredOnFirstDeclarationOnly) {
    // Three names already have a value before they are declared: a valid shortcut, a cleared one
    // and text that does not parse. Only "fresh" has none, so only "fresh" may take the default.
    store.setValue(GlobalShortcuts::storageKey("recorded"), ctrlAltK.toStoredText());
    store.setValue(GlobalShortcuts::storageKey("cleared"),
                   QStringLiteral("false")); // as the INI file reads back
    store.setValue(GlobalShortcuts::storageKey("garbled"), QStringLiteral("{\"carbonKeyCode\":"));
    for (const char* name : {"fresh", "recorded", "cleared", "garbled"})
        shortcuts.declare(name, ctrlShift2);
    shortcuts.declare("fresh", ctrlAltL); // a second declaration changes nothing

    EXPECT_EQ(stored(store, "fresh"), R"({"carbonKeyCode":19,"carbonModifiers":768})");
    EXPECT_EQ(shortcuts.shortcut("fresh"), ctrlShift2);
    EXPECT_EQ(shortcuts.shortcut("recorded"), ctrlAltK);
    EXPECT_EQ(shortcuts.shortcut("cleared"), std::nullopt);
    EXPECT_EQ(shortcuts.shortcut("garbled"), std::nullopt);
    EXPECT_EQ(stored(store, "garbled"), "{\"carbonKeyCode\":"); // left for the user, not overwritten
    // A name without a default writes nothing, yet it still appears in names(), which keeps the
    // order of declaration.
    shortcuts.declare("none");
    EXPECT_FALSE(store.contains(GlobalShortcuts::storageKey("none")));
    EXPECT_EQ(shortcuts.names(), QStringList({"fresh", "recorded", "cleared", "garbled", "none"}));
}

TEST(GlobalShortcuts, ClearedDefaultStaysAwayAfterRestart) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvilant.conf");
    {
        // The inner scope plays the first run of the application. Its store must be gone before
        // the second one opens the same path, so that the second run starts from what was saved.
        SettingsFileStore store(path);
        FakeGlobalShortcuts shortcuts(store);
        shortcuts.declare("captureArea", ctrlShift2);
        shortcuts.declare("showApp");
        shortcuts.setShortcut("showApp", ctrlAltK);
        EXPECT_EQ(shortcuts.setShortcut("captureArea", std::nullopt), GlobalShortcuts::Refusal::none);
        EXPECT_EQ(shortcuts.setShortcut("showApp", std::nullopt), GlobalShortcuts::Refusal::none);
        // Clearing leaves different traces. With a default, false has to be stored, or the next
        // declaration would bring the default back. Without one, a missing key already means no
        // shortcut, so the key is removed.
        EXPECT_EQ(store.value(GlobalShortcuts::storageKey("captureArea")), QVariant(false));
        EXPECT_FALSE(store.contains(GlobalShortcuts::storageKey("showApp")));
    }
    SettingsFileStore store(path);
    FakeGlobalShortcuts shortcuts(store);
    shortcuts.declare("captureArea", ctrlShift2);
    QObject owner;
    // A handler is attached so that a returning default would show up as a grab. Without a handler
    // the set would be empty either way.
    shortcuts.onKeyDown("captureArea", &owner, [] {});
    EXPECT_EQ(shortcuts.shortcut("captureArea"), std::nullopt);
    EXPECT_TRUE(shortcuts.grabbed.isEmpty());
    // The value written as a boolean comes back from the file as text, so the cleared mark has to
    // be recognised in both forms.
    EXPECT_EQ(stored(store, "captureArea"), "false");
}

TEST_F(Facility, HandlersFireForTheirNameWhileTheirOwnerLives) {
    shortcuts.declare("captureArea", ctrlShift2);
    shortcuts.declare("showApp", ctrlAltK);
    EXPECT_TRUE(shortcuts.grabbed.isEmpty()) << "nothing is grabbed without a handler";
    listen("captureArea");
    listen("showApp");
    EXPECT_EQ(shortcuts.grabbed, QSet<Shortcut>({ctrlShift2, ctrlAltK}));
    EXPECT_TRUE(shortcuts.isActive("showApp"));

    // Presses come in the opposite order to the declarations, to show that each one reaches the
    // handler of its own name. Nobody has grabbed the third combination, so the fake drops it.
    shortcuts.press(ctrlAltK);
    shortcuts.press(ctrlShift2);
    shortcuts.press(ctrlAltL);
    EXPECT_EQ(fired, QStringList({"showApp", "captureArea"}));

    {
        QObject shortLived;
        // Here the handler comes before the shortcut, the reverse of the names above. The grab
        // must then be made by setShortcut.
        shortcuts.onKeyDown("repeatArea", &shortLived, [] {});
        shortcuts.setShortcut("repeatArea", ctrlAltL);
        EXPECT_TRUE(shortcuts.grabbed.contains(ctrlAltL));
    }
    EXPECT_FALSE(shortcuts.grabbed.contains(ctrlAltL)) << "released with its last handler";
    EXPECT_TRUE(shortcuts.grabbed.contains(ctrlAltK));
}

TEST_F(Facility, RecordingAgainMovesTheGrab) {
    shortcuts.declare("showApp");
    listen("showApp");
    ASSERT_EQ(shortcuts.setShortcut("showApp", ctrlAltK), GlobalShortcuts::Refusal::none);
    ASSERT_EQ(shortcuts.setShortcut("showApp", ctrlAltL), GlobalShortcuts::Refusal::none);
    EXPECT_EQ(shortcuts.grabbed, QSet<Shortcut>({ctrlAltL}));
    // The old combination is pressed first. Had its grab stayed, "showApp" would be listed twice.
    shortcuts.press(ctrlAltK);
    shortcuts.press(ctrlAltL);
    EXPECT_EQ(fired, QStringList({"showApp"}));
}

TEST_F(Facility, RefusedShortcutsLeaveEverythingAsItWas) {
    // A refusal reports its holder for the user to read, so the name passes through this provider:
    // "captureArea" comes back as "Capture Area".
    shortcuts.setTitleProvider(
        [](const QString& name) { return name == "captureArea" ? "Capture Area" : name; });
    shortcuts.declare("captureArea", ctrlShift2);
    shortcuts.declare("showApp", ctrlAltK);
    // Only "showApp" gets a handler. The shortcut of "captureArea" is therefore not grabbed, and
    // still it must be refused to other names.
    listen("showApp");
    QMenu menu;
    // The ampersand marks the mnemonic. The expected holder below is "Save As…", without it.
    menu.addAction("Save &As…")->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    // A menu item that only shows one of our own shortcuts is no conflict.
    QAction* shown = menu.addAction("Capture Area");
    shortcuts.showOnAction(shown, "captureArea");
    // An app-wide item counts although no menu shows it.
    QAction quit("Quit Corvilant");
    quit.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    shortcuts.addMenuItems({&quit});
    // These are Ctrl+Shift+S, Ctrl+Shift+3 and Ctrl+Q. 768 stands for Ctrl+Shift and 256 for Ctrl
    // alone.
    const Shortcut ctrlShiftS{0x01, 768}, ctrlShift3{20, 768}, ctrlQ{0x0C, 256};
    shortcuts.heldElsewhere.insert(ctrlShift3);

    struct Case {
        std::optional<Shortcut> shortcut;
        GlobalShortcuts::Refusal refusal;
        QString holder;
    };
    const Case cases[] = {
        {ctrlShift2, GlobalShortcuts::Refusal::usedByOtherName, "Capture Area"},
        {ctrlShiftS, GlobalShortcuts::Refusal::usedByMenu, "Save As…"},
        {ctrlQ, GlobalShortcuts::Refusal::usedByMenu, "Quit Corvilant"},
        {ctrlShift3, GlobalShortcuts::Refusal::usedBySystem, ""},
        {Shortcut{0x34, 256}, GlobalShortcuts::Refusal::unsupportedKey, ""},
    };
    // The cases share one fixture, so a refused attempt that changed something would also upset
    // the cases after it. The stored shortcut and the grab are both checked each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.refusal));
        QString holder;
        EXPECT_EQ(shortcuts.setShortcut("showApp", c.shortcut, &holder), c.refusal);
        EXPECT_EQ(holder, c.holder);
        EXPECT_EQ(shortcuts.shortcut("showApp"), ctrlAltK);
        EXPECT_EQ(shortcuts.grabbed, QSet<Shortcut>({ctrlAltK}));
    }
    // Recording the same shortcut again is no conflict with itself.
    EXPECT_EQ(shortcuts.setShortcut("showApp", ctrlAltK), GlobalShortcuts::Refusal::none);
}

TEST_F(Facility, RecordingReleasesOurGrabsUntilItEnds) {
    shortcuts.declare("captureArea", ctrlShift2);
    listen("captureArea");
    // Recording nests: two begins need two ends. The first endRecording below must still leave
    // everything released, and the second brings the grabs back with the shortcut set in between.
    shortcuts.beginRecording();
    shortcuts.beginRecording();
    EXPECT_TRUE(shortcuts.grabbed.isEmpty());
    // A probe while recording does not leave a grab behind.
    EXPECT_EQ(shortcuts.setShortcut("captureArea", ctrlAltK), GlobalShortcuts::Refusal::none);
    EXPECT_TRUE(shortcuts.grabbed.isEmpty());
    shortcuts.endRecording();
    EXPECT_TRUE(shortcuts.grabbed.isEmpty());
    shortcuts.endRecording();
    EXPECT_EQ(shortcuts.grabbed, QSet<Shortcut>({ctrlAltK}));
    shortcuts.endRecording(); // unbalanced: harmless
    EXPECT_FALSE(shortcuts.isRecording());
}

TEST_F(Facility, MenuItemShowsTheCurrentShortcut) {
    shortcuts.declare("captureArea", ctrlShift2);
    QAction action("Capture Area");
    shortcuts.showOnAction(&action, "captureArea");
    EXPECT_EQ(action.shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_2));
    // With this context the item shows the keys without acting as a window-wide shortcut of its
    // own beside the global grab.
    EXPECT_EQ(action.shortcutContext(), Qt::WidgetShortcut);
    shortcuts.setShortcut("captureArea", ctrlAltL);
    EXPECT_EQ(action.shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    shortcuts.setShortcut("captureArea", std::nullopt);
    EXPECT_TRUE(action.shortcut().isEmpty());
}

TEST_F(Facility, AShortcutAnotherClientHoldsIsMarkedAndTakenOnceFree) {
    // Must be set before listen, which makes the first grab attempt and has to find the
    // combination taken.
    shortcuts.heldElsewhere.insert(ctrlShift2);
    shortcuts.declare("captureArea", ctrlShift2);
    QStringList changes;
    QObject::connect(&shortcuts, &GlobalShortcuts::heldElsewhereChanged,
                     [&](const QString& name) { changes << name; });
    listen("captureArea");
    EXPECT_TRUE(shortcuts.isHeldElsewhere("captureArea"));
    EXPECT_FALSE(shortcuts.isActive("captureArea"));
    EXPECT_EQ(changes, QStringList{"captureArea"});

    // Recording lets every grab go; the mark stays.
    shortcuts.beginRecording();
    // Ending the recording tries the grab again and fails again. Neither this nor the failed retry
    // below may emit heldElsewhereChanged, as the state is the same: the final list has two
    // entries, one for taken and one for free.
    shortcuts.endRecording();
    EXPECT_TRUE(shortcuts.isHeldElsewhere("captureArea"));
    shortcuts.retryHeldElsewhere();
    EXPECT_TRUE(shortcuts.isHeldElsewhere("captureArea"));

    // Free again: the next try takes it (the timer's, or the one Settings makes).
    shortcuts.heldElsewhere.clear();
    shortcuts.retryHeldElsewhere();
    EXPECT_FALSE(shortcuts.isHeldElsewhere("captureArea"));
    EXPECT_TRUE(shortcuts.isActive("captureArea"));
    EXPECT_EQ(shortcuts.grabbed, QSet<Shortcut>({ctrlShift2}));
    EXPECT_EQ(changes, (QStringList{"captureArea", "captureArea"}));
}

TEST_F(Facility, ANameHeldElsewhereIsTriedAgainByItself) {
    shortcuts.heldElsewhere.insert(ctrlShift2);
    shortcuts.declare("captureArea", ctrlShift2);
    listen("captureArea");
    ASSERT_TRUE(shortcuts.isHeldElsewhere("captureArea"));
    // This only changes the fake, which tells nobody. The grab has to come from the timer, which
    // runs because qWaitFor keeps the event loop going.
    shortcuts.heldElsewhere.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shortcuts.isActive("captureArea"); },
                                GlobalShortcuts::retryIntervalMs * 3));
}
