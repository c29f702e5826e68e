// Row signatures plus alignment of one 1920x1080 frame against the previous
// one, compared with a single pass that reads every byte of the frame; and the
// peak memory of a whole capture of a 4K area.
#include "Capture/ScrollStitcher.h"

#include "support/BenchUtil.h"

#include <QRandomGenerator>
#include <QThreadPool>

#include <sys/resource.h>

#include <cstdint>

namespace {

// A page of text-like rows: runs of noisy "ink" rows between blank lines, with
// a sticky header and footer, as a browser window would show it.
QImage page(int width, int height) {
    QImage img(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        const bool blank = y % 24 >= 18;
        for (int x = 0; x < width; ++x)
            row[x] = blank ? qRgb(255, 255, 255) : (rng.generate() | 0xff000000u);
    }
    return img;
}

// The content from row `top`, under a fixed toolbar and over a fixed status
// bar (both textured, as bars with text are).
QImage frameAt(const QImage& content, const QImage& bars, int top, int height, int header, int footer) {
    QImage frame = content.copy(0, top, content.width(), height);
    for (int y = 0; y < header; ++y)
        std::copy_n(bars.constScanLine(y), frame.bytesPerLine(), frame.scanLine(y));
    for (int y = height - footer; y < height; ++y)
        std::copy_n(bars.constScanLine(y), frame.bytesPerLine(), frame.scanLine(y));
    return frame;
}

double peakMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A 3840x2160 area over 500 steps of a page that creeps a few rows a step, as
// a page that moves by itself does, and the image drawn at the end: the growth
// of the process's peak memory over the page and its frames alone.
double captureGrowthMb() {
    constexpr int w = 3840, h = 2160, steps = 500, creep = 8;
    const QImage content = page(w, h + steps * creep);
    const QImage bars = page(w, h).mirrored();
    const double before = peakMb();
    {
        ScrollStitcher s(ScrollStitcher::Direction::down, 60000, creep);
        for (int i = 0; i <= steps; ++i) {
            if (s.append(frameAt(content, bars, i * creep, h, 64, 40)).kind !=
                ScrollStitcher::AppendResult::Kind::appended)
                std::printf("warning: frame %d did not align\n", i);
        }
        if (!s.makeImage())
            std::printf("warning: no image\n");
    }
    return peakMb() - before;
}

} // namespace

int main() {
    // First, while the process's peak is still low.
    bench::figure("stitch_4k_500_steps_peak_growth_mb", captureGrowthMb(), "MB");

    constexpr int w = 1920, h = 1080, shift = 540;
    const QImage content = page(w, h + shift);
    const QImage bars = page(w, h).mirrored();
    const QImage first = frameAt(content, bars, 0, h, 64, 40);
    const QImage second = frameAt(content, bars, shift, h, 64, 40);

    ScrollStitcher base(ScrollStitcher::Direction::down, 60000, shift);
    base.append(first);

    volatile bool ok = true;
    const double stitchMs = bench::medianMs(41, [&] {
        ScrollStitcher s = base;
        const auto result = s.append(second);
        ok = ok && result.kind == ScrollStitcher::AppendResult::Kind::appended;
    });

    volatile std::uint64_t sink = 0;
    const double readMs = bench::medianMs(41, [&] {
        std::uint64_t sum = 0;
        for (int y = 0; y < h; ++y) {
            const auto* p = reinterpret_cast<const std::uint32_t*>(second.constScanLine(y));
            for (int x = 0; x < w; ++x)
                sum += p[x];
        }
        sink = sink + sum;
    });

    const auto sig = RowSignature::fromImage(second);
    const double signatureMs =
        bench::medianMs(41, [&] { sink = sink + RowSignature::fromImage(second)->hashes[0]; });
    const double alignMs = bench::medianMs(
        41, [&] { sink = sink + ScrollStitcher::align(*base.lastSignature(), *sig, shift)->offset; });

    // The same on one core: what a busy or small machine pays.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const double singleMs = bench::medianMs(41, [&] {
        ScrollStitcher s = base;
        s.append(second);
    });

    if (!ok)
        std::printf("warning: frames did not align\n");
    bench::figure("stitch_frame_1080p_ms", stitchMs, "ms");
    bench::figure("stitch_read_pass_1080p_ms", readMs, "ms");
    bench::figure("stitch_over_read_ratio", stitchMs / readMs, "x");
    bench::figure("stitch_signature_1080p_ms", signatureMs, "ms");
    bench::figure("stitch_frame_1080p_one_core_ms", singleMs, "ms");
    bench::figure("stitch_align_1080p_ms", alignMs, "ms");
    return 0;
}
