// Start-up cost of reading the history, and what a capture costs the caller
// of add(): encoding and writing must stay on the history's own worker.
#include "History/HistoryStore.h"
#include "Support/RelativeDate.h"
#include "support/BenchUtil.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

std::vector<Annotation> fewAnnotations(int seed) {
    std::vector<Annotation> list;
    const Annotation::Kind kinds[] = {Annotation::Kind::arrow, Annotation::Kind::rectangle,
                                      Annotation::Kind::text, Annotation::Kind::pencil};
    for (int i = 0; i < 4; ++i) {
        Annotation a;
        a.kind = kinds[i];
        a.color = RGBAColor::palette()[size_t(i)];
        a.lineWidth = 4;
        a.fontSize = 24;
        for (int p = 0; p < (a.kind == Annotation::Kind::pencil ? 40 : 2); ++p)
            a.points.emplace_back(seed + p * 3.5, 100 + p * 1.25);
        if (a.kind == Annotation::Kind::text)
            a.text = QStringLiteral("Look here");
        list.push_back(a);
    }
    return list;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    QTemporaryDir filled;
    const QString directory = filled.filePath("History");
    {
        HistoryStore store(directory, [] { return 1000; });
        QImage tiny(16, 16, QImage::Format_RGB32);
        tiny.fill(Qt::gray);
        const QDateTime start = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < 1000; ++i) {
            const QUuid id = store.add(CapturedImage{tiny, 2}, start.addSecs(i));
            store.updateAnnotations(fewAnnotations(i), QRectF(1, 1, 10, 10), id);
        }
        store.flush();
    }
    size_t loaded = 0;
    const double load = bench::medianMs(15, [&] {
        HistoryStore store(directory, [] { return 1000; });
        loaded = store.entries().size();
    });
    if (loaded != 1000)
        std::fprintf(stderr, "loaded %zu entries, expected 1000\n", loaded);
    bench::figure("history_load_1000_ms", load, "ms");

    QTemporaryDir empty;
    HistoryStore store(empty.filePath("History"), [] { return 5; });
    QImage screen(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(screen.scanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            row[x] = 0xff000000u | quint32((x / 40) * 0x010203 + (y / 30) * 0x030201);
    }
    std::vector<double> times;
    for (int i = 0; i < 9; ++i) {
        store.flush(); // each add starts with an idle worker; not timed
        QCoreApplication::processEvents();
        times.push_back(bench::medianMs(1, [&] {
            store.add(CapturedImage{screen, 1}, QDateTime::currentDateTimeUtc());
        }));
    }
    std::sort(times.begin(), times.end());
    bench::figure("history_add_4k_ms", times[times.size() / 2], "ms");

    // A whole add, from the call until the image is on disk.
    store.flush();
    QCoreApplication::processEvents();
    const double written = bench::medianMs(5, [&] {
        store.add(CapturedImage{screen, 1}, QDateTime::currentDateTimeUtc());
        store.flush();
    });
    bench::figure("history_add_until_written_4k_ms", written, "ms");

    // The texts of the tray menu's and the history window's rows: the
    // farthest dates an entry can carry, and far beyond them.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime far[] = {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), QDateTime(QDate(9999, 12, 31), QTime(23, 59)),
                             QDateTime(QDate(-285000, 1, 1), QTime(0, 0)),
                             QDateTime(QDate(285000, 1, 1), QTime(0, 0))};
    const double relative = bench::medianMs(15, [&] {
        for (const QDateTime& date : far)
            (void)RelativeDate::format(date, now);
    });
    bench::figure("relative_date_4_far_dates_ms", relative, "ms");
    return 0;
}
