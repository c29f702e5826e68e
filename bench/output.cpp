// Time from a capture to the bytes of the clipboard and of each saved format,
// on a screenshot-like 2880×1800 image (flat areas, text-like detail); and the
// longest the GUI thread is held while a tall scrolling capture is copied and
// every format served.
#include "Output/ClipboardService.h"
#include "Output/ImageEncoder.h"
#include "support/BenchUtil.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace {

// A page of text lines, as a scrolling capture of a long document.
QImage tallPage(int width, int height) {
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(QColor(246, 246, 248));
    QPainter p(&page);
    for (int y = 40, row = 0; y < height; y += 26, ++row)
        p.drawText(60, y, QStringLiteral("Line %1 of a long page with some ordinary text in it").arg(row));
    return page;
}

// The longest the GUI thread spends in copy() or in serving one client that
// reads every type the clipboard offers as soon as it holds the copy. The
// steps between (the event loop while workers encode) are left out: on a
// busy machine they stretch with the load, not with the work.
double longestStallMs(ClipboardService& clipboard, const CapturedImage& image, qsizetype* tiffBytes) {
    QClipboard* system = clipboard.pasteboard();
    system->clear();
    QElapsedTimer step, total;
    total.start();
    step.start();
    clipboard.copy(image);
    double longest = double(step.nsecsElapsed()) / 1e6;
    bool served = false;
    while (!served && total.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        step.restart();
        const QMimeData* data = system->mimeData();
        // The TIFF is the last to be offered.
        if (data && data->hasFormat(QStringLiteral("image/tiff"))) {
            served = !data->data(QStringLiteral("image/png")).isEmpty();
            *tiffBytes = data->data(QStringLiteral("image/tiff")).size();
        }
        longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
    }
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QImage pixels(2880, 1800, QImage::Format_RGB32);
    pixels.fill(QColor(246, 246, 248));
    QPainter p(&pixels);
    p.fillRect(0, 0, 2880, 90, QColor(40, 44, 52));
    for (int row = 0; row < 60; ++row)
        p.drawText(120, 160 + row * 26,
                   QStringLiteral("Line %1 of a page with some ordinary text in it").arg(row));
    p.end();
    const CapturedImage image{pixels, 2};

    // A copy until a client reading the clipboard has the PNG; the encode runs
    // in the background, so timing copy() alone would only time its start.
    ClipboardService clipboard;
    int changes = 0;
    QObject::connect(clipboard.pasteboard(), &QClipboard::dataChanged, [&] { ++changes; });
    bench::figure("clipboard copy to png served 2880x1800",
                  bench::medianMs(5,
                                  [&] {
                                      const int before = changes;
                                      clipboard.copy(image);
                                      while (changes == before)
                                          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                                      (void)clipboard.pasteboard()->mimeData()->data(
                                          QStringLiteral("image/png"));
                                  }),
                  "ms");
    bench::settle();
    for (const QSize size : {QSize(1400, 20600), QSize(1800, 20600)}) {
        const CapturedImage tall{tallPage(size.width(), size.height()), 1};
        qsizetype tiffBytes = 0;
        const double stall = longestStallMs(clipboard, tall, &tiffBytes);
        const QByteArray name =
            QStringLiteral("clipboard copy gui stall %1x%2").arg(size.width()).arg(size.height()).toLatin1();
        bench::figure(name.constData(), stall, "ms");
        bench::figure((name + " tiff bytes").constData(), double(tiffBytes), "bytes");
        bench::settle();
    }
    bench::figure("png encode 2880x1800", bench::medianMs(5, [&] { ImageEncoder::png(image); }), "ms");
    bench::figure("tiff lzw encode 2880x1800", bench::medianMs(5, [&] { ImageEncoder::tiffLZW(image); }),
                  "ms");
    bench::figure("jpeg q0.9 encode 2880x1800", bench::medianMs(5, [&] { ImageEncoder::jpeg(image, 0.9); }),
                  "ms");
    bench::figure("heic q0.9 encode 2880x1800", bench::medianMs(3, [&] { ImageEncoder::heic(image, 0.9); }),
                  "ms");
    return 0;
}
