// Dragging a floating thumbnail of the real application out: a drop on
// another application's window delivers the capture as a file that stays
// for its receiver after the application quits and is cleared at the next
// start; a drag nobody takes leaves the thumbnail and no file.
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QStringList dragFiles(const AppHarness& app) {
    QStringList files;
    QDirIterator it(app.runtimeDirectory() + QStringLiteral("/Corvilant Drag"), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

} // namespace

TEST(ThumbnailDragOutAppX11Test, ADropDeliversTheFileWhichOutlivesTheAppUntilItsNextStart) {
    AppHarness app;
    {
        SettingsFileStore file(app.configFile());
        SettingsStore store(file);
        AppSettings settings = store.settings();
        settings.rules.storage.insert(QStringLiteral("afterAreaCapture"), {QStringLiteral("showThumbnail")});
        store.setSettings(settings);
    }
    // The receiver is up before the thumbnail's six seconds start.
    DropTarget target(QRect(200, 500, 400, 300));
    ASSERT_TRUE(target.waitFor("ready", 15000));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // A 200 × 100 capture: a 240 × 120 thumbnail 20 px inside the work area's corner.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+2")));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(AppHarness::drag(QPoint(100, 100), QPoint(300, 200)));
    ASSERT_TRUE(app.waitForNoOverlay());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect expected(area.right() + 1 - 20 - 240, area.bottom() + 1 - 20 - 120, 240, 120);
    const auto thumbnail = [&] { return app.visibleWindow([&](QRect r) { return r == expected; }); };
    ASSERT_TRUE(AppHarness::waitFor([&] { return thumbnail().has_value(); })) << app.log().toStdString();

    // Released over the bare desktop: nobody takes it, no file stays, the
    // thumbnail stays. Seen once the next drag, from the same thumbnail, has
    // been dropped: the app handled the first one before it.
    AppHarness::xdotool(AppHarness::slowDragArguments(expected.center(), QPoint(1000, 200)));

    AppHarness::xdotool(AppHarness::slowDragArguments(expected.center(), QPoint(400, 650)));
    ASSERT_TRUE(target.waitFor("dropped", 15000)) << "a drag without a drop dismissed the thumbnail? "
                                                  << target.output().toStdString() << app.log().toStdString();
    const QUrl url(QString::fromUtf8(target.droppedLine()));
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    const QString path = url.toLocalFile();
    EXPECT_EQ(dragFiles(app), QStringList{path}) << "the first drag's file stayed";
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(),
              app.runtimeDirectory() + QStringLiteral("/Corvilant Drag"));
    EXPECT_EQ(QImage(path).size(), QSize(200, 100));
    EXPECT_TRUE(AppHarness::waitFor([&] { return !thumbnail(); }, 10000)) << "a delivered drop dismisses it";

    // The receiver may read the file long after the drop.
    ASSERT_TRUE(app.terminate());
    EXPECT_TRUE(QFileInfo::exists(path)) << "quitting removed a dropped file";

    ASSERT_TRUE(app.start());
    EXPECT_TRUE(AppHarness::waitFor([&] { return !QFileInfo::exists(path); }))
        << "the next start clears the drag folder";
}
