// The settings file of the real application, edited by hand while it runs.
#include "Platform/KeyValueStore.h"
#include "Platform/Shortcut.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A file name template changed and a key added by hand: the next write (an
// area capture stores the last area) keeps both, and the capture is saved
// under the edited template.
TEST(SettingsFileAppX11, AHandEditMadeWhileRunningIsKeptAndUsed) {
    AppHarness app;
    QTemporaryDir shots;
    app.configure([&](AppSettings& s) {
        s.saveFolderPath = shots.path();
        s.filenameTemplate = QStringLiteral("before-edit");
        s.rules.storage.insert(QStringLiteral("afterAreaCapture"), {QStringLiteral("saveToDefaultFolder")});
    });
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // In place, as an editor saves it.
    QByteArray text = AppHarness::readFile(app.configFile());
    ASSERT_TRUE(text.contains("before-edit")) << text.toStdString();
    text.replace("before-edit", "after-edit");
    text.append("\n[Added]\nbyHand=kept\n");
    ASSERT_TRUE(AppHarness::writeFile(app.configFile(), text));

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+2")));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(QPoint(100, 300), QPoint(300, 420)));
    ASSERT_TRUE(app.waitForNoOverlay());
    const auto saved = [&] { return QDir(shots.path()).entryList(QDir::Files); };
    ASSERT_TRUE(AppHarness::waitFor([&] { return !saved().isEmpty(); })) << app.log().toStdString();
    EXPECT_EQ(saved(), QStringList{QStringLiteral("after-edit.png")});

    const SettingsFileStore file(app.configFile());
    EXPECT_EQ(file.value(QStringLiteral("Added/byHand")).toString(), QStringLiteral("kept"));
    const AppSettings stored = SettingsStore::load(file);
    EXPECT_EQ(stored.filenameTemplate, QStringLiteral("after-edit"));
    EXPECT_TRUE(stored.lastArea) << "the app's own change is written too";
    EXPECT_TRUE(file.contains(QStringLiteral("Hotkeys/captureArea"))) << "and every other key";
    ASSERT_TRUE(app.terminate());
}
