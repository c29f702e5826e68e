/*
 * Exercises the login item that is stored as a desktop entry in an autostart folder, working in
 * temporary folders or a small file system. The pure Exec quoting and parsing is checked first,
 * then registering, reading back and removing an entry through LaunchAtLogin::set. Failure tests
 * swap in a message handler that collects the logged errors in a shared list, so they clear that
 * list before the call and put the old handler back after it.
 */
#include "App/LaunchAtLogin.h"

#include "support/QtPrinting.h"
#include "support/TinyFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList logged;

// Keeps only critical messages of the login category, so unrelated Qt output cannot upset the
// exact comparisons. Other messages are dropped while this handler is installed.
void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg && QLatin1String(context.category) == QLatin1String("corvilant.login"))
        logged.append(message);
}

// A file that cannot be opened reads as a null string, which compares equal to an empty one.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replaces the whole file. The ASSERT leaves only this helper on failure, so the calling test
// carries on.
void writeFile(const QString& path, const QString& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content.toUtf8());
}

} // namespace

TEST(LaunchAtLogin, ExecQuotingRoundTripsAwkwardPaths) {
    const QString paths[] = {
        "/usr/bin/corvilant",
        "/home/ana/My Apps/corvilant",
        R"(/opt/"quoted"/it's/corvilant)",
        R"(/opt/back\slash/corvilant)",
        "/opt/$HOME/`id`/100%/%U/corvilant",
        "/opt/tab\there/new\nline/corvilant",
        "/opt/Ünïcödé/corvilant",
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QString exec = XdgAutostartLoginItem::execValue({path});
        // A desktop entry holds one key per line, so a raw newline from a path would cut the Exec
        // value short.
        EXPECT_FALSE(exec.contains(u'\n'));
        EXPECT_EQ(XdgAutostartLoginItem::parseExec(exec), QStringList{path});
    }
    // The quoting rule, then the string rule on top: a backslash is written four times.
    EXPECT_EQ(XdgAutostartLoginItem::execValue({R"(/a b/c"d$e%f\g)"}), R"("/a b/c\\"d\\$e%%f\\\\g")");

    struct Case {
        QString exec;
        std::optional<QStringList> arguments;
    };
    // In turn: the field code %U yields no argument, repeated spaces separate only once and %%
    // becomes a single percent sign, \s becomes a space inside the quoted argument, and an
    // unclosed quote makes the whole value unparsable.
    const Case cases[] = {
        {"corvilant %U", QStringList{"corvilant"}},
        {"corvilant --flag  100%%", QStringList{"corvilant", "--flag", "100%"}},
        {R"("/a\sb/c" x)", QStringList{"/a b/c", "x"}},
        {R"("/unterminated)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        EXPECT_EQ(XdgAutostartLoginItem::parseExec(c.exec), c.arguments);
    }
}

TEST(LaunchAtLogin, AutostartFileRoundTripInATemporaryConfigHome) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("apps/it's a \"test\" $dir");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString executable = folder + "/corvilant";
    // The executable must exist before the status is asked for, or the result would be notFound. A
    // plain file without execute permission is enough here.
    writeFile(executable, "#!/bin/sh\n");
    const QString configHome = dir.filePath("config");
    XdgAutostartLoginItem item(configHome, executable);
    EXPECT_EQ(item.filePath(), configHome + "/autostart/org.corvilant.Corvilant.desktop");

    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(LaunchAtLogin::set(item, true));
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    const QString content = readFile(item.filePath());
    EXPECT_TRUE(content.startsWith("[Desktop Entry]\nType=Application\n"));
    EXPECT_TRUE(content.contains("\nExec=" + XdgAutostartLoginItem::execValue({executable}) + "\n"));

    // What the desktop or the user may leave in the file.
    const struct {
        const char* extra;
        LoginItemStatus status;
    } edits[] = {
        {"Hidden=true\n", LoginItemStatus::notRegistered},
        {"X-GNOME-Autostart-enabled=false\n", LoginItemStatus::notRegistered},
        {"[Desktop Action x]\nHidden=true\n", LoginItemStatus::enabled},
    };
    // Each round starts again from the registered content, so edits do not pile up. The enabled
    // key is taken out first, so the appended false value is the only one. In the last round
    // Hidden belongs to another group and leaves the entry enabled.
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.extra);
        writeFile(item.filePath(),
                  QString(content).replace("X-GNOME-Autostart-enabled=true\n", "") + edit.extra);
        EXPECT_EQ(item.status(), edit.status);
    }
    // Another copy of the application does not count as this one.
    XdgAutostartLoginItem other(configHome, dir.filePath("apps/missing"));
    // Restores the valid entry, since the loop left its last edit in the file.
    writeFile(item.filePath(), content);
    EXPECT_EQ(other.status(), LoginItemStatus::notFound);
    // This path names a file that does exist, the entry itself, so the executable is found but
    // does not match Exec. That gives notRegistered, where the missing path above gives notFound.
    XdgAutostartLoginItem elsewhere(configHome,
                                    dir.filePath("config/autostart/org.corvilant.Corvilant.desktop"));
    EXPECT_EQ(elsewhere.status(), LoginItemStatus::notRegistered);

    EXPECT_TRUE(LaunchAtLogin::set(item, false));
    EXPECT_FALSE(QFile::exists(item.filePath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
}

TEST(LaunchAtLogin, FailuresAreLoggedAndReturnFalse) {
    QTemporaryDir dir;
    const QString executable = dir.filePath("corvilant");
    writeFile(executable, "");
    XdgAutostartLoginItem item(dir.filePath("config"), executable);
    XdgAutostartLoginItem missing(dir.filePath("config"), dir.filePath("gone"));

    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
    // Both items share one config folder, and nothing has been written there yet.
    EXPECT_FALSE(LaunchAtLogin::set(item, false)); // nothing registered
    EXPECT_FALSE(LaunchAtLogin::set(missing, true));
    qInstallMessageHandler(previous);

    // Stops here on a wrong count, because the next lines index the list.
    ASSERT_EQ(logged.size(), 2);
    EXPECT_EQ(logged[0], "Launch at login: The application is not registered as a login item.");
    EXPECT_EQ(logged[1], "Launch at login: The application's executable could not be found.");
    EXPECT_FALSE(QFile::exists(item.filePath()));
}

// A full disk takes only part of the entry: nothing is registered then, and
// no torn entry is left for the desktop to start from.
TEST(LaunchAtLogin, AFullDiskRegistersNothing) {
    TinyFileSystem::run([](const QString& disk) {
        QFile filler(disk + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        ASSERT_EQ(filler.write(QByteArray(4096, 'f')), 4096);
        filler.close();
        // The running test binary serves as the executable because it certainly exists, which
        // leaves writing the entry as the step that fails.
        XdgAutostartLoginItem item(disk + "/config", QCoreApplication::applicationFilePath());

        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
        EXPECT_FALSE(LaunchAtLogin::set(item, true));
        qInstallMessageHandler(previous);

        EXPECT_EQ(logged, QStringList{"Launch at login: No space left on device"});
        // Hidden entries are listed too, so a leftover temporary file with a leading dot would
        // also be noticed.
        EXPECT_EQ(QDir(disk + "/config/autostart")
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{});
        EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    });
}

TEST(LaunchAtLogin, FollowsTheUsersConfigHome) {
    QTemporaryDir dir;
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    // Created without arguments, the item has to find the config folder itself, so the variable is
    // set beforehand.
    XdgAutostartLoginItem item;
    EXPECT_EQ(item.filePath(), dir.path() + "/autostart/org.corvilant.Corvilant.desktop");
    qputenv("XDG_CONFIG_HOME", previous);
}
