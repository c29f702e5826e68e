// Showing a saved capture in the file manager from the real application, in
// a session where no file manager answers on D-Bus and no folder opener works
// (the harness's: xdg-open finds nothing): the user hears a beep and the log
// says so in one line, without the opener's own chatter.
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

TEST(RevealAppX11Test, WhenNothingCanShowTheFileTheLogSaysSoInOneLine) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QStringLiteral("org.freedesktop.FileManager1")));
    AppHarness app;
    {
        SettingsFileStore file(app.configFile());
        SettingsStore store(file);
        AppSettings settings = store.settings();
        settings.rules.storage.insert(QStringLiteral("afterAreaCapture"),
                                      {QStringLiteral("saveToDefaultFolder"), QStringLiteral("revealInFinder")});
        store.setSettings(settings);
    }
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();
    const qsizetype before = app.log().split(u'\n', Qt::SkipEmptyParts).size();

    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+2")));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(QPoint(100, 100), QPoint(300, 200)));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !QDir(app.desktopDirectory()).isEmpty(); }));
    const QString line = QStringLiteral("corvilant.files: No file manager could show ") + app.desktopDirectory();
    ASSERT_TRUE(app.waitForLog(line)) << app.log().toStdString();
    // Whatever else the opener had to say came before the answer to a later
    // request (another launch).
    const QString reopened = QStringLiteral("Another launch asked to reopen");
    ASSERT_EQ(app.launchAgain(), 0);
    ASSERT_TRUE(app.waitForLog(reopened)) << app.log().toStdString();
    QStringList added = app.log().split(u'\n', Qt::SkipEmptyParts).mid(before);
    const qsizetype answer =
        added.indexOf(QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(reopened)));
    ASSERT_GE(answer, 0);
    added = added.mid(0, answer);
    added.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("corvilant.capture:")); });
    EXPECT_EQ(added, QStringList{line});
    EXPECT_TRUE(app.isRunning());
}
