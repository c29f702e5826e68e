#include "History/HistoryStore.h"

#include "Editor/Model/Renderer.h"
#include "Editor/Tools/FakeCanvas.h"

#include "Support/RectMath.h"
#include "Support/UUIDText.h"
#include "support/FlatPng.h"
#include "support/QtPrinting.h"
#include "support/TinyFileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>

namespace {

const QDateTime start(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);

CapturedImage capture(int width, int height, QColor color = Qt::darkCyan, double scale = 2) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return CapturedImage{image, scale};
}

Annotation note(const QString& text) {
    Annotation a;
    a.kind = Annotation::Kind::text;
    a.points = {QPointF(3, 4)};
    a.text = text;
    a.fontSize = 24;
    return a;
}

std::vector<QUuid> ids(const HistoryStore& store) {
    std::vector<QUuid> list;
    for (const HistoryEntry& e : store.entries())
        list.push_back(e.id);
    return list;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    QString directory() const { return temp.filePath("data/History"); }
    std::unique_ptr<HistoryStore> makeStore() {
        return std::make_unique<HistoryStore>(directory(), [this] { return limit; });
    }
    // Disk jobs done and their reports back on this thread.
    static void settle(HistoryStore& store) {
        store.flush();
        QCoreApplication::processEvents();
    }
    QString folder(const QUuid& id) const { return directory() + '/' + UUIDText::format(id); }
    QStringList foldersOnDisk() const {
        QStringList names = QDir(directory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    static QStringList names(const std::vector<QUuid>& list) {
        QStringList result;
        for (const QUuid& id : list)
            result << UUIDText::format(id);
        result.sort();
        return result;
    }
    // An entry folder written by hand.
    void writeFolder(const QString& name, const QByteArray& json, bool withImage = true) const {
        QDir().mkpath(directory() + '/' + name);
        QFile file(directory() + '/' + name + "/entry.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        if (withImage) {
            ASSERT_TRUE(capture(8, 6).image.save(directory() + '/' + name + "/image.png"));
        }
    }

    // Stores `entry` over a flat PNG of `size` and draws its 400 px preview
    // into `out` in a process of its own, to see that process's memory:
    // `peakGrowthKB` is how far its peak rose beyond the start.
    void drawPreviewApart(const HistoryEntry& entry, QSize size, QRgb fill, QRgb lastRow, const QString& out,
                          qint64& peakGrowthKB) const {
        writeFolder(UUIDText::format(entry.id), *entry.encoded(), false);
        QFile png(folder(entry.id) + "/image.png");
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write(flatPng(size.width(), size.height(), fill, lastRow));
        png.close();

        QProcess process;
        process.start(QStringLiteral(TEST_BINARY_DIR "/history_writer"),
                      {directory(), "preview", "400", out});
        ASSERT_TRUE(process.waitForFinished(120000));
        ASSERT_EQ(process.exitCode(), 0);
        const QList<QByteArray> peaks = process.readAllStandardOutput().trimmed().split(' ');
        ASSERT_EQ(peaks.size(), 2);
        peakGrowthKB = peaks[1].toLongLong() - peaks[0].toLongLong();
    }

    QTemporaryDir temp;
    int limit = 100;
};

} // namespace

TEST_F(HistoryStoreTest, AddWritesBothFilesIntoPrivateFoldersAndTheyLoadBack) {
    auto store = makeStore();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_FALSE(QFileInfo::exists(directory())) << "created only with the first entry";
    QSignalSpy changed(store.get(), &HistoryStore::entriesChanged);

    QImage image(40, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 10, 60, 128));
    const QUuid id = store->add(CapturedImage{image, 2}, start);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(ids(*store), std::vector<QUuid>{id});
    settle(*store);

    for (const QString& path : {directory(), folder(id)}) {
        const QFile::Permissions p = QFileInfo(path).permissions();
        EXPECT_TRUE(p.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            << path.toStdString();
        EXPECT_FALSE(p & 0x0077) << "no access for group or others: " << path.toStdString();
    }

    QFile png(folder(id) + "/image.png");
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    EXPECT_FALSE(bytes.contains("pHYs")) << "the scale lives in entry.json only";
    EXPECT_EQ(QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32_Premultiplied), image);

    QFile json(folder(id) + "/entry.json");
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const auto stored = HistoryEntry::decode(json.readAll());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == store->entries().front());
    EXPECT_EQ(stored->scale, 2);

    const auto reloaded = makeStore();
    ASSERT_EQ(reloaded->entries().size(), 1u);
    EXPECT_TRUE(reloaded->entries().front() == store->entries().front());
    EXPECT_EQ(reloaded->image(id)->convertToFormat(QImage::Format_ARGB32_Premultiplied), image);
}

TEST_F(HistoryStoreTest, DefaultDirectoryIsInTheDataHome) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", temp.filePath("share").toUtf8());
    EXPECT_EQ(HistoryStore::defaultDirectory(), temp.filePath("share") + "/Corvilant/History");
    qputenv("XDG_DATA_HOME", saved);
}

TEST_F(HistoryStoreTest, LoadingListsCompleteEntriesNewestFirstAndLeavesTheRestOnDisk) {
    const auto make = [](QDateTime date, const std::function<void(QJsonObject&)>& change = {}) {
        HistoryEntry e{QUuid::createUuid(), date, 1, {note("hi")}, std::nullopt};
        QJsonObject o = *e.toJson();
        if (change)
            change(o);
        return std::make_pair(e.id, QJsonDocument(o).toJson());
    };
    struct Case {
        const char* name;
        std::pair<QUuid, QByteArray> record;
        bool withImage = true;
        QString folderName = {}; // the id's own name when empty
        bool listed = true;
    };
    const Case cases[] = {
        {"complete, oldest", make(start)},
        {"complete, newest", make(start.addSecs(60))},
        {"null crop",
         make(start.addSecs(30), [](QJsonObject& o) { o.insert("cropRect", QJsonValue::Null); })},
        {"no image.png", make(start), false, {}, false},
        {"annotation without fontSize",
         make(start,
              [](QJsonObject& o) {
                  QJsonArray list = o.value("annotations").toArray();
                  QJsonObject a = list.at(0).toObject();
                  a.remove("fontSize");
                  list.replace(0, a);
                  o.insert("annotations", list);
              }),
         true,
         {},
         false},
        {"folder renamed by hand", make(start), true, UUIDText::format(QUuid::createUuid()), false},
        {"folder in lower case", make(start), true, QStringLiteral("lower"), false},
        {"not JSON", {QUuid::createUuid(), "{\"id\": "}, true, {}, false},
    };
    std::vector<QUuid> expected;
    QStringList allFolders;
    for (const Case& c : cases) {
        QString name = c.folderName.isEmpty() ? UUIDText::format(c.record.first) : c.folderName;
        if (name == "lower")
            name = UUIDText::format(c.record.first).toLower();
        writeFolder(name, c.record.second, c.withImage);
        allFolders << name;
        if (c.listed)
            expected.push_back(c.record.first);
    }
    QFile stray(directory() + "/notes.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();

    const auto store = makeStore();
    // Newest first: the 60 s entry, the 30 s one, then the oldest.
    EXPECT_EQ(ids(*store), (std::vector<QUuid>{expected[1], expected[2], expected[0]}));
    EXPECT_FALSE(store->entries()[1].cropRect);
    allFolders.sort();
    settle(*store);
    EXPECT_EQ(foldersOnDisk(), allFolders);
    EXPECT_TRUE(stray.exists());
}

// An add killed before its files were written leaves a folder that nothing
// lists: start-up removes it. A folder that still holds one of the files (a
// record keeps the user's annotations), or that is not named like an entry,
// stays.
TEST_F(HistoryStoreTest, StartUpRemovesEntryFoldersLeftEmptyByAKill) {
    const QString uuid = UUIDText::format(QUuid::createUuid());
    struct Case {
        const char* name;
        QString folder;
        QStringList files;
        bool removed;
    };
    const Case cases[] = {
        {"empty", UUIDText::format(QUuid::createUuid()), {}, true},
        {"an unfinished image.png", UUIDText::format(QUuid::createUuid()), {"image.png.XaB3cD"}, true},
        {"image.png alone", UUIDText::format(QUuid::createUuid()), {"image.png"}, false},
        {"entry.json alone", UUIDText::format(QUuid::createUuid()), {"entry.json"}, false},
        {"entry.json and an unfinished image.png",
         UUIDText::format(QUuid::createUuid()),
         {"entry.json", "image.png.XaB3cD"},
         false},
        {"not named like an entry", QStringLiteral("Keep"), {}, false},
        {"lower-case name", UUIDText::format(QUuid::createUuid()).toLower(), {}, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir().mkpath(directory() + '/' + c.folder)) << c.name;
        for (const QString& f : c.files) {
            QFile file(directory() + '/' + c.folder + '/' + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        }
    }
    // A link to an empty folder elsewhere: neither it nor its target goes.
    const QString outside = temp.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, directory() + '/' + uuid));

    auto store = makeStore();
    settle(*store);
    EXPECT_TRUE(store->entries().empty());
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(directory() + '/' + c.folder), !c.removed) << c.name;
    EXPECT_TRUE(QFileInfo(directory() + '/' + uuid).isSymLink());
    EXPECT_TRUE(QFileInfo(outside).isDir());
}

TEST_F(HistoryStoreTest, AnUnreadableFolderGivesAnEmptyHistory) {
    QFile file(temp.filePath("data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(makeStore()->entries().empty());
}

TEST_F(HistoryStoreTest, RemovingDeletesTheFolderEvenRightAfterAdding) {
    auto store = makeStore();
    const QUuid kept = store->add(capture(8, 8), start);
    const QUuid gone = store->add(capture(8, 8), start.addSecs(1));
    QSignalSpy changed(store.get(), &HistoryStore::entriesChanged);
    store->remove(gone); // while its files are still queued
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ids(*store), std::vector<QUuid>{kept});
    EXPECT_FALSE(store->image(gone));
    settle(*store);
    EXPECT_EQ(foldersOnDisk(), names({kept}));

    // A folder that is not listed goes all the same.
    const QUuid unlisted = QUuid::createUuid();
    writeFolder(UUIDText::format(unlisted), "{}");
    store->remove(unlisted);
    settle(*store);
    EXPECT_EQ(foldersOnDisk(), names({kept}));

    // A link in its place is removed, not what it points to.
    const QString outside = temp.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile precious(outside + "/precious.txt");
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    const QUuid linked = QUuid::createUuid();
    ASSERT_TRUE(QFile::link(outside, folder(linked)));
    store->remove(linked);
    settle(*store);
    EXPECT_FALSE(QFileInfo(folder(linked)).isSymLink());
    EXPECT_TRUE(precious.exists());
}

TEST_F(HistoryStoreTest, UpdatesPersistAndEqualOnesWriteNothing) {
    auto store = makeStore();
    const QUuid id = store->add(capture(20, 10), start);
    QSignalSpy changed(store.get(), &HistoryStore::entriesChanged);
    // Right after adding: the update's write runs after the add's.
    store->updateAnnotations({note("first")}, std::nullopt, id);
    EXPECT_EQ(changed.count(), 1);
    settle(*store);
    EXPECT_EQ(makeStore()->entry(id)->annotations, std::vector<Annotation>{store->entry(id)->annotations});

    const QString json = folder(id) + "/entry.json";
    ASSERT_TRUE(QFile::remove(json));
    store->updateAnnotations(store->entry(id)->annotations, std::nullopt, id);
    settle(*store);
    EXPECT_EQ(changed.count(), 1) << "nothing changed";
    EXPECT_FALSE(QFile::exists(json)) << "nothing written";

    // Only the crop, from none to some.
    store->updateAnnotations(store->entry(id)->annotations, QRectF(1, 2, 3, 4), id);
    settle(*store);
    EXPECT_EQ(changed.count(), 2);
    const auto reloaded = makeStore()->entry(id);
    ASSERT_TRUE(reloaded);
    EXPECT_TRUE(*reloaded == *store->entry(id));

    // An unknown id changes nothing; a folder deleted from outside is not
    // recreated, the change stays in memory.
    store->updateAnnotations({}, std::nullopt, QUuid::createUuid());
    EXPECT_EQ(changed.count(), 2);
    ASSERT_TRUE(QDir(folder(id)).removeRecursively());
    store->updateAnnotations({}, std::nullopt, id);
    settle(*store);
    EXPECT_TRUE(store->entry(id)->annotations.empty());
    EXPECT_FALSE(QFileInfo::exists(folder(id)));
}

TEST_F(HistoryStoreTest, PruningKeepsTheNewestUpToTheLimitAndAtLeastOne) {
    struct Case {
        int limit;
        int before;       // entries already there
        size_t remaining; // after one more capture
    };
    const Case cases[] = {{0, 2, 1}, {-3, 1, 1}, {20, 20, 20}, {5, 20, 5}, {3, 1, 2}};
    for (const Case& c : cases) {
        QTemporaryDir scratch;
        limit = 1000;
        auto store = std::make_unique<HistoryStore>(scratch.filePath("History"), [this] { return limit; });
        for (int i = 0; i < c.before; ++i)
            store->add(capture(2, 2), start.addSecs(i));
        const std::vector<QUuid> before = ids(*store);
        limit = c.limit; // asked only when the next capture comes
        ASSERT_EQ(store->entries().size(), size_t(c.before));

        const QUuid newest = store->add(capture(2, 2), start.addSecs(c.before));
        std::vector<QUuid> expected{newest};
        expected.insert(expected.end(), before.begin(), before.begin() + (c.remaining - 1));
        EXPECT_EQ(ids(*store), expected) << "limit " << c.limit;
        store->flush();
        EXPECT_EQ(QDir(scratch.filePath("History")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  qsizetype(c.remaining))
            << "limit " << c.limit;
    }
}

TEST_F(HistoryStoreTest, NeighborsWalkTheListAndStopAtItsEnds) {
    auto store = makeStore();
    EXPECT_FALSE(store->neighbor(std::nullopt, 1));
    const QUuid oldest = store->add(capture(2, 2), start);
    const QUuid middle = store->add(capture(2, 2), start.addSecs(1));
    const QUuid newest = store->add(capture(2, 2), start.addSecs(2));
    struct Case {
        std::optional<QUuid> from;
        int offset;
        std::optional<QUuid> expected;
    };
    const Case cases[] = {
        {std::nullopt, 1, newest}, {QUuid::createUuid(), -1, newest},
        {newest, 1, middle},       {middle, 1, oldest},
        {middle, -1, newest},      {newest, -1, std::nullopt},
        {oldest, 1, std::nullopt}, {newest, 2, oldest},
        {newest, 0, newest},       {oldest, -100000, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = store->neighbor(c.from, c.offset);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected) << c.offset;
    }
    EXPECT_EQ(store->entry(middle)->id, middle);
    EXPECT_FALSE(store->entry(QUuid::createUuid()));
}

TEST_F(HistoryStoreTest, ABitmapStaysInMemoryOnlyWhileItsFileIsMissing) {
    // The history folder cannot be made: a plain file is in the way.
    QFile blocker(temp.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto store = makeStore();
    const CapturedImage unsaved = capture(30, 20, Qt::magenta);
    const QUuid id = store->add(unsaved, start);
    settle(*store);
    ASSERT_TRUE(store->image(id)) << "the capture can still be opened and saved";
    EXPECT_EQ(*store->image(id), unsaved.image);
    EXPECT_EQ(store->pixelSize(id), QSizeF(30, 20));
    EXPECT_TRUE(store->thumbnail(id, 160));
    store->remove(id);
    EXPECT_FALSE(store->image(id));

    // Written: served from the file from then on, so deleting the file from
    // outside leaves nothing to show.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    const QUuid saved = store->add(capture(30, 20), start);
    EXPECT_TRUE(store->image(saved)) << "from memory before the file exists";
    settle(*store);
    EXPECT_EQ(store->image(saved)->size(), QSize(30, 20));
    ASSERT_TRUE(QFile::remove(folder(saved) + "/image.png"));
    EXPECT_FALSE(store->image(saved));
    EXPECT_FALSE(store->pixelSize(saved));
    EXPECT_FALSE(store->thumbnail(saved, 160));
}

// An entry whose files cannot be written is reported, once, and leaves no
// folder behind; one that is written says nothing.
TEST_F(HistoryStoreTest, AnEntryThatCannotBeWrittenIsReportedAndLeavesNothing) {
    QFile blocker(temp.filePath("data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto store = makeStore();
    QSignalSpy failed(store.get(), &HistoryStore::entryNotSaved);
    const QUuid id = store->add(capture(30, 20), start);
    settle(*store);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<QUuid>(), id);
    // The notice says why.
    EXPECT_EQ(failed.at(0).at(1).toString(), "Not a directory");
    EXPECT_FALSE(QFileInfo::exists(folder(id)));
    EXPECT_TRUE(store->entry(id)) << "listed, from memory, for this session";

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    const QUuid saved = store->add(capture(30, 20), start);
    settle(*store);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_TRUE(QFileInfo::exists(folder(saved) + "/image.png"));
}

// An edit the full disk cannot hold: reported once with the system's reason
// however often it is tried again, the record before it left whole; once a
// record is written again, the next failure is told anew.
TEST(HistoryStoreFullDisk, AnEditThatCannotBeWrittenIsReportedOnceAndKeepsTheRecord) {
    TinyFileSystem::run(
        [](const QString& disk) {
            HistoryStore store(disk + QStringLiteral("/History"), [] { return 20; });
            const auto settle = [&] {
                store.flush();
                QCoreApplication::processEvents();
            };
            QSignalSpy failed(&store, &HistoryStore::entryNotSaved);
            const QUuid id = store.add(capture(30, 20), start);
            settle();
            const QString record = store.entryFolder(id) + QStringLiteral("/entry.json");
            const auto content = [&] {
                QFile file(record);
                return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            };
            const QByteArray before = content();
            ASSERT_FALSE(before.isEmpty());
            ASSERT_EQ(failed.count(), 0);

            QFile filler(disk + QStringLiteral("/filler"));
            const auto fill = [&] {
                ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                while (filler.write(QByteArray(4096, 'f')) > 0) {
                }
                filler.close();
            };
            ASSERT_NO_FATAL_FAILURE(fill());
            store.updateAnnotations({note("a")}, std::nullopt, id);
            settle();
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed.at(0).at(0).value<QUuid>(), id);
            EXPECT_EQ(failed.at(0).at(1).toString(), "No space left on device");
            EXPECT_EQ(content(), before);
            EXPECT_EQ(QDir(store.entryFolder(id)).entryList(QDir::Files | QDir::Hidden),
                      (QStringList{"entry.json", "image.png"}));
            EXPECT_EQ(store.entry(id)->annotations.size(), 1u) << "kept in memory";

            store.updateAnnotations({note("a"), note("b")}, std::nullopt, id);
            settle();
            EXPECT_EQ(failed.count(), 1) << "told once";

            ASSERT_TRUE(filler.remove());
            store.updateAnnotations({note("c")}, std::nullopt, id);
            settle();
            EXPECT_EQ(failed.count(), 1);
            EXPECT_EQ(HistoryEntry::decode(content())->annotations.size(), 1u);

            ASSERT_NO_FATAL_FAILURE(fill());
            store.updateAnnotations({note("d"), note("e")}, std::nullopt, id);
            settle();
            EXPECT_EQ(failed.count(), 2) << "a new failure after a write";
        },
        QStringLiteral("64k"));
}

// A disk that fills up while an entry goes out: reported with the system's
// reason, and the half-written folder goes.
TEST_F(HistoryStoreTest, AnEntryTheFullDiskCannotHoldIsReportedAndLeavesNoFolder) {
    TinyFileSystem::run([](const QString& disk) {
        const QString directory = disk + "/History";
        HistoryStore store(directory, [] { return 10; });
        QSignalSpy failed(&store, &HistoryStore::entryNotSaved);
        // Noise: its PNG is far larger than the disk.
        QImage noise(96, 96, QImage::Format_RGB32);
        quint32 seed = 1;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, seed = seed * 1664525u + 1013904223u);
        const QUuid id = store.add({noise, 1}, QDateTime::currentDateTime());
        settle(store);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).value<QUuid>(), id);
        EXPECT_EQ(failed.at(0).at(1).toString(), "No space left on device");
        EXPECT_EQ(QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{});
    });
}

TEST_F(HistoryStoreTest, PixelSizeIsTheCropOrTheBitmap) {
    auto store = makeStore();
    const QUuid id = store->add(capture(64, 48), start);
    EXPECT_EQ(store->pixelSize(id), QSizeF(64, 48)) << "from memory";
    settle(*store);
    EXPECT_EQ(store->pixelSize(id), QSizeF(64, 48)) << "from the file header";
    store->updateAnnotations({}, QRectF(10.5, 10.5, 100, 100), id);
    EXPECT_EQ(store->pixelSize(id), QSizeF(101, 101));
    EXPECT_FALSE(store->pixelSize(QUuid::createUuid()));
}

TEST_F(HistoryStoreTest, PreviewsAreCachedUntilTheEntryChanges) {
    auto store = makeStore();
    int renders = 0;
    // Stands in for the renderer: paints the image in a colour that tells
    // how many annotations it drew, within the crop.
    store->setRenderFunction([&](const Document& d, QSize size) -> std::optional<QImage> {
        ++renders;
        if (d.annotations.size() == 3)
            return std::nullopt; // a failed render
        QImage out(size, QImage::Format_RGB32);
        out.fill(QColor(0, int(d.annotations.size()) * 100, 0));
        return out;
    });
    const QUuid id = store->add(capture(400, 200, Qt::blue), start);

    const auto plain = store->thumbnail(id, 160);
    ASSERT_TRUE(plain) << "from the in-memory bitmap";
    EXPECT_EQ(plain->size(), QSize(160, 80));
    EXPECT_EQ(plain->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(plain->pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(renders, 0) << "nothing to draw over the bitmap";
    EXPECT_EQ(store->thumbnail(id, 160)->cacheKey(), plain->cacheKey());

    store->updateAnnotations({note("a")}, std::nullopt, id);
    store->thumbnail(id, 200); // a size the views do not use is forgotten too
    const auto edited = store->thumbnail(id, 160);
    EXPECT_EQ(edited->pixelColor(5, 5), QColor(0, 100, 0));
    EXPECT_EQ(renders, 2);
    EXPECT_EQ(store->thumbnail(id, 160)->cacheKey(), edited->cacheKey());
    EXPECT_EQ(renders, 2);

    settle(*store); // now read from the file
    store->updateAnnotations({note("a"), note("b")}, QRectF(0, 0, 100, 200), id);
    const auto cropped = store->thumbnail(id, 160);
    EXPECT_EQ(cropped->size(), QSize(80, 160));
    EXPECT_EQ(cropped->pixelColor(5, 5), QColor(0, 200, 0));
    EXPECT_EQ(store->thumbnail(id, 200)->pixelColor(5, 5), QColor(0, 200, 0));

    // A failed render shows the bitmap without annotations.
    store->updateAnnotations({note("a"), note("b"), note("c")}, std::nullopt, id);
    EXPECT_EQ(store->thumbnail(id, 160)->pixelColor(5, 5), QColor(Qt::blue));

    store->remove(id);
    EXPECT_FALSE(store->thumbnail(id, 160)) << "forgotten with the entry";
}

TEST(HistoryPreview, DownscaleNeverEnlargesAndTruncates) {
    struct Case {
        QSize source;
        int maxPixels;
        QSize expected;
    };
    const Case cases[] = {
        {{4000, 1000}, 480, {480, 120}}, {{3024, 1964}, 480, {480, 311}}, {{1964, 3024}, 480, {311, 480}},
        {{300, 200}, 480, {300, 200}},   {{300, 200}, 0, {1, 1}},         {{300, 200}, -5, {1, 1}},
        {{5000, 3}, 160, {160, 1}},      {{480, 480}, 480, {480, 480}},
    };
    for (const Case& c : cases) {
        const QImage source(c.source, QImage::Format_RGB32); // content does not matter
        const auto preview = HistoryStore::downscale(source, c.maxPixels);
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->size(), c.expected)
            << c.source.width() << "x" << c.source.height() << " at " << c.maxPixels;
        EXPECT_EQ(preview->format(), QImage::Format_ARGB32_Premultiplied);
    }
    EXPECT_FALSE(HistoryStore::downscale(QImage(), 480));
}

TEST_F(HistoryStoreTest, PreviewsShowTheAnnotationsByDefault) {
    auto store = makeStore();
    const QUuid id = store->add(capture(400, 200, Qt::blue), start);
    Annotation box;
    box.kind = Annotation::Kind::rectangle;
    box.color = RGBAColor(1, 0, 0, 1);
    box.hasBackground = true;
    box.points = {QPointF(0, 0), QPointF(400, 200)};
    store->updateAnnotations({box}, std::nullopt, id);
    const auto preview = store->thumbnail(id, 160);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pixelColor(80, 40), QColor(Qt::red));
}

// A view that redraws on the signal finds the entry complete: its bitmap and
// size after an add, the edited preview after an update.
TEST_F(HistoryStoreTest, ChangeSignalComesOnceTheEntryIsComplete) {
    auto store = makeStore();
    store->setRenderFunction([](const Document& d, QSize size) -> std::optional<QImage> {
        QImage out(size, QImage::Format_RGB32);
        out.fill(QColor(0, int(d.annotations.size()) * 100, 0));
        return out;
    });
    struct Seen {
        bool image = false;
        std::optional<QSizeF> size;
        std::optional<QColor> preview;
    };
    std::vector<Seen> seen;
    QObject::connect(store.get(), &HistoryStore::entriesChanged, [&] {
        const QUuid id = store->entries().front().id;
        const auto preview = store->thumbnail(id, 160);
        seen.push_back({bool(store->image(id)), store->pixelSize(id),
                        preview ? std::optional<QColor>(preview->pixelColor(5, 5)) : std::nullopt});
    });

    const QUuid id = store->add(capture(400, 200, Qt::blue), start);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].image);
    EXPECT_EQ(seen[0].size, QSizeF(400, 200));
    EXPECT_EQ(seen[0].preview, QColor(Qt::blue));
    ASSERT_EQ(store->thumbnail(id, 160)->pixelColor(5, 5), QColor(Qt::blue)); // cached

    store->updateAnnotations({note("a")}, std::nullopt, id);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].preview, QColor(0, 100, 0)) << "not the preview from before the edit";
    store->updateAnnotations({note("a")}, QRectF(0, 0, 50, 40), id);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].size, QSizeF(50, 40));
}

// A tall scrolling capture is larger than what an arbitrary imported image may
// claim; the history's own files are read at the size their header gives, up
// to the largest capture the app makes, and no further.
TEST_F(HistoryStoreTest, TallCapturesReadBackFromTheirFiles) {
    const QUuid id = QUuid::createUuid();
    const QString name = UUIDText::format(id);
    writeFolder(name, QString(R"({"id":"%1","date":1,"scale":1,"annotations":[]})").arg(name).toUtf8(),
                false);
    {
        QFile png(directory() + '/' + name + "/image.png");
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write(flatPng(4480, 60000, qRgb(0, 128, 128), qRgb(255, 0, 0)));
    }
    auto store = makeStore();
    ASSERT_EQ(ids(*store), std::vector<QUuid>{id});
    EXPECT_EQ(store->pixelSize(id), QSizeF(4480, 60000));
    {
        const auto full = store->image(id);
        ASSERT_TRUE(full);
        ASSERT_EQ(full->size(), QSize(4480, 60000));
        EXPECT_EQ(full->pixel(0, 0), qRgb(0, 128, 128));
        EXPECT_EQ(full->pixel(4479, 59999), qRgb(255, 0, 0));
    }
    // (Previews read the bitmap through the same call; decoding it again here
    // would only double the test's time.)

    // A header beyond any capture is refused before anything is allocated.
    const QUuid huge = QUuid::createUuid();
    const QString hugeName = UUIDText::format(huge);
    writeFolder(hugeName,
                QString(R"({"id":"%1","date":2,"scale":1,"annotations":[]})").arg(hugeName).toUtf8(), false);
    {
        QFile png(directory() + '/' + hugeName + "/image.png");
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        png.write(flatPng(40000, 2, qRgb(0, 0, 0), qRgb(0, 0, 0)).replace(16, 8,
                          QByteArray("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8)));
    }
    auto reloaded = makeStore();
    EXPECT_FALSE(reloaded->image(huge));
    EXPECT_FALSE(reloaded->thumbnail(huge, 160));
}

// Numbers in a stored entry that no capture could have made are brought into
// range at load, so every edit made afterwards can be saved again.
TEST_F(HistoryStoreTest, HostileNumbersNeverMakeAnEntryUnsavable) {
    const QUuid id = QUuid::createUuid();
    const QString name = UUIDText::format(id);
    const QString blur = UUIDText::format(QUuid::createUuid());
    const QString arrow = UUIDText::format(QUuid::createUuid());
    writeFolder(name, QString(R"({"id":"%1","date":1,"scale":1e308,"annotations":[
        {"id":"%2","kind":"blur","color":{"r":1,"g":0,"b":0,"a":1},"lineWidth":1e308,
         "points":[[1e308,-1e308],[50,50]],"text":"","fontSize":12,"hasBackground":false},
        {"id":"%3","kind":"arrow","color":{"r":1,"g":0,"b":0,"a":1},"lineWidth":3,
         "points":[[300,200],[350,250]],"text":"","fontSize":-1e308,"hasBackground":false}]})")
                          .arg(name, blur, arrow)
                          .toUtf8());
    auto store = makeStore();
    ASSERT_EQ(ids(*store), std::vector<QUuid>{id});
    const HistoryEntry loaded = store->entries().front();
    EXPECT_GE(loaded.scale, HistoryEntry::minScale);
    EXPECT_LE(loaded.scale, HistoryEntry::maxScale);
    ASSERT_EQ(loaded.annotations.size(), 2u);
    for (const Annotation& a : loaded.annotations) {
        EXPECT_LE(a.lineWidth, HistoryEntry::maxSize);
        EXPECT_GE(a.fontSize, 0);
        for (const QPointF p : a.points) {
            EXPECT_LE(std::fabs(p.x()), HistoryEntry::maxCoordinate);
            EXPECT_LE(std::fabs(p.y()), HistoryEntry::maxCoordinate);
        }
    }

    // The editor at the entry's scale: draw with each tool that sizes by the
    // scale, move the stored arrow, restyle it, save.
    EditorFixture f(QSize(400, 300), loaded.scale, loaded.annotations, loaded.cropRect);
    double y = 20;
    for (const ToolKind tool : {ToolKind::rectangle, ToolKind::ruler, ToolKind::counter, ToolKind::highlighter}) {
        f.state->setTool(tool);
        f.canvas->gesture({{40, y}, {200, y + 20}});
        y += 70;
    }
    f.state->setTool(ToolKind::select);
    f.canvas->gesture({{325, 225}, {345, 245}});
    ASSERT_EQ(f.annotations().size(), 6u);
    EXPECT_EQ(f.annotations()[1].points[0], QPointF(320, 220));
    store->updateAnnotations(f.annotations(), f.state->document().cropRect, id);
    settle(*store);

    auto reloaded = makeStore();
    ASSERT_EQ(reloaded->entries().size(), 1u);
    EXPECT_EQ(reloaded->entries().front().annotations, f.annotations()) << "every edit was saved";
}

// A stored crop is clipped to the image once, at load: the pixel size, the
// entry every caller reads and the previews all agree.
TEST_F(HistoryStoreTest, StoredCropsAreClippedToTheImageAtLoad) {
    struct Case {
        const char* crop;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {"[[10.5,10.5],[20,20]]", QRectF(10.5, 10.5, 20, 20)},
        {"[[50,40],[100,100]]", QRectF(50, 40, 14, 8)},
        {"[[-50,-50],[1e308,1e308]]", QRectF(0, 0, 64, 48)},
        {"[[60,-10],[-1e308,30]]", QRectF(0, 0, 60, 20)},
        {"[[5,5],[0,0]]", std::nullopt},
        {"[[100,100],[10,10]]", std::nullopt},
        {"[[10,10],[0.25,30]]", QRectF(10, 10, 0.25, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crop);
        const QUuid id = QUuid::createUuid();
        const QString name = UUIDText::format(id);
        writeFolder(name, QString(R"({"id":"%1","date":1,"scale":1,"annotations":[],"cropRect":%2})")
                              .arg(name, c.crop)
                              .toUtf8(),
                    false);
        ASSERT_TRUE(capture(64, 48).image.save(directory() + '/' + name + "/image.png"));
        auto store = makeStore();
        const auto entry = store->entry(id);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(sameCropRect(entry->cropRect, c.expected));
        const QSizeF size = c.expected ? RectMath::integral(*c.expected).size() : QSizeF(64, 48);
        EXPECT_EQ(store->pixelSize(id), size);
        const auto preview = store->thumbnail(id, 480);
        ASSERT_TRUE(preview);
        EXPECT_EQ(QSizeF(preview->size()), size);
        QDir(directory() + '/' + name).removeRecursively();
    }
}

// One hostile entry (ten thousand blurs, a stroke of a million points, a
// megabyte of text) gives the renderer a bounded amount of work; a normal
// entry reaches it whole.
TEST_F(HistoryStoreTest, APreviewDrawsABoundedPartOfAHostileEntry) {
    auto store = makeStore();
    struct Seen {
        size_t annotations = 0, effects = 0, maxPoints = 0;
        qsizetype maxText = 0;
    };
    std::optional<Seen> seen;
    store->setRenderFunction([&](const Document& d, QSize size) -> std::optional<QImage> {
        Seen s;
        s.annotations = d.annotations.size();
        for (const Annotation& a : d.annotations) {
            s.effects += a.kind == Annotation::Kind::blur;
            s.maxPoints = std::max(s.maxPoints, a.points.size());
            s.maxText = std::max(s.maxText, a.text.size());
        }
        seen = s;
        // Drawing the unbounded entry would take minutes: only a bounded one.
        if (s.annotations > 1000 || s.effects > 32 || s.maxPoints > 2000 || s.maxText > 2000)
            return std::nullopt;
        return Renderer::render(d, size);
    });
    const QUuid id = store->add(capture(400, 300, Qt::white), start);

    std::vector<Annotation> hostile;
    Annotation stroke;
    stroke.kind = Annotation::Kind::pencil;
    stroke.color = RGBAColor(1, 0, 0, 1);
    stroke.lineWidth = 4;
    for (int i = 0; i < 1000000; ++i)
        stroke.points.emplace_back(10 + (i % 380), 150 + 100 * std::sin(i / 1000.0));
    hostile.push_back(stroke);
    Annotation text = note(QString(1 << 20, u'x'));
    hostile.push_back(text);
    for (int i = 0; i < 10000; ++i) {
        Annotation blur;
        blur.kind = Annotation::Kind::blur;
        blur.lineWidth = 20000;
        blur.points = {QPointF(0, 0), QPointF(400, 300)};
        hostile.push_back(blur);
    }
    store->updateAnnotations(hostile, std::nullopt, id);
    ASSERT_TRUE(store->thumbnail(id, 160));
    ASSERT_TRUE(seen);
    EXPECT_LE(seen->annotations, 1000u);
    EXPECT_LE(seen->effects, 32u);
    EXPECT_LE(seen->maxPoints, 2000u);
    EXPECT_LE(seen->maxText, 2000);

    // The stroke keeps both ends and its course.
    const Document bounded = HistoryStore::previewDocument(capture(400, 300).image, store->entries().front());
    EXPECT_EQ(bounded.annotations[0].points.front(), stroke.points.front());
    EXPECT_EQ(bounded.annotations[0].points.back(), stroke.points.back());

    std::vector<Annotation> ordinary = {stroke, text};
    ordinary[0].points.resize(500);
    ordinary[1].text = "a note";
    for (int i = 0; i < 20; ++i)
        ordinary.push_back(hostile[2]);
    store->updateAnnotations(ordinary, std::nullopt, id);
    ASSERT_TRUE(store->thumbnail(id, 160));
    EXPECT_EQ(seen->annotations, ordinary.size());
    EXPECT_EQ(HistoryStore::previewDocument(capture(400, 300).image, store->entries().front()).annotations,
              ordinary);
}

// The preview of a huge edited entry is drawn at its own size: cropped, then
// scaled, then annotated; never a second bitmap of the entry's size. Drawn in
// a process of its own to see its peak memory.
TEST_F(HistoryStoreTest, APreviewOfAHugeEditedEntryNeedsNoSecondFullBitmap) {
    const QSize size(8000, 6000);
    const QUuid id = QUuid::createUuid();
    Annotation mark;
    mark.kind = Annotation::Kind::erase;
    mark.color = RGBAColor(1, 0, 0, 1);
    mark.points = {QPointF(4000, 3000), QPointF(5000, 3500)};
    const HistoryEntry entry{id, start, 1, {mark}, QRectF(100, 100, 7800, 5800)};
    const QString out = temp.filePath("preview.png");
    qint64 grownKB = 0;
    ASSERT_NO_FATAL_FAILURE(
        drawPreviewApart(entry, size, qRgb(255, 255, 255), qRgb(255, 255, 255), out, grownKB));
    const qint64 imageKB = qint64(size.width()) * size.height() * 4 / 1024;
    EXPECT_LT(grownKB, imageKB * 13 / 10) << "KB beyond the start, for a bitmap of " << imageKB << " KB";

    // 7800 x 5800 shown as 400 x 297; the mark at (3900...4900, 2900...3400)
    // of the crop lands at (200...251, 148...174).
    const QImage preview(out);
    ASSERT_EQ(preview.size(), QSize(400, 297));
    EXPECT_EQ(preview.pixelColor(225, 161), QColor(Qt::red));
    for (const QPoint p : {QPoint(50, 50), QPoint(195, 161), QPoint(256, 161), QPoint(225, 143), QPoint(225, 179)})
        EXPECT_EQ(preview.pixelColor(p), QColor(Qt::white)) << p.x() << "," << p.y();
}

// The preview of a huge entry without edits is decoded at the preview's size:
// the entry's bitmap never exists whole for it.
TEST_F(HistoryStoreTest, APreviewOfAHugeEntryIsDecodedAtItsOwnSize) {
    const QSize size(12000, 9000);
    const QUuid id = QUuid::createUuid();
    const HistoryEntry entry{id, start, 1, {}, std::nullopt};
    const QString out = temp.filePath("preview.png");
    qint64 grownKB = 0;
    ASSERT_NO_FATAL_FAILURE(drawPreviewApart(entry, size, qRgb(0, 0, 255), qRgb(255, 0, 0), out, grownKB));
    const qint64 imageKB = qint64(size.width()) * size.height() * 4 / 1024;
    EXPECT_LT(grownKB, imageKB / 10) << "KB beyond the start, for a bitmap of " << imageKB << " KB";
    const QImage preview(out);
    ASSERT_EQ(preview.size(), QSize(400, 300));
    EXPECT_EQ(preview.pixelColor(200, 100), QColor(Qt::blue));
}

// Views ask for previews without waiting: they are drawn on a worker thread,
// cached, and announced; one asked for before an edit shows the edit.
TEST_F(HistoryStoreTest, RequestedPreviewsAreDrawnOffTheGuiThread) {
    auto store = makeStore();
    std::atomic<int> onGuiThread = 0, renders = 0;
    QThread* gui = QThread::currentThread();
    store->setRenderFunction([&](const Document& d, QSize size) -> std::optional<QImage> {
        ++renders;
        onGuiThread += QThread::currentThread() == gui;
        QImage out(size, QImage::Format_RGB32);
        out.fill(QColor(0, int(d.annotations.size()) * 100, 0));
        return out;
    });
    const QUuid id = store->add(capture(400, 200, Qt::blue), start);
    QSignalSpy ready(store.get(), &HistoryStore::thumbnailReady);

    store->requestThumbnail(id, 160);
    store->requestThumbnail(id, 160); // merged with the first
    EXPECT_EQ(ready.count(), 0) << "never from within the call";
    ASSERT_TRUE(ready.wait(30000));
    EXPECT_EQ(ready.takeFirst(), (QList<QVariant>{QVariant::fromValue(id), 160}));
    ASSERT_TRUE(store->cachedThumbnail(id, 160));
    EXPECT_EQ(store->cachedThumbnail(id, 160)->pixelColor(5, 5), QColor(Qt::blue));

    // Cached: announced again without drawing.
    store->requestThumbnail(id, 160);
    ASSERT_TRUE(ready.wait(30000));

    // Edited while being drawn: the preview announced is of the edit.
    settle(*store);
    store->requestThumbnail(id, 480);
    store->updateAnnotations({note("a")}, std::nullopt, id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->cachedThumbnail(id, 480).has_value(); }, 30000));
    EXPECT_EQ(store->cachedThumbnail(id, 480)->pixelColor(5, 5), QColor(0, 100, 0));
    EXPECT_EQ(onGuiThread, 0);
    EXPECT_GE(renders, 1);

    // Removed while being drawn: nothing announced, nothing cached. Previews
    // are drawn one after another, so once a later one is announced the
    // earlier one's report has come back.
    ready.clear();
    store->updateAnnotations({note("a"), note("b")}, std::nullopt, id);
    store->requestThumbnail(id, 160);
    store->remove(id);
    const QUuid other = store->add(capture(40, 20), start);
    store->requestThumbnail(other, 160);
    ASSERT_TRUE(ready.wait(30000));
    EXPECT_EQ(ready.takeFirst(), (QList<QVariant>{QVariant::fromValue(other), 160}));
    EXPECT_TRUE(ready.isEmpty());
    EXPECT_FALSE(store->cachedThumbnail(id, 160));

    // A store that goes while a preview is being drawn waits for it.
    store->updateAnnotations({note("c")}, std::nullopt, other);
    store->requestThumbnail(other, 480);
    store.reset();
}
