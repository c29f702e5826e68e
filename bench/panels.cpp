// The history window's first frame on a long history, and the memory pinned
// images hold while open and give back once closed.
#include "History/HistoryStore.h"
#include "History/HistoryView.h"
#include "History/HistoryWindowController.h"
#include "Pin/PinWindowController.h"
#include "support/BenchUtil.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// Reads the VmRSS line of the process's status file, given in kB: for "VmRSS:   204800 kB" the
// label is cut off, the first word taken and 204800 / 1024 gives 200. Zero stands for a file that
// did not open or had no such line, not for a real size.
double rssMB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

// The seed sets both hues, so neighbouring images differ: seed 1 gives 37 and 53, seed 10 gives 10
// and 170. The gradient covers the whole image, which matters because a new QImage starts with
// undefined pixels.
QImage screenshotLike(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 230));
    g.setColorAt(1, QColor::fromHsv(seed * 53 % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    for (int y = 20; y < h; y += 24)
        p.drawLine(20, y, w - 20 - (y * 7 % 200), y);
    return image;
}

// Counts the paints of one widget.
struct PaintWatch : QObject {
    int paints = 0;
    // Returning false passes the event on, so the watched widget still paints itself.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char** argv) {
    // Keeps a platform chosen from outside. It has to come before QApplication, which loads the
    // platform plugin as it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const QString directory = dir.filePath(QStringLiteral("History"));
    {
        HistoryStore writer(directory, [] { return 1000; });
        const QDateTime start = QDateTime::currentDateTimeUtc();
        // Each entry is dated ten minutes before the last; the final one, 999 * 600 s back, lies
        // almost seven days in the past.
        for (int i = 0; i < 1000; ++i)
            writer.add({screenshotLike(640, 400, i), 1}, start.addSecs(-i * 600));
        writer.flush();
    }

    HistoryStore history(directory, [] { return 1000; });
    std::vector<double> frames;
    double previewsMs = 0;
    for (int run = 0; run < 7; ++run) {
        QElapsedTimer clock;
        clock.start();
        // Built inside the timed span, so a frame figure covers constructing the window as well as
        // showing it. The store is shared by all seven runs.
        HistoryWindowController controller(history, {}, nullptr, nullptr, [] { return 1000; });
        PaintWatch watch;
        // Installed before show(), or the first paint could go by uncounted and the loop below
        // would keep waiting.
        controller.view()->grid()->installEventFilter(&watch);
        controller.window()->show();
        while (watch.paints == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        frames.push_back(clock.nsecsElapsed() / 1e6);
        if (run == 0) {
            // The visible previews, made off the GUI thread (cached after the first run).
            for (;;) {
                const auto cells = controller.view()->grid()->cells();
                const bool all = std::all_of(cells.begin(), cells.end(), [](HistoryCell* c) {
                    return c->hasPreview() || c->visibleRegion().isEmpty();
                });
                if (all)
                    break;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            // Same clock as the frame, so this figure includes opening the window.
            previewsMs = clock.nsecsElapsed() / 1e6;
        }
    }
    std::sort(frames.begin(), frames.end());
    const double firstFrame = frames[frames.size() / 2];
    bench::figure("history_window_open_1000_ms", firstFrame, "ms");
    bench::figure("history_window_first_previews_ms", previewsMs, "ms");

    // Twenty 4K pins, each painted once, then all closed.
    QCoreApplication::processEvents();
    // Taken with the history windows gone but the store still alive, so its memory is part of the
    // baseline.
    const double before = rssMB();
    {
        std::vector<std::unique_ptr<PinWindowController>> pins;
        for (int i = 0; i < 20; ++i) {
            // At 4 bytes a pixel one such image is about 31.6 MB, so twenty hold roughly 633 MB in
            // pixels alone.
            auto pin = std::make_unique<PinWindowController>(CapturedImage{screenshotLike(3840, 2160, i), 2},
                                                             std::nullopt, QPoint(400 + i * 4, 300 + i * 4));
            pin->show();
            pins.push_back(std::move(pin));
        }
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        bench::figure("rss_before_pins_mb", before, "MB");
        bench::figure("rss_20_pins_mb", rssMB(), "MB");
        for (auto& pin : pins)
            pin->closePin();
        pins.clear();
    }
    // The release of freed memory runs on the next turn of the event loop.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        // Without a running exec() loop, processEvents() leaves deleteLater() objects waiting, so
        // they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QCoreApplication::processEvents();
    bench::figure("rss_after_closing_pins_mb", rssMB(), "MB");
    return 0;
}
