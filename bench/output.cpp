// Time from a capture to the bytes of the clipboard and of each saved format,
// on a screenshot-like 2880×1800 image (flat areas, text-like detail).
#include "Output/ClipboardService.h"
#include "Output/ImageEncoder.h"
#include "support/BenchUtil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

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
    bench::figure("clipboard copy to png served 2880x1800", bench::medianMs(5, [&] {
                      clipboard.copy(image);
                      (void)clipboard.pasteboard()->mimeData()->data(QStringLiteral("image/png"));
                  }),
                  "ms");
    bench::settle();
    bench::figure("png encode 2880x1800", bench::medianMs(5, [&] { ImageEncoder::png(image); }), "ms");
    bench::figure("tiff lzw encode 2880x1800", bench::medianMs(5, [&] { ImageEncoder::tiffLZW(image); }),
                  "ms");
    bench::figure("jpeg q0.9 encode 2880x1800", bench::medianMs(5, [&] { ImageEncoder::jpeg(image, 0.9); }),
                  "ms");
    bench::figure("heic q0.9 encode 2880x1800", bench::medianMs(3, [&] { ImageEncoder::heic(image, 0.9); }),
                  "ms");
    return 0;
}
