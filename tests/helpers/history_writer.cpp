// Drives a history store the way the application does, for tests that stop it
// from outside.
//   history_writer DIR churn   adds, edits and removes captures until killed
//   history_writer DIR once    adds one capture and quits at once; prints its id
//   history_writer DIR rewrite adds three captures, prints "saved ID" for each
//                              once both files are on disk, then "ready", then
//                              rewrites their annotations until killed
//   history_writer DIR load    loads the history with 2 GB of address space at
//                              most; prints the number of entries listed
//   history_writer DIR preview MAX OUT
//                              draws the newest entry's preview of MAX pixels
//                              into the PNG file OUT; prints this process's
//                              peak resident memory in KB before and after
#include "History/HistoryStore.h"
#include "Support/UUIDText.h"

#include "PeakMemory.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

// Noise, so that encoding takes a while and the files are of some size.
QImage noise(QRandomGenerator& random) {
    QImage image(256, 192, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    return image;
}

// Every annotation names its entry, so a reader can tell a record that
// belongs to its folder from a mix-up.
std::vector<Annotation> annotationsFor(const QUuid& id, int count) {
    std::vector<Annotation> list;
    for (int i = 0; i < count; ++i) {
        Annotation a;
        a.kind = i % 2 ? Annotation::Kind::arrow : Annotation::Kind::text;
        a.points = {QPointF(i, i), QPointF(i + 10, i + 20)};
        a.text = UUIDText::format(id);
        a.fontSize = 20;
        a.lineWidth = 3;
        list.push_back(a);
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QByteArray mode = argv[2];
    if (mode == "preview" && argc == 5) {
        PeakMemory::reset();
        HistoryStore store(directory, [] { return 12; });
        const long before = PeakMemory::peakKB();
        if (store.entries().empty())
            return 1;
        const auto preview = store.thumbnail(store.entries().front().id, std::atoi(argv[3]));
        if (!preview || !preview->save(QString::fromLocal8Bit(argv[4])))
            return 1;
        std::printf("%ld %ld\n", before, PeakMemory::peakKB());
        return 0;
    }
    if (mode == "load") {
        // A reader that grows without end fails here instead of taking the
        // machine's memory.
        // AddressSanitizer reserves terabytes of address space for its
        // shadow: no such limit can hold there.
#ifndef __SANITIZE_ADDRESS__
        const rlimit limit{2048ul << 20, 2048ul << 20};
        setrlimit(RLIMIT_AS, &limit);
#endif
        HistoryStore store(directory, [] { return 12; });
        std::printf("%zu\n", store.entries().size());
        return 0;
    }
    HistoryStore store(directory, [] { return 12; });
    QRandomGenerator random(QRandomGenerator::global()->generate());

    if (mode == "once") {
        const QUuid id = store.add(CapturedImage{noise(random), 2}, QDateTime::currentDateTimeUtc());
        std::printf("%s\n", qPrintable(UUIDText::format(id)));
        return 0; // the store finishes its queued writes as it goes
    }
    if (mode == "rewrite") {
        std::vector<QUuid> saved;
        for (int i = 0; i < 3; ++i) {
            saved.push_back(store.add(CapturedImage{noise(random), 2}, QDateTime::currentDateTimeUtc()));
            store.updateAnnotations(annotationsFor(saved.back(), 1), std::nullopt, saved.back());
        }
        store.flush();
        for (const QUuid& id : saved)
            std::printf("saved %s\n", qPrintable(UUIDText::format(id)));
        std::printf("ready\n");
        std::fflush(stdout);
        // Records of some size, so that a write takes a while; every round
        // differs from the one before, so every round is written.
        for (int round = 0;; ++round) {
            for (const QUuid& id : saved)
                store.updateAnnotations(annotationsFor(id, 500 + round % 2), std::nullopt, id);
            store.flush();
            QCoreApplication::processEvents();
        }
    }
    if (mode != "churn")
        return 2;
    std::printf("started\n");
    std::fflush(stdout);
    for (int round = 0;; ++round) {
        const QUuid id = store.add(CapturedImage{noise(random), 2}, QDateTime::currentDateTimeUtc());
        store.updateAnnotations(annotationsFor(id, 1 + round % 4), std::nullopt, id);
        if (round % 3 == 0)
            store.updateAnnotations(annotationsFor(id, 2), QRectF(5, 5, 50.5, 40), id);
        if (round % 5 == 4 && store.entries().size() > 2)
            store.remove(store.entries()[1 + random.bounded(int(store.entries().size()) - 1)].id);
        QCoreApplication::processEvents();
        // Keep the worker busy without letting the queue run far ahead.
        if (round % 4 == 3)
            store.flush();
    }
}
