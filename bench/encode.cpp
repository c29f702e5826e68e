// PNG encoding of a busy 4K desktop: our encoder against Qt's in the same
// run, file sizes, the time a clipboard copy blocks the GUI thread, and the
// first encode in a fresh process.
#include "Output/ClipboardService.h"
#include "Output/ImageEncoder.h"
#include "Support/PNGCodec.h"
#include "support/BenchUtil.h"
#include "support/ScreenshotFixture.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QProcess>
#include <QThread>

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>

namespace {

// Encodes one 4K test screenshot with the app's encoder and, through QImageWriter here, with Qt's,
// and compares times and sizes. One of the app's files is then unpacked to its filtered rows,
// which are compressed again on one core by zlib and libdeflate. After that come clipboard copies,
// and last the program starts itself three times with --first-encode; such a child prints only one
// time and leaves before all other figures. The warm encodes must come before the end, as the
// fresh ones are set against them.
QByteArray qtPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

// What copy and save receive: the renderer's premultiplied output.
CapturedImage rendered() {
    return {bench::screenshot4k().convertToFormat(QImage::Format_ARGB32_Premultiplied), 1};
}

// The filtered rows of one of our files: its IDAT stream inflated.
QByteArray filteredRows(const QByteArray& png) {
    // Walks the chunks behind the 8-byte signature. Each has 4 bytes of length, 4 of type, its
    // data and 4 of checksum: a 13-byte IHDR at 8 puts the next chunk at 8 + 12 + 13 = 33. The
    // data of all IDAT chunks joined forms one zlib stream.
    QByteArray stream;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        // PNG stores its lengths in big-endian order, whatever the machine uses.
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == "IDAT")
            stream += png.mid(at + 8, length);
        at += 12 + length;
    }
    z_stream z{};
    inflateInit(&z);
    // Inflated in a single call, so the buffer must hold everything at once. 2160 rows of 1 filter
    // byte and 3840 × 4 bytes come to 33,179,760, about half of it.
    QByteArray out(64 * 1024 * 1024, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    inflate(&z, Z_FINISH);
    // Cuts off the unused and uninitialised end, which would otherwise be compressed along with
    // the rows.
    out.resize(qsizetype(z.total_out));
    inflateEnd(&z);
    return out;
}

// One core compressing the same filtered rows in 256 KB segments, as the
// encoder cuts them: zlib at libpng's settings against libdeflate, to choose
// the compressor.
void compareCompressors(const QByteArray& rows) {
    constexpr qsizetype segment = 256 * 1024;
    // Twice a segment, so even data that doesn't shrink fits and each segment can be finished in
    // one call.
    QByteArray out(segment * 2, Qt::Uninitialized);
    qsizetype size = 0;
    const double zlibMs = bench::medianMs(3, [&] {
        // The timed body runs several times; without the reset the size would add up over the
        // runs.
        size = 0;
        for (qsizetype at = 0; at < rows.size(); at += segment) {
            z_stream z{};
            // The negative window size asks for a raw deflate stream without header or checksum,
            // the same form that libdeflate_deflate_compress() writes, so the byte counts compare
            // directly.
            deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_FILTERED);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rows.constData() + at));
            // The last segment is usually shorter; the minimum keeps the read inside the rows.
            z.avail_in = uInt(std::min(segment, rows.size() - at));
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, Z_FINISH);
            size += qsizetype(z.total_out);
            deflateEnd(&z);
        }
    });
    bench::figure("zlib6_filtered_4k_one_core_ms", zlibMs, "ms");
    bench::figure("zlib6_filtered_4k_bytes", double(size), "B");
    for (int level : {1, 6}) {
        // Allocated once per level and reused for all segments, outside the timed runs.
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        const double ms = bench::medianMs(3, [&] {
            size = 0;
            for (qsizetype at = 0; at < rows.size(); at += segment)
                size += qsizetype(libdeflate_deflate_compress(c, rows.constData() + at,
                                                              size_t(std::min(segment, rows.size() - at)),
                                                              out.data(), size_t(out.size())));
        });
        libdeflate_free_compressor(c);
        // The level becomes part of the figure's name, as in libdeflate6_filtered_4k_bytes, so the
        // two passes don't overwrite each other.
        const QByteArray name = "libdeflate" + QByteArray::number(level) + "_filtered_4k";
        bench::figure((name + "_one_core_ms").constData(), ms, "ms");
        bench::figure((name + "_bytes").constData(), double(size), "B");
    }
}

} // namespace

int main(int argc, char** argv) {
    // Set before the application object, which reads it; the bench then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The child's part of the last measurement. The picture is prepared before the clock starts,
    // so only the encode is timed, and no other encode has run in this process.
    if (argc > 1 && std::strcmp(argv[1], "--first-encode") == 0) {
        const CapturedImage image = rendered();
        QElapsedTimer timer;
        timer.start();
        const auto png = ImageEncoder::png(image);
        // The parent parses the whole output as one number, so nothing else may be printed to
        // standard output here.
        std::printf("%.3f\n", timer.nsecsElapsed() / 1e6);
        return png ? 0 : 1;
    }

    bench::figure("threads", QThread::idealThreadCount(), "");
    const CapturedImage image = rendered();
    const QImage withDpi = ImageEncoder::withResolution(image.image, image.scale);
    if (qEnvironmentVariableIsSet("ENCODE_BENCH_SAVE")) {
        const QString stem = qEnvironmentVariable("ENCODE_BENCH_SAVE");
        QFile ours(stem + "-ours.png"), qt(stem + "-qt.png");
        if (ours.open(QIODevice::WriteOnly))
            ours.write(*ImageEncoder::png(image));
        if (qt.open(QIODevice::WriteOnly))
            qt.write(qtPng(withDpi));
    }

    std::optional<QByteArray> ours;
    // An untimed encode first, so one-time set-up stays out of the warm median; Qt's encoder gets
    // the same below.
    ImageEncoder::png(image);
    // The last result is kept, as its size is reported and its rows feed the compressor
    // comparison.
    const double oursMs = bench::medianMs(7, [&] { ours = ImageEncoder::png(image); });
    QByteArray qt;
    qt = qtPng(withDpi);
    const double qtMs = bench::medianMs(3, [&] { qt = qtPng(withDpi); });
    bench::figure("png_encode_4k_ms", oursMs, "ms");
    bench::figure("qt_png_encode_4k_ms", qtMs, "ms");
    bench::figure("png_over_qt_ratio", oursMs / qtMs, "x");
    bench::figure("png_size_4k_bytes", double(ours ? ours->size() : 0), "B");
    bench::figure("qt_png_size_4k_bytes", double(qt.size()), "B");
    bench::figure("png_size_over_qt_ratio", double(ours ? ours->size() : 0) / qt.size(), "x");

    // The capture itself (opaque RGB32), as the history writes it.
    const QImage capture = image.image.convertToFormat(QImage::Format_RGB32);
    std::optional<QByteArray> oursRgb;
    const double rgbMs = bench::medianMs(7, [&] { oursRgb = PNGCodec::data(capture); });
    QByteArray qtRgb;
    const double qtRgbMs = bench::medianMs(3, [&] { qtRgb = qtPng(capture); });
    bench::figure("png_encode_4k_rgb32_ms", rgbMs, "ms");
    bench::figure("qt_png_encode_4k_rgb32_ms", qtRgbMs, "ms");
    bench::figure("png_size_over_qt_rgb32_ratio", double(oursRgb ? oursRgb->size() : 0) / qtRgb.size(), "x");

    compareCompressors(filteredRows(*ours));

    // GUI-thread time of one copy; the clipboard is then read back once so
    // each copy starts from the same state.
    ClipboardService clipboard;
    std::vector<double> copies;
    for (int i = 0; i < 5; ++i) {
        // A single timed run per pass, because the read-back has to come between two copies and
        // must not be timed.
        copies.push_back(bench::medianMs(1, [&] { clipboard.copy(image); }));
        QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    }
    std::sort(copies.begin(), copies.end());
    bench::figure("clipboard_copy_4k_ms", copies[copies.size() / 2], "ms");
    QElapsedTimer served;
    // One clock over copy and read, so it includes any encoding that is still going on when the
    // PNG is asked for.
    served.start();
    clipboard.copy(image);
    const QByteArray pasted = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png"));
    bench::figure("clipboard_copy_to_png_served_4k_ms", served.nsecsElapsed() / 1e6, "ms");

    // Fresh processes: median of three.
    std::vector<double> firsts;
    for (int i = 0; i < 3; ++i) {
        QProcess child;
        // Starts this same executable, so the child runs the very encoder measured above.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--first-encode")});
        // A crash, a non-zero exit or 120 s without an end all count as failure, and so does
        // output that isn't a number; the run then stops rather than report a median of fewer
        // values.
        const bool finished = child.waitForFinished(120000) && child.exitStatus() == QProcess::NormalExit &&
                              child.exitCode() == 0;
        bool parsed = false;
        const double ms = child.readAllStandardOutput().trimmed().toDouble(&parsed);
        if (!finished || !parsed) {
            std::fprintf(stderr, "bench encode: a fresh process gave no first encode\n");
            return 1;
        }
        firsts.push_back(ms);
    }
    std::sort(firsts.begin(), firsts.end());
    // The middle of exactly three values, as a missing one has already ended the run.
    bench::figure("first_encode_after_start_4k_ms", firsts[1], "ms");
    // Shows what the first encode costs beyond a warm one: 90 ms against 60 ms gives 1.5.
    bench::figure("first_over_warm_ratio", firsts[1] / oursMs, "x");
    return 0;
}
