/*
 * Tests the file-backed settings store against real files in temporary folders. The store keeps
 * its values in memory and writes them to an INI file, first taking in what was changed there by
 * hand. The tests damage, edit, block or link that file around the store's writes, and then open a
 * second store on the same path to see what was really saved. An unreadable file is moved aside
 * with its bytes intact, and a failed write goes to the onWriteFailure callback while the values
 * stay in memory.
 */
#include "Platform/KeyValueStore.h"

#include "support/QtPrinting.h"
#include "support/TinyFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

TEST(KeyValueStore, FileStoreKeepsDataAndTextApartAcrossReopen) {
    QTemporaryDir dir;
    // The subfolder does not exist yet, so the store has to create it before it can write.
    const QString path = dir.filePath("Corvilant/Corvilant.conf");
    {
        SettingsFileStore store(path);
        // Bytes and text must come back as different types. Both hold JSON here, so the content
        // alone could not tell them apart.
        store.setValue("AppSettings", QByteArray(R"({"a":1})"));
        store.setValue("text", QStringLiteral("{\"carbonKeyCode\":18}"));
        store.setValue("flag", false);
        store.setValue("gone", 1);
        store.remove("gone");
        store.sync();
    }
    SettingsFileStore store(path);
    EXPECT_EQ(store.value("AppSettings").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(store.value("AppSettings").toByteArray(), QByteArray(R"({"a":1})"));
    EXPECT_EQ(store.value("text").typeId(), QMetaType::QString);
    // The INI format has no boolean type: false is read back as the text "false", which callers
    // have to expect.
    EXPECT_EQ(store.value("flag").toString(), "false");
    EXPECT_FALSE(store.contains("gone"));
    EXPECT_FALSE(store.value("missing").isValid());
}

namespace {

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so compare the
// result with known content.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Overwrites the file in place. The QFile closes on return, so the bytes are written out before
// the caller goes on.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(KeyValueStore, AWriteHoldsEverythingInMemoryWhateverTheFileBecameMeanwhile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvilant.conf");
    SettingsFileStore store(path);
    store.setValue("Hotkeys/captureScreen", QStringLiteral("{\"carbonKeyCode\":20,\"carbonModifiers\":768}"));
    store.setValue("AppSettings", QByteArray(R"({"a":1})"));
    store.sync();
    // The store is still open and has already saved both keys. Garbage must not be taken for a
    // hand edit that removed them: the next write changes AppSettings only, yet the hotkey has to
    // be in the file again.
    ASSERT_TRUE(writeBytes(path, QByteArray("\x01\x02[Hotk\xff\xfe garbage")));
    store.setValue("AppSettings", QByteArray(R"({"a":2})"));
    store.sync();

    SettingsFileStore reread(path);
    // An empty path means that the rewritten file could be read as it stands and did not have to
    // be set aside.
    EXPECT_TRUE(reread.setAsidePath().isEmpty());
    EXPECT_EQ(reread.value("Hotkeys/captureScreen").toString(),
              "{\"carbonKeyCode\":20,\"carbonModifiers\":768}");
    EXPECT_EQ(reread.value("AppSettings").toByteArray(), QByteArray(R"({"a":2})"));
}

// The file edited by hand while the store holds it: the next write takes in
// every key changed, added or removed there, and a key changed here since
// keeps this store's value.
TEST(KeyValueStore, AHandEditMadeMeanwhileIsTakenInAtTheNextWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvilant.conf");
    SettingsFileStore store(path);
    store.setValue("AppSettings", QStringLiteral("written"));
    store.setValue("Hotkeys/captureArea", QStringLiteral("written"));
    store.setValue("Hotkeys/captureScreen", QStringLiteral("written"));
    store.setValue("both", QStringLiteral("written"));
    // This write fixes the state that later edits are compared with. Without it the store could
    // not tell a key removed by hand from one that was never saved.
    store.sync();
    // Rewritten in place, as an editor saves.
    ASSERT_TRUE(writeBytes(path, "[General]\nAppSettings=by hand\nboth=by hand\nadded=by hand\n"
                                 "[Hotkeys]\ncaptureArea=written\n"));
    // "both" now differs on both sides, by hand in the file and here in memory, and the value set
    // here wins. "AppSettings" was changed only in the file, so there the hand edit wins.
    store.setValue("both", QStringLiteral("here"));
    store.setValue("lastArea", QStringLiteral("here"));

    // The same expectations apply to the store that merged the edit and to a new one reading the
    // file, so the memory and the file cannot drift apart unnoticed.
    const auto check = [](const SettingsFileStore& s) {
        EXPECT_EQ(s.value("AppSettings").toString(), "by hand");
        EXPECT_EQ(s.value("added").toString(), "by hand");
        EXPECT_EQ(s.value("Hotkeys/captureArea").toString(), "written");
        EXPECT_FALSE(s.contains("Hotkeys/captureScreen")) << "removed by hand";
        EXPECT_EQ(s.value("both").toString(), "here");
        EXPECT_EQ(s.value("lastArea").toString(), "here");
    };
    {
        SCOPED_TRACE("in memory");
        check(store);
    }
    {
        SCOPED_TRACE("on disk");
        check(SettingsFileStore(path));
    }
    // Taken in once: the keys are its own again, and a later write of one of
    // them writes this store's value.
    store.setValue("added", QStringLiteral("here"));
    // Had the store gone on treating "added" as edited by hand, the old value would have won over
    // this one. A second store sees the new value without a call to sync.
    EXPECT_EQ(SettingsFileStore(path).value("added").toString(), "here");
    EXPECT_EQ(SettingsFileStore(path).value("AppSettings").toString(), "by hand");
}

TEST(KeyValueStore, AFileThatCannotBeReadIsKeptAsideWithWhatCouldBeRead) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool setAside;
        QStringList readable; // what the new file holds when it is set aside, key=value
    };
    // The binary case passes its length of 10, because it contains a zero byte that would
    // otherwise end it after 4. A missing bracket or a garbled line still lets the settings around
    // it be read, but the file is set aside all the same, as something in it was not understood.
    const Case cases[] = {
        {"text without settings", "this is no settings file\n", true, {}},
        {"binary bytes", QByteArray("\x89\x01\xfe\xff\x00\x10=\x80\n\x9c", 10), true, {}},
        {"a broken section", "[Hotkeys\ncaptureArea=x\n", true, {"Hotkeys/captureArea=x"}},
        {"settings beside a garbled line",
         "[Hotkeys]\ncaptureArea=x\n\x01\xfe=\xff\x02\n[General]\nAppSettings=@ByteArray(kept)\n",
         true,
         {"AppSettings=kept", "Hotkeys/captureArea=x"}},
        {"empty", "", false, {}},
        {"settings", "[Hotkeys]\ncaptureArea=x\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("Corvilant.conf");
        ASSERT_TRUE(writeBytes(path, c.bytes));
        {
            // Opening the store is enough to set the file aside, with no value written. The scope
            // closes it before the new file is examined.
            SettingsFileStore store(path);
            EXPECT_EQ(!store.setAsidePath().isEmpty(), c.setAside);
            if (c.setAside) {
                EXPECT_TRUE(store.setAsidePath().startsWith(path + ".unreadable-"));
                // The copy must match byte for byte, including the parts that could be read, so
                // that nothing of the user's file is lost.
                EXPECT_EQ(fileBytes(store.setAsidePath()), c.bytes);
            }
        }
        if (!c.setAside)
            continue;
        // A new file took its place, with everything that could be read.
        ASSERT_TRUE(QFileInfo(path).isFile());
        const SettingsFileStore reread(path);
        EXPECT_EQ(reread.setAsidePath(), QString());
        // Plain QSettings lists the keys that are really in the file. Keys under [General] have no
        // prefix and come before "Hotkeys/…", which is the order the expected lists use.
        const QSettings written(path, QSettings::IniFormat);
        QStringList held;
        for (const QString& key : written.allKeys())
            held << key + '=' + reread.value(key).toString();
        EXPECT_EQ(held, c.readable);
    }
}

TEST(KeyValueStore, AFailedWriteIsReportedOnceAndTheValuesStay) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Corvilant.conf");
    // A folder at this path makes every write fail, without relying on file permissions, which
    // would not stop a test run as root.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file belongs
    SettingsFileStore store(path);
    QStringList reports;
    store.onWriteFailure = [&](const QString& where, const QString& reason) {
        reports << where + ": " + reason;
    };
    store.setValue("AppSettings", QByteArray("1"));
    store.sync();
    store.setValue("AppSettings", QByteArray("2"));
    store.sync();
    // Two failed writes give a single report, so a lasting fault does not raise a message for each
    // change. The second value is still held in memory.
    EXPECT_EQ(reports, QStringList{path + ": Is a directory"});
    EXPECT_EQ(store.value("AppSettings").toByteArray(), QByteArray("2"));

    // Once writing works again, a later failure is reported again.
    ASSERT_TRUE(QDir(path).removeRecursively());
    store.setValue("AppSettings", QByteArray("3"));
    store.sync();
    // This write must succeed, because success is what allows the next failure to be reported. The
    // folder put back below then brings the count to 2.
    EXPECT_EQ(SettingsFileStore(path).value("AppSettings").toByteArray(), QByteArray("3"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    store.setValue("AppSettings", QByteArray("4"));
    store.sync();
    EXPECT_EQ(reports.size(), 2);
}

// A disk without room for the settings: the write is reported with the
// system's reason, and what was there stays, never an empty or torn file in
// its place.
TEST(KeyValueStore, AWriteTheFullDiskCannotHoldIsReportedAndLeavesTheFileAsItWas) {
    // On an empty disk of one page; on one of two pages beside a file.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "a file there before" : "no file before");
        TinyFileSystem::run(
            [before](const QString& disk) {
                const QString path = disk + "/Corvilant.conf";
                if (before) {
                    QFile file(path);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    ASSERT_GT(file.write("[General]\nAppSettings=@ByteArray(kept)\n"), 0);
                }
                QStringList reasons;
                {
                    SettingsFileStore store(path);
                    store.onWriteFailure = [&](const QString&, const QString& reason) { reasons << reason; };
                    // 6000 bytes need two pages of 4096. The 4k disk has one page in all, and the
                    // 8k disk has one left beside the existing file, so the write cannot fit in
                    // either case.
                    store.setValue("later", QByteArray(6000, 'x'));
                }
                // The braces above also end the store's life, so this single entry shows that
                // closing it adds no second report.
                EXPECT_EQ(reasons, QStringList{"No space left on device"});
                // Hidden files are listed too, so that a temporary file left over from the failed
                // write would be noticed.
                EXPECT_EQ(QDir(disk).entryList(QDir::Files | QDir::Hidden),
                          before ? QStringList{"Corvilant.conf"} : QStringList{});
                const SettingsFileStore reopened(path);
                EXPECT_EQ(reopened.value("AppSettings").toByteArray(),
                          before ? QByteArray("kept") : QByteArray());
                EXPECT_FALSE(reopened.contains("later"));
                EXPECT_TRUE(reopened.setAsidePath().isEmpty());
            },
            before ? QStringLiteral("8k") : QStringLiteral("4k"));
    }
}

// A settings file kept in a dotfiles folder and linked into place: every
// write goes to the link's target and the link stays, also when an
// unreadable target is set aside.
TEST(KeyValueStore, ASettingsFileThatIsALinkStaysALink) {
    // The target is optional because a missing file and an empty one are different cases: without
    // a target, the first write has to create it through the link.
    struct Case {
        const char* name;
        std::optional<QByteArray> target; // none: the link points at nothing yet
        bool setAside;
    };
    const Case cases[] = {
        {"a link to settings", QByteArray("[Hotkeys]\ncaptureArea=x\n"), false},
        {"a link to nothing yet", std::nullopt, false},
        {"a link to an unreadable file", QByteArray("this is no settings file\n"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath("dotfiles/corvilant.conf");
        // The link lies two folders below the temporary one, so its "../../" leads back there. It
        // resolves from the link's own folder, not from the working directory.
        const QString path = dir.filePath("config/Corvilant/Corvilant.conf");
        ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
        ASSERT_TRUE(QDir().mkpath(dir.filePath("config/Corvilant")));
        // Relative, as dotfile managers often make them.
        ASSERT_TRUE(QFile::link("../../dotfiles/corvilant.conf", path));
        if (c.target)
            ASSERT_TRUE(writeBytes(target, *c.target));
        {
            SettingsFileStore store(path);
            EXPECT_EQ(!store.setAsidePath().isEmpty(), c.setAside);
            if (c.setAside) {
                // The copy goes beside the target and not beside the link, so it stays in the
                // folder where the user keeps the real file.
                EXPECT_TRUE(store.setAsidePath().startsWith(target + ".unreadable-"))
                    << store.setAsidePath().toStdString();
                EXPECT_EQ(fileBytes(store.setAsidePath()), *c.target);
            }
            store.setValue("AppSettings", QByteArray(R"({"a":1})"));
            store.sync();
        }
        // Replacing the path with a newly written file would turn the link into a plain file and
        // cut it off from its target. The link must survive and still point to the same place.
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), QFileInfo(target).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(target).isFile());
        // Nothing but the link may be in this folder, neither a temporary file nor a copy set
        // aside.
        EXPECT_EQ(QDir(dir.filePath("config/Corvilant"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"Corvilant.conf"});
        // Read through the target's own path, so the value is shown to be in the real file and not
        // just reachable through the link.
        const SettingsFileStore reread(target);
        EXPECT_EQ(reread.value("AppSettings").toByteArray(), QByteArray(R"({"a":1})"));
        // Only the first case has an earlier setting to keep. The other two start with no target
        // or with nothing readable.
        if (c.target && !c.setAside) {
            EXPECT_EQ(reread.value("Hotkeys/captureArea").toString(), "x");
        }
    }
}
