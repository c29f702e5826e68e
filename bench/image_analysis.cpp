// Import of a tall scrolling capture and the per-hover pixel questions the
// editor asks of it; the refusal of files that would decode for minutes.
#include "../tests/support/DecodeBombs.h"
#include "Capture/ImageImport.h"
#include "Editor/Model/ImageAnalysis.h"
#include "Editor/Model/PixelBuffer.h"
#include "support/BenchUtil.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>

// Draws one synthetic page and uses it twice: encoded as PNG for the import timing, then as raw
// pixels in one PixelBuffer shared by the editor queries. Import and query results are discarded,
// so a wrong answer still yields a figure.
int main(int argc, char** argv) {
    // Must precede QGuiApplication, which picks its platform plugin on construction; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // A 3000 x 20000 page: white with rows of dark "text" every 40 pixels.
    QImage page(3000, 20000, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels.
    page.fill(Qt::white);
    {
        // The scope ends painting before the page is encoded and shared.
        QPainter p(&page);
        for (int y = 10; y < page.height(); y += 40)
            for (int x = 20; x < page.width() - 200; x += 150)
                p.fillRect(QRect(x, y, 120, 18), QColor(30, 30, 30));
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // For PNG, a low quality value means stronger compression, not lost pixels.
        page.save(&buffer, "PNG", 10);
    }
    bench::figure("tall_png_bytes", png.size() / 1e6, "MB");
    bench::figure("import_tall_png", bench::medianMs(3, [&] { (void)ImageImport::fromData(png); }), "ms");

    // Inside the pixel budget, yet minutes or gigabytes to decode: refused from
    // what their chunks, markers or codes say.
    using namespace decodeBombs;
    const std::pair<const char*, QByteArray> bombs[] = {
        {"refuse_png_text_claiming_2gb", pngClaimingText()},
        {"refuse_png_100_texts_inflating_to_8mb", pngInflatingTexts(100)},
        {"refuse_jpeg_8000x8000_20000_scans", progressiveJpeg(8000, 8000, 20000)},
        {"refuse_gif_frame_coding_41m_pixels", gif(100, 100, 100, 100, longestCodes(10000))},
    };
    // The files are built beforehand, so only the import call is timed.
    for (const auto& [name, bytes] : bombs)
        bench::figure(name, bench::medianMs(5, [&] { (void)ImageImport::fromData(bytes); }), "ms");

    const auto buffer = PixelBuffer::create(page);
    bench::figure("pixel_buffer_create", bench::medianMs(50, [&] { (void)PixelBuffer::create(page); }), "ms");
    // constBits() never detaches; bits() could copy a shared image and so report 0 here.
    bench::figure("pixel_buffer_shares_bits", buffer->image().constBits() == page.constBits() ? 1 : 0,
                  "bool");

    int i = 0;
    // y = 10000.5 falls in the white gap between the bars at 9970-9987 and 10010-10027, while x
    // cycles through 100 to 149.
    bench::figure("text_row_bounds",
                  bench::medianMs(200,
                                  [&] {
                                      (void)ImageAnalysis::textRowBounds(
                                          *buffer, QPointF(100 + (i++ % 50), 10000.5), 80, 112);
                                  }),
                  "ms");
    // Bars start at x = 20 and are 120 wide, so x = 140 is exactly a right edge, and y = 10015
    // lies inside the bar row starting at 10010.
    bench::figure("snap_to_edge",
                  bench::medianMs(200,
                                  [&] {
                                      (void)ImageAnalysis::snapToEdge(*buffer, QPointF(140, 10015),
                                                                      ImageAnalysis::Axis::horizontal, 12,
                                                                      0.12);
                                  }),
                  "ms");
    // The area covers 37.5 of the page's 60 million pixels.
    bench::figure(
        "dominant_border_color_large_area",
        bench::medianMs(
            50, [&] { (void)ImageAnalysis::dominantBorderColor(*buffer, QRectF(100, 100, 2500, 15000)); }),
        "ms");
    return 0;
}
