/*
 * Follows one stored capture through loadImage() as its source moves from memory to disk and its
 * image.png is then damaged, replaced by a directory and removed, each step building on the last.
 */
#include "History/HistoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Status = HistoryStore::ImageStatus;

TEST(HistoryStoreImageStatus, GoneOnlyWithoutAFileAndWithoutABitmapInMemory) {
    QTemporaryDir dir;
    HistoryStore history(dir.path() + QStringLiteral("/History"), [] { return 20; });
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QUuid id = history.add({image, 1}, QDateTime::currentDateTimeUtc());
    // Still held in memory (the write may not have run yet).
    EXPECT_EQ(history.loadImage(id).status, Status::available);
    history.flush();
    // The finished write is reported back through a posted event, and no event loop runs here;
    // until it arrives, the bitmap in memory could still answer and hide the file's state.
    QCoreApplication::sendPostedEvents(&history);
    const QString file = history.entryFolder(id) + QStringLiteral("/image.png");

    const auto read = history.loadImage(id);
    EXPECT_EQ(read.status, Status::available);
    ASSERT_TRUE(read.image);
    EXPECT_EQ(read.image->size(), QSize(40, 30));

    // Damaged or not a file: unreadable, the entry stays.
    QFile::remove(file);
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("\x89PNG\r\n\x1a\n garbage");
    }
    EXPECT_EQ(history.loadImage(id).status, Status::unreadable);
    QFile::remove(file);
    // Something still occupies the path, so this counts as unreadable, not gone.
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_EQ(history.loadImage(id).status, Status::unreadable);
    QDir().rmdir(file);

    EXPECT_EQ(history.loadImage(id).status, Status::gone);
    EXPECT_FALSE(history.loadImage(id).image);
}

} // namespace
