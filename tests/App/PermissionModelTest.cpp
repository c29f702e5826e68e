#include "App/AccessibilityPermission.h"
#include "App/ScreenRecordingPermission.h"
#include "Platform/PlatformPermissions.h"

#include "support/QtPrinting.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct FakePlatform : PlatformPermissions {
    bool screen = false;
    bool input = false;
    int screenReads = 0;
    // Counts the reads so that a test can tell a fresh query from a remembered answer.
    bool canCaptureScreen() override {
        ++screenReads;
        return screen;
    }
    bool canControlInput() override { return input; }
};

} // namespace

TEST(PermissionModel, PublishesOnlyRealChanges) {
    FakePlatform platform;
    // Set before the model is built: it has to start out granted without a refresh().
    platform.screen = true;
    ScreenRecordingPermission screen(platform);
    AccessibilityPermission accessibility(platform);
    EXPECT_TRUE(screen.isGranted());
    EXPECT_FALSE(accessibility.isGranted());

    QSignalSpy screenChanges(&screen, &PermissionModel::isGrantedChanged);
    // Starting from granted, only the third value (to false) and the sixth (to true) differ from
    // the one before, hence two signals.
    for (bool value : {true, true, false, false, false, true}) {
        platform.screen = value;
        screen.refresh();
        EXPECT_EQ(screen.isGranted(), value);
    }
    ASSERT_EQ(screenChanges.size(), 2);
    EXPECT_FALSE(screenChanges.at(0).at(0).toBool());
    EXPECT_TRUE(screenChanges.at(1).at(0).toBool());

    // Requesting re-reads: nothing on X11 prompts.
    QSignalSpy accessibilityChanges(&accessibility, &PermissionModel::isGrantedChanged);
    platform.input = true;
    accessibility.requestAccess();
    EXPECT_TRUE(accessibility.isGranted());
    EXPECT_EQ(accessibilityChanges.size(), 1);
}

TEST(PermissionModel, MonitoringPollsWithOneTimerAndStops) {
    FakePlatform platform;
    AccessibilityPermission model(platform);
    QSignalSpy changes(&model, &PermissionModel::isGrantedChanged);

    model.stopMonitoring(); // without a timer: harmless
    model.startMonitoring();
    model.startMonitoring();
    EXPECT_TRUE(model.isMonitoring());
    EXPECT_EQ(model.findChildren<QTimer*>().size(), 1);

    // Granted while the onboarding window is open: noticed within a second,
    // published once.
    platform.input = true;
    // qWaitFor runs the event loop, which the poll timer needs to fire; two intervals leave room
    // for a late tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.isGranted(); }, 2 * PermissionModel::pollIntervalMs));
    QTest::qWait(50);
    EXPECT_EQ(changes.size(), 1);

    // One stop ends monitoring although start was called twice: starts are not counted. No events
    // run before the next checks, so a timer left to deleteLater() would still be found.
    model.stopMonitoring();
    EXPECT_FALSE(model.isMonitoring());
    EXPECT_TRUE(model.findChildren<QTimer*>().isEmpty());
}

TEST(PermissionModel, StartMonitoringRefreshesAtOnce) {
    FakePlatform platform;
    ScreenRecordingPermission model(platform);
    platform.screen = true;
    // Taken as a baseline, so reads made during construction do not count.
    const int reads = platform.screenReads;
    model.startMonitoring();
    EXPECT_EQ(platform.screenReads, reads + 1);
    EXPECT_TRUE(model.isGranted());
}

TEST(PermissionModel, RelaunchShellStartsThePathGivenAsItsArgument) {
    QTemporaryDir dir;
    // Blanks, quotes, $, backticks, ; and % in the path must never reach the
    // shell as code.
    const QString folder = dir.filePath(R"(my "odd" 'app' $(touch pwned) `x`; 100%)");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString executable = folder + "/corvilant";
    const QString marker = dir.filePath("started");
    {
        // The block closes the file before it is run: that flushes the text, and Linux can refuse
        // to execute a file still open for writing.
        QFile script(executable);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"$0\" > '%1'\n").arg(marker).toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The old process: the new one must not start before it has ended.
    QProcess old;
    old.start("/bin/sh", {"-c", "sleep 0.6"});
    ASSERT_TRUE(old.waitForStarted(5000));
    const QStringList arguments = ScreenRecordingPermission::relaunchArguments(executable, old.processId());
    EXPECT_EQ(arguments.mid(2), QStringList({executable, QString::number(old.processId())}));

    QProcess shell;
    // A `touch pwned` run by the shell would land here, where the check below looks.
    shell.setWorkingDirectory(dir.path());
    shell.start("/bin/sh", arguments);
    ASSERT_TRUE(shell.waitForStarted(5000));
    EXPECT_FALSE(shell.waitForFinished(100));
    EXPECT_FALSE(QFile::exists(marker));
    // Ended first, as a child's process id can stay in use until its parent has collected it.
    ASSERT_TRUE(old.waitForFinished(5000));
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0);
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).trimmed(), executable);
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
    EXPECT_FALSE(QFile::exists(folder + "/pwned"));
}
