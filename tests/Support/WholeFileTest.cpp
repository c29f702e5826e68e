#include "Support/WholeFile.h"

#include "support/QtPrinting.h"
#include "support/TinyFileSystem.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// On a disk of one page: what does not fit is a failure, and the name keeps
// what it had (or nothing), never the part that fitted.
TEST(WholeFile, WhatTheDiskCannotHoldIsAFailureAndLeavesWhatWasThere) {
    TinyFileSystem::run([](const QString& disk) {
        struct Case {
            const char* name;
            QByteArray before; // already under the name; none when empty
            qsizetype size;
            WholeFile::Result result;
        };
        // All well below the size Qt writes out at once, so the bytes wait in
        // its buffer.
        const Case cases[] = {
            {"a new file that fits", {}, 1000, WholeFile::Result::written},
            {"a new file of which only a part fits", {}, 6000, WholeFile::Result::cannotWrite},
            {"a file replaced on a full disk", QByteArray(100, 'o'), 200, WholeFile::Result::cannotWrite},
        };
        const QString path = disk + QStringLiteral("/image.png");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (const QString& entry : entries(disk))
                ASSERT_TRUE(QFile::remove(disk + '/' + entry));
            if (!c.before.isEmpty()) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_EQ(file.write(c.before), c.before.size());
            }
            const QByteArray bytes(c.size, 'n');
            QString reason;
            EXPECT_EQ(WholeFile::write(path, bytes, &reason), c.result);
            if (c.result == WholeFile::Result::written) {
                EXPECT_EQ(content(path), bytes);
            } else {
                EXPECT_EQ(reason, QStringLiteral("No space left on device"));
                EXPECT_EQ(content(path), c.before);
            }
            const bool named = !c.before.isEmpty() || c.result == WholeFile::Result::written;
            EXPECT_EQ(entries(disk), named ? QStringList{QStringLiteral("image.png")} : QStringList{});
        }
    });
}

TEST(WholeFile, AFolderThatIsNotThereIsNoFileToWrite) {
    QString reason;
    EXPECT_EQ(WholeFile::write(QStringLiteral("/nonexistent-folder/x.png"), "bytes", &reason),
              WholeFile::Result::cannotCreate);
    EXPECT_FALSE(reason.isEmpty());
}
