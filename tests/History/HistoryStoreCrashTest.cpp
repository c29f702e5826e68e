// The history must survive its process being killed at any moment: after a
// kill every entry folder either loads completely or is skipped, and an entry
// that was saved before stays listed whatever was being rewritten.
#include "History/HistoryStore.h"

#include "Support/UUIDText.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString writer = QStringLiteral(TEST_BINARY_DIR "/history_writer");

// Everything the reader lists must be whole: its bitmap decodes at the size
// written and its record is the one written for that folder.
void expectWholeEntries(const QString& directory, int& listed, QStringList* names = nullptr) {
    HistoryStore store(directory, [] { return 1000; });
    for (const HistoryEntry& e : store.entries()) {
        const QString name = UUIDText::format(e.id);
        if (names)
            *names << name;
        const auto image = store.image(e.id);
        ASSERT_TRUE(image) << name.toStdString();
        EXPECT_EQ(image->size(), QSize(256, 192)) << name.toStdString();
        EXPECT_EQ(e.scale, 2);
        for (const Annotation& a : e.annotations)
            EXPECT_EQ(a.text, name);
        ++listed;
    }
}

} // namespace

TEST(HistoryStoreCrash, EveryFolderLoadsWholeOrIsSkippedAfterAKill) {
    QTemporaryDir temp;
    const QString directory = temp.filePath("History");
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);

    int listed = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess process;
        process.start(writer, {directory, QStringLiteral("churn")});
        ASSERT_TRUE(process.waitForReadyRead(10000)) << "the writer did not start";
        // The writer also loads what earlier rounds left, so a start-up over
        // debris is part of every round.
        QThread::msleep(random.bounded(5, 200));
        process.kill(); // SIGKILL: no clean-up runs
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitStatus(), QProcess::CrashExit) << "killed, not finished";
        expectWholeEntries(directory, listed);
    }
    EXPECT_GT(listed, 0) << "some writes must have completed";
}

// Rewriting a saved entry never loses it: at every moment its previous or its
// new record is on disk, whole. A stopped writer leaves the files exactly as a
// kill at that instant would, so many instants are looked at cheaply, and a
// real kill ends the run.
TEST(HistoryStoreCrash, AKillWhileRewritingKeepsEverySavedEntry) {
    QTemporaryDir temp;
    const QString directory = temp.filePath("History");
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed);

    QProcess process;
    process.start(writer, {directory, QStringLiteral("rewrite")});
    QStringList saved;
    while (true) {
        ASSERT_TRUE(process.canReadLine() || process.waitForReadyRead(10000)) << "the writer did not start";
        const QString line = QString::fromLatin1(process.readLine()).trimmed();
        if (line == "ready")
            break;
        ASSERT_TRUE(line.startsWith("saved ")) << line.toStdString();
        saved << line.mid(6);
    }
    ASSERT_EQ(saved.size(), 3);

    const auto expectSavedEntriesWhole = [&](const char* when) {
        int whole = 0;
        QStringList listed;
        expectWholeEntries(directory, whole, &listed);
        for (const QString& id : saved)
            EXPECT_TRUE(listed.contains(id)) << when << ": " << id.toStdString() << " was lost";
    };
    for (int sample = 0; sample < 200 && !testing::Test::HasFailure(); ++sample) {
        QThread::usleep(random.bounded(200, 5000));
        ASSERT_EQ(::kill(pid_t(process.processId()), SIGSTOP), 0);
        expectSavedEntriesWhole("stopped");
        ASSERT_EQ(::kill(pid_t(process.processId()), SIGCONT), 0);
    }
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitStatus(), QProcess::CrashExit) << "killed, not finished";
    expectSavedEntriesWhole("killed");
}

TEST(HistoryStoreCrash, AQuitRightAfterAddingLeavesBothFiles) {
    QTemporaryDir temp;
    const QString directory = temp.filePath("History");
    QProcess process;
    process.start(writer, {directory, QStringLiteral("once")});
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0);
    const QString id = QString::fromLatin1(process.readAllStandardOutput()).trimmed();

    EXPECT_TRUE(QFile::exists(directory + '/' + id + "/image.png"));
    EXPECT_TRUE(QFile::exists(directory + '/' + id + "/entry.json"));
    int listed = 0;
    expectWholeEntries(directory, listed);
    EXPECT_EQ(listed, 1);
}

// Start-up reads only regular files of a sane size: a FIFO, a device or a huge
// file in place of "entry.json" is skipped (the load neither blocks nor grows
// without end), and the good entry beside them is listed.
TEST(HistoryStoreCrash, StartUpSkipsRecordsThatAreNotPlainFiles) {
    QTemporaryDir temp;
    const QString directory = temp.filePath("History");
    const QString good = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QDir().mkpath(directory + '/' + good);
    {
        QFile json(directory + '/' + good + "/entry.json");
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QString(R"({"id":"%1","date":1,"scale":1,"annotations":[]})").arg(good).toUtf8());
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(directory + '/' + good + "/image.png"));
    }
    const QString fifo = temp.filePath("fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = temp.filePath("big.json");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64(3) << 30)); // sparse: 3 GB of zeros on no disk
    }
    struct Case {
        const char* name;
        std::function<bool(const QString& path)> make;
    };
    const Case cases[] = {
        {"a FIFO", [](const QString& p) { return mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"a link to a FIFO", [&](const QString& p) { return QFile::link(fifo, p); }},
        {"a link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); }},
        {"a 3 GB file", [&](const QString& p) { return QFile::link(big, p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QDir().mkpath(directory + '/' + name);
        QFile::copy(directory + '/' + good + "/image.png", directory + '/' + name + "/image.png");
        ASSERT_TRUE(c.make(directory + '/' + name + "/entry.json"));

        QProcess process;
        process.start(writer, {directory, QStringLiteral("load")});
        const bool finished = process.waitForFinished(60000);
        if (!finished) {
            process.kill();
            process.waitForFinished(10000);
        }
        EXPECT_TRUE(finished) << "the load blocked";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.readAllStandardOutput().trimmed(), "1");
        QDir(directory + '/' + name).removeRecursively();
    }
}
