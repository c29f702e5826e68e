/*
 * Drives the shortcut recorder with simulated clicks and keys against a fake grab backend and an
 * in-memory store. A click starts recording, which suspends the grabs; a usable combination,
 * Escape, Backspace or a refused combination ends it. The tests then compare the stored shortcut,
 * the recorder's text and the grabs, which must agree after each ending.
 */
#include "Platform/ShortcutRecorder.h"

#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"

#include "support/QtPrinting.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const Shortcut ctrlShift2{19, 768};
// Ctrl+Alt+K as the recorder stores it: Qt's Ctrl becomes the Carbon command bit and Alt the
// option bit.
const Shortcut ctrlAltK{0x28, CarbonModifier::command | CarbonModifier::option};

struct Recorder : ::testing::Test {
    // The order matters: shortcuts is built on store and the recorder on shortcuts, so destruction
    // in reverse order takes the recorder down first.
    MemoryKeyValueStore store;
    FakeGlobalShortcuts shortcuts{store};
    QObject owner;
    std::unique_ptr<ShortcutRecorder> recorder;

    void SetUp() override {
        shortcuts.declare("captureArea", ctrlShift2);
        shortcuts.declare("showApp");
        // The recording test expects this shortcut to be grabbed again afterwards. showApp has no
        // default, so it starts out unset.
        shortcuts.onKeyDown("captureArea", &owner, [] {});
        recorder = std::make_unique<ShortcutRecorder>(shortcuts, "showApp");
        recorder->show();
    }
    // A failed assertion in here leaves only this helper; the calling test carries on.
    void startByClick() {
        QTest::mouseClick(recorder->findChild<QPushButton*>(), Qt::LeftButton);
        ASSERT_TRUE(recorder->isRecording());
    }
};

} // namespace

TEST_F(Recorder, RecordsTheNextCombination) {
    EXPECT_EQ(recorder->text(), ShortcutRecorder::placeholderText());
    startByClick();
    EXPECT_TRUE(shortcuts.isRecording());
    EXPECT_TRUE(shortcuts.grabbed.isEmpty()) << "our grabs are released while recording";
    EXPECT_EQ(recorder->text(), ShortcutRecorder::recordingText());

    // Modifier presses, plain keys and Shift+key keep it recording.
    QTest::keyClick(recorder.get(), Qt::Key_Control, Qt::ControlModifier);
    QTest::keyClick(recorder.get(), Qt::Key_K);
    QTest::keyClick(recorder.get(), Qt::Key_K, Qt::ShiftModifier);
    EXPECT_TRUE(recorder->isRecording());

    QTest::keyClick(recorder.get(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(shortcuts.isRecording());
    EXPECT_EQ(shortcuts.shortcut("showApp"), ctrlAltK);
    EXPECT_EQ(recorder->text(), "Ctrl+Alt+K");
    EXPECT_TRUE(shortcuts.grabbed.contains(ctrlShift2)) << "grabs come back afterwards";

    // A function key needs no modifier.
    startByClick();
    QTest::keyClick(recorder.get(), Qt::Key_F9);
    EXPECT_EQ(shortcuts.shortcut("showApp"), Shortcut({0x65, 0}));
}

TEST_F(Recorder, EscapeCancelsAndBackspaceClears) {
    shortcuts.setShortcut("showApp", ctrlAltK);
    startByClick();
    QTest::keyClick(recorder.get(), Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(shortcuts.shortcut("showApp"), ctrlAltK);

    startByClick();
    QTest::keyClick(recorder.get(), Qt::Key_Backspace);
    EXPECT_FALSE(recorder->isRecording());
    // showApp was declared without a default, so clearing it leaves no shortcut at all.
    EXPECT_EQ(shortcuts.shortcut("showApp"), std::nullopt);
    EXPECT_EQ(recorder->text(), ShortcutRecorder::placeholderText());

    // The clear button of a name with a default stores it as cleared.
    ShortcutRecorder area(shortcuts, "captureArea");
    area.show();
    auto* clearButton = area.findChild<QToolButton*>();
    // A child widget counts as visible only once its parent is shown, hence the show() above.
    ASSERT_TRUE(clearButton->isVisible());
    QTest::mouseClick(clearButton, Qt::LeftButton);
    EXPECT_EQ(store.value(GlobalShortcuts::storageKey("captureArea")), QVariant(false));
    EXPECT_FALSE(clearButton->isVisible());
}

TEST_F(Recorder, RefusalExplainsAndKeepsTheStoredShortcut) {
    shortcuts.setTitleProvider(
        [](const QString& name) { return name == "captureArea" ? "Capture Area" : name; });
    QSignalSpy refused(recorder.get(), &ShortcutRecorder::refused);
    startByClick();
    // This is captureArea's default, ctrlShift2, so showApp may not take it. The message names the
    // owner by the provider's title, not by its raw name.
    QTest::keyClick(recorder.get(), Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused.at(0).at(0).toString(), "“Ctrl+Shift+2” is already used by “Capture Area”.");
    EXPECT_EQ(shortcuts.shortcut("showApp"), std::nullopt);
    EXPECT_FALSE(recorder->isRecording());
}
