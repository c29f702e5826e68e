// Flattening and redrawing a 4K document with a full set of annotations, and
// the blur behind the blur effect.
#include "Editor/Model/EffectCache.h"
#include "Editor/Model/Renderer.h"
#include "Support/GaussianBlur.h"
#include "support/BenchUtil.h"
#include "support/Scene.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using bench::make;
using bench::page;

// 60 annotations of every kind at scale 2, ten of them blur or pixelate.
std::vector<Annotation> annotations() {
    std::vector<Annotation> list;
    const RGBAColor red = RGBAColor::red(), yellow(1, 0.85, 0, 1), blue(0.1, 0.4, 1, 1);
    const QByteArray picture = bench::pictureData();
    // Five pairs, a blur with a pixelate 100 below its lower edge, alternating between y = 150 and
    // y = 1050. These ten come first in the list.
    for (int i = 0; i < 5; ++i) {
        const double x = 200 + i * 700, y = 150 + (i % 2) * 900;
        list.push_back(make(AnnotationKind::blur, {{x, y}, {x + 420, y + 300}}, 16, red));
        list.push_back(make(AnnotationKind::pixelate, {{x, y + 400}, {x + 420, y + 700}}, 18, red));
    }
    // Four columns, 900 apart, of eleven annotations each: 44, which brings the list to 54. The
    // flags vary with i so that plain, rounded and filled shapes all occur.
    for (int i = 0; i < 4; ++i) {
        const double x = 100 + i * 900, y = 1200;
        Annotation r = make(AnnotationKind::rectangle, {{x, y}, {x + 500, y + 260}}, 7, red);
        r.rounded = i % 2 == 0;
        r.hasBackground = i == 3;
        list.push_back(r);
        Annotation e = make(AnnotationKind::ellipse, {{x + 40, y + 300}, {x + 400, y + 520}}, 7, blue);
        e.hasBackground = i == 2;
        list.push_back(e);
        list.push_back(make(AnnotationKind::line, {{x, y + 600}, {x + 600, y + 700}}, 7, blue));
        list.push_back(make(AnnotationKind::arrow, {{x + 600, y + 100}, {x + 100, y + 500}}, 10, red));
        // 120 points, 5 apart, span 595 across; k / 9 reaches about 13.2 radians, a little over
        // two waves.
        std::vector<QPointF> stroke;
        for (int k = 0; k < 120; ++k)
            stroke.emplace_back(x + k * 5, y + 780 + 60 * std::sin(k / 9.0));
        list.push_back(make(AnnotationKind::pencil, stroke, 7, red));
        Annotation t = make(AnnotationKind::text, {{x + 50, y - 300}}, 0, i % 2 ? yellow : red);
        t.text = QStringLiteral("Annotation %1\nsecond line").arg(i);
        t.fontSize = 44;
        t.hasBackground = i % 2 == 1;
        list.push_back(t);
        list.push_back(make(AnnotationKind::highlighter, {{x, y + 150}, {x + 700, y + 150}}, 40, yellow));
        Annotation c = make(AnnotationKind::counter, {{x + 560, y - 60}}, 0, red);
        c.text = QString::number(i + 1);
        c.fontSize = 32;
        list.push_back(c);
        list.push_back(make(AnnotationKind::ruler, {{x, y + 900}, {x + 640, y + 860}}, 0, yellow));
        list.push_back(
            make(AnnotationKind::erase, {{x + 700, y + 20}, {x + 840, y + 60}}, 0, RGBAColor::white()));
        Annotation img = make(AnnotationKind::image, {{x + 100, y + 350}, {x + 420, y + 550}}, 0, red);
        img.imageData = picture;
        list.push_back(img);
    }
    // Index 40 falls in the third column, between its counter and its ruler, so this spotlight has
    // annotations on both sides in the list. The insert needs at least 40 entries to be there
    // already.
    list.insert(list.begin() + 40, make(AnnotationKind::spotlight, {{1000, 300}, {2400, 1100}}, 0, red));
    list.push_back(make(AnnotationKind::spotlight, {{2600, 1400}, {3400, 1900}}, 0, red));
    // Tops the list up to 60: it holds 56 here, so four arrows are added, starting at x = 2340,
    // 2380, 2420 and 2460 because the size grows with each one.
    while (list.size() < 60)
        list.push_back(
            make(AnnotationKind::arrow, {{100.0 + list.size() * 40, 2000}, {300, 1800}}, 10, blue));
    return list;
}

} // namespace

int main(int argc, char** argv) {
    // Replaces any platform set from outside, and must precede the application object. That object
    // is needed even without a window, since drawing text uses Qt's font system.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const Document document{page(3840, 2160), 2, annotations(), std::nullopt};
    bench::figure("annotations", double(document.annotations.size()), "count");

    bench::figure("render_full_ms",
                  bench::medianMs(7,
                                  [&] {
                                      // Cleared inside each timed run, so no run profits from
                                      // effects kept by the one before. The downscaled render and
                                      // the redraws below do not clear, and start from whatever
                                      // the cache then holds.
                                      EffectCache::clear();
                                      (void)Renderer::render(document, false);
                                  }),
                  "ms");
    bench::figure("render_downscaled_ms", bench::medianMs(7, [&] { (void)Renderer::render(document, true); }),
                  "ms");

    // The canvas: the base image, then the annotations over it.
    QImage target(document.image.size(), QImage::Format_ARGB32_Premultiplied);
    // The baseline for the ratio below. The painter is destroyed as the lambda returns, so
    // finishing the painting is inside the measured time here too.
    const double plain = bench::medianMs(21, [&] {
        QPainter p(&target);
        p.drawImage(QPoint(0, 0), document.image);
    });
    // medianMs() hands back only the median, so each redraw also times itself and stores its
    // result here, for the best run to be picked out afterwards.
    std::vector<double> redraws;
    const double redraw = bench::medianMs(21, [&] {
        QElapsedTimer timer;
        timer.start();
        QPainter p(&target);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        p.drawImage(QPoint(0, 0), document.image);
        Renderer::draw(document.annotations, document.image, document.scale, p);
        // Ended by hand so that the inner timer is read after the painter has finished; its
        // destructor would run only after the reading.
        p.end();
        redraws.push_back(timer.nsecsElapsed() / 1e6);
    });
    bench::figure("plain_draw_image_ms", plain, "ms");
    bench::figure("render_cached_redraw_ms", redraw, "ms");
    // Qt hands large translucent fills to its own thread pool; on a busy
    // machine the median carries the wait for those threads, the best run less.
    bench::figure("render_cached_redraw_best_ms", *std::min_element(redraws.begin(), redraws.end()), "ms");
    // A redraw of 10 ms over a plain draw of 4 ms gives 2.5. Both draw the base image, so a value
    // near 1 would mean the annotations add almost nothing.
    bench::figure("render_overhead_ratio", redraw / plain, "x");

    // The blur tool's middle size at 1x, then the short-kernel and the wide ends.
    const QImage patch =
        document.image.copy(1000, 500, 800, 600).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Each pair is a figure's name and the sigma passed to the blur. The patch is cut out and
    // converted once, above, so neither step counts towards these times.
    const std::pair<const char*, double> blurs[] = {
        {"blur_800x600_ms", 8}, {"blur_800x600_sigma1_5_ms", 1.5}, {"blur_800x600_sigma36_ms", 36}};
    for (const auto& [name, sigma] : blurs)
        bench::figure(name, bench::medianMs(15, [&] { (void)GaussianBlur::blurred(patch, sigma); }), "ms");
    return 0;
}
