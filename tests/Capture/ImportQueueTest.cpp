#include "Capture/ImportQueue.h"

#include "support/FlatPng.h"
#include "support/OneCore.h"
#include "support/OversizedBmp.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void setClipboard(const QList<std::pair<QString, QByteArray>>& data) {
    auto* mime = new QMimeData;
    for (const auto& [type, bytes] : data)
        mime->setData(type, bytes);
    QGuiApplication::clipboard()->setMimeData(mime);
}

// What each import handed back, in the order handed back.
struct Results {
    std::vector<std::pair<QString, ImportQueue::Result>> list;
    ImportQueue::Handler operator()(const QString& name) {
        return [this, name](ImportQueue::Result result) { list.emplace_back(name, std::move(result)); };
    }
    std::optional<QSize> size(size_t i) const {
        const auto& image = list.at(i).second.image;
        return image ? std::optional(image->image.size()) : std::nullopt;
    }
    QStringList names() const {
        QStringList names;
        for (const auto& entry : list)
            names << entry.first;
        return names;
    }
};

class ImportQueueTest : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Some 36 megapixels: slow to decode, a few hundred KB to write.
    QString large() { return file("large.png", flatPng(6000, 6000, qRgb(0, 128, 128), qRgb(0, 128, 128))); }

    QTemporaryDir dir;
    ImportQueue queue;
    Results results;
};

} // namespace

// A large image asked for first is handed back first, however fast the ones
// after it decode; an import that needs no decoding waits its turn too.
TEST_F(ImportQueueTest, ResultsComeBackInTheOrderAskedFor) {
    const QString small = file("small.png", encoded(QSize(30, 20), "png"));
    setClipboard({{"text/plain", "words"}});
    // Nothing ahead: handed back at once.
    queue.importClipboard(results("idle text"));
    ASSERT_EQ(results.list.size(), 1u);
    EXPECT_FALSE(results.list[0].second.image);
    results.list.clear();

    queue.importFile(large(), results("large"));
    queue.importFile(small, results("small"));
    queue.importClipboard(results("text"));
    setClipboard({{"image/png", encoded(QSize(50, 40), "png")}});
    queue.importClipboard(results("clipboard"));
    EXPECT_TRUE(results.list.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == 4; }, 30000));
    EXPECT_EQ(results.names(), QStringList({"large", "small", "text", "clipboard"}));
    EXPECT_EQ(results.size(0), QSize(6000, 6000));
    EXPECT_EQ(results.size(1), QSize(30, 20));
    EXPECT_EQ(results.size(2), std::nullopt);
    EXPECT_EQ(results.size(3), QSize(50, 40));
}

// An offer that does not decode falls through to the next, taken from the
// clipboard only while it still holds what it held when asked.
TEST_F(ImportQueueTest, LaterOffersComeFromTheClipboardAsItWas) {
    const QByteArray tiff = encoded(QSize(70, 60), "tiff");
    setClipboard({{"image/png", "junk"}, {"image/tiff", tiff}});
    queue.importClipboard(results("unchanged"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == 1; }, 10000));
    EXPECT_EQ(results.size(0), QSize(70, 60));

    setClipboard({{"image/png", "junk"}, {"image/tiff", tiff}});
    queue.importClipboard(results("replaced"));
    setClipboard({{"image/tiff", encoded(QSize(90, 80), "tiff")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == 2; }, 10000));
    EXPECT_EQ(results.size(1), std::nullopt);

    setClipboard({{"image/bmp", oversizedBmp()}});
    queue.importClipboard(results("too large"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == 3; }, 10000));
    EXPECT_EQ(results.size(2), std::nullopt);
    EXPECT_TRUE(results.list[2].second.tooLarge);
}

// A decode that is over before the queue has set up its hand-over is still
// handed back later, from the event loop: after the call that asked for it
// has returned and, for the clipboard, after what the caller did next. The
// caller runs on one processor under the idle policy, so the decode it
// starts has ended before the call returns.
TEST_F(ImportQueueTest, ResultsComeBackAfterTheCallEvenWhenTheDecodeEndsFirst) {
    OneCore oneCore;
    const QString small = file("small.png", encoded(QSize(4, 4), "png"));
    // The worker is started here, under the usual policy: one started under
    // the idle policy would share it.
    queue.importFile(small, results("first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == 1; }, 10000));
    for (int run = 0; run < 100; ++run) {
        SCOPED_TRACE(run);
        bool returned = false, handedBack = false, handedBackInside = false;
        {
            IdlePolicy idle;
            queue.importFile(small, [&](ImportQueue::Result) {
                handedBackInside = !returned;
                handedBack = true;
            });
            returned = true;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return handedBack; }, 10000));
        EXPECT_FALSE(handedBackInside);
    }
    const QByteArray tiff = encoded(QSize(7, 6), "tiff");
    for (int run = 0; run < 50; ++run) {
        SCOPED_TRACE(run);
        const size_t before = results.list.size();
        setClipboard({{"image/png", "junk"}, {"image/tiff", tiff}});
        {
            IdlePolicy idle;
            queue.importClipboard(results("replaced"));
            setClipboard({{"text/plain", "other"}});
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return results.list.size() == before + 1; }, 10000));
        EXPECT_EQ(results.size(before), std::nullopt);
    }
}

TEST_F(ImportQueueTest, NothingIsHandedBackOnceTheQueueIsGone) {
    bool called = false;
    {
        ImportQueue gone;
        gone.importFile(large(), [&](ImportQueue::Result) { called = true; });
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(called);
}
