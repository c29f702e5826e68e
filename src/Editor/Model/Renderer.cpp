/*
 * Flattens a document into a bitmap and paints annotations with QPainter. The sized `render` lays
 * down the cropped base image, maps image pixels onto the bitmap and hands the list to `draw`,
 * which walks it in stacking order. The single-annotation `draw` sets a round-capped pen and a
 * brush in the annotation's colour between save and restore, so the helpers can take their style
 * from the painter and change it freely. Spotlights are the exception: they share one dimming
 * layer, painted by the list version.
 */
#include "Editor/Model/Renderer.h"

#include "Editor/Model/EffectCache.h"
#include "Editor/Model/TextLayout.h"
#include "Support/Geometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using Kind = AnnotationKind;

double distance(QPointF a, QPointF b) {
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// Qt warns about negative pen widths and draws nothing useful with NaN.
double penWidth(double lineWidth) {
    // Zero is still a pen: Qt strokes it as a hairline one device pixel wide, while `fillDot`
    // draws nothing for it.
    return std::isfinite(lineWidth) && lineWidth > 0 ? lineWidth : 0;
}

QPainterPath segment(QPointF a, QPointF b) {
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    return path;
}

// Qt strokes nothing for a zero-length segment, even with a round cap; the
// other half of a click-sized stroke is this dot.
void fillDot(QPainter& painter, QPointF centre, double diameter) {
    // Written as a negation so that NaN is turned away too.
    if (!(diameter > 0))
        return;
    QPainterPath dot;
    dot.addEllipse(centre, diameter / 2, diameter / 2);
    painter.fillPath(dot, painter.pen().color());
}

// Compares coordinates exactly, since QPointF's own == is fuzzy and could take a tiny stroke for a
// dot. An empty list counts as equal.
bool allEqual(const std::vector<QPointF>& points) {
    return std::all_of(points.begin(), points.end(),
                       [&](QPointF p) { return p.x() == points.front().x() && p.y() == points.front().y(); });
}

// `points` must not be empty, because the dot is placed at its front; `draw` checks the count
// before each call.
void strokeOrDot(QPainter& painter, const QPainterPath& path, const std::vector<QPointF>& points) {
    if (allEqual(points))
        fillDot(painter, points.front(), painter.pen().widthF());
    else
        painter.strokePath(path, painter.pen());
}

// A filled shape gets no outline, so it ends at the path itself; a stroked one reaches half a pen
// width beyond it.
void fillOrStroke(QPainter& painter, const QPainterPath& path, bool fill) {
    if (fill)
        painter.fillPath(path, painter.brush());
    else
        painter.strokePath(path, painter.pen());
}

QColor contrastingText(const RGBAColor& background) {
    // A luminance of exactly 0.5 takes white.
    return background.luminance() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

std::optional<CapturedImage> Renderer::render(const Document& document, bool downscaleToStandard) {
    if (document.image.isNull())
        return std::nullopt;
    const QRectF r = document.exportRect();
    // Scale 2 gives f = 0.5, so a 301 x 200 rectangle becomes 151 x 100. A scale of 1 or less is
    // never enlarged.
    const double f = downscaleToStandard && document.scale > 1 ? 1 / document.scale : 1;
    // At least one pixel: a width of 1 at scale 3 rounds to 0, and the sized `render` would refuse
    // the empty size.
    const int width = int(std::max(1L, std::lround(r.width() * f)));
    const int height = int(std::max(1L, std::lround(r.height() * f)));
    auto bitmap = render(document, QSize(width, height));
    if (!bitmap)
        return std::nullopt;
    // A downscaled bitmap has one pixel per logical pixel, so it reports 1; otherwise the
    // document's density is passed on.
    return CapturedImage{std::move(*bitmap), f != 1 ? 1.0 : document.scale};
}

std::optional<QImage> Renderer::render(const Document& document, QSize size) {
    if (document.image.isNull() || size.isEmpty())
        return std::nullopt;
    const QRectF r = document.exportRect();
    const int width = size.width();
    const int height = size.height();

    QImage bitmap(width, height, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be allocated, and a painter could not begin on it.
    if (bitmap.isNull())
        return std::nullopt;
    // The export rectangle is integral and inside the image, so the base
    // covers every pixel and needs no clearing first. Target and source are
    // both rectangles: a point target would size the image by its device
    // pixel ratio and leave the rest of the bitmap as it was allocated.
    const QRect source = r.toAlignedRect();
    const QRectF target(0, 0, width, height);
    QPainter painter(&bitmap);
    // Replaces the uninitialised pixels outright; blending a translucent base would mix them in.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (width == source.width() && height == source.height()) {
        painter.drawImage(target, document.image, source);
    } else {
        // Area-averaged, which a bilinear draw is not beyond halving; from
        // the crop in place, so that a small result of a huge image never
        // holds a second copy of it.
        const QImage& image = document.image;
        // Wraps the base's own memory, which must outlive `crop`. With 32-bit pixels, 4000 bytes
        // per line and a source at (10, 2), it starts 8000 + 40 bytes in. Depths below a byte
        // cannot be addressed this way and are copied.
        const QImage crop =
            image.depth() % 8 == 0
                ? QImage(image.constBits() + qsizetype(source.y()) * image.bytesPerLine() +
                             qsizetype(source.x()) * (image.depth() / 8),
                         source.width(), source.height(), image.bytesPerLine(), image.format())
                : image.copy(source);
        const QImage scaled = crop.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(target, scaled, QRectF(scaled.rect()));
    }
    // From here on translucent colours must blend with the base instead of replacing it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // Each axis by its own ratio: with an odd size the rounded bitmap is not
    // exactly the rectangle's size times a factor, and one factor would leave
    // its last column or row partly uncovered.
    painter.scale(width / r.width(), height / r.height());
    // Applies to points before the scaling above: with r at (100, 50) and a factor of 0.5, (120,
    // 70) shifts to (20, 20) and lands on (10, 10).
    painter.translate(-r.x(), -r.y());
    draw(document.annotations, document.image, document.scale, painter);
    // Lets go of the bitmap before it is moved into the result, as the painter is still in scope.
    painter.end();
    return bitmap;
}

void Renderer::draw(const std::vector<Annotation>& annotations, const QImage& base, double scale,
                    QPainter& painter) {
    // Gathered ahead of the drawing loop because the layer needs all the frames when the first
    // spotlight comes up.
    std::vector<QRectF> spotlights;
    for (const Annotation& a : annotations) {
        if (a.kind == Kind::spotlight)
            spotlights.push_back(a.frame());
    }
    bool layerDrawn = false;
    for (const Annotation& a : annotations) {
        if (a.kind != Kind::spotlight) {
            draw(a, base, scale, painter);
        } else if (!layerDrawn) {
            // One layer for all spotlights, at the first one's place in the
            // stack: what lies before it is dimmed, what follows is not.
            drawSpotlightLayer(spotlights, base, scale, painter);
            layerDrawn = true;
        }
    }
}

void Renderer::drawSpotlightLayer(const std::vector<QRectF>& frames, const QImage& base, double scale,
                                  QPainter& painter) {
    QPainterPath path;
    // A point inside one frame is enclosed twice, by the image rectangle and the frame, and stays
    // clear; a point outside the frames is enclosed once and is dimmed.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(0, 0, base.width(), base.height()));
    for (const QRectF& f : frames) {
        if (!(f.width() > 0 && f.height() > 0))
            continue;
        // Half the shorter side is the limit: at scale 2 a 100 x 16 frame gets min(12, 50, 8) = 8.
        const double radius = std::min({6 * scale, f.width() / 2, f.height() / 2});
        path.addRoundedRect(f, radius, radius);
    }
    painter.fillPath(path, QColor::fromRgbF(0, 0, 0, 0.55f));
}

void Renderer::draw(const Annotation& a, const QImage& base, double scale, QPainter& painter) {
    // Helpers change the pen, render hints and composition mode; the restore at the end keeps that
    // from the next annotation.
    painter.save();
    const QColor color = a.color.qColor();
    painter.setPen(QPen(color, penWidth(a.lineWidth), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(color);

    switch (a.kind) {
    case Kind::rectangle:
        drawRectangle(a, painter);
        break;
    case Kind::ellipse: {
        QPainterPath path;
        path.addEllipse(a.frame());
        fillOrStroke(painter, path, a.hasBackground);
        break;
    }
    case Kind::line:
        if (a.points.size() == 2)
            strokeOrDot(painter, segment(a.points[0], a.points[1]), a.points);
        break;
    case Kind::arrow:
        drawArrow(a, painter);
        break;
    case Kind::pencil:
        if (!a.points.empty())
            strokeOrDot(painter, smoothPath(a.points), a.points);
        break;
    case Kind::text:
        drawText(a, painter);
        break;
    case Kind::highlighter:
        drawHighlighter(a, painter);
        break;
    case Kind::counter:
        drawCounter(a, scale, painter);
        break;
    case Kind::ruler:
        drawRuler(a, scale, QRectF(base.rect()), painter);
        break;
    case Kind::blur:
    case Kind::pixelate:
        drawEffect(a, base, painter);
        break;
    case Kind::erase:
        // Covers the area with the annotation's stored colour; the base is not consulted.
        painter.fillRect(a.frame(), color);
        break;
    case Kind::spotlight:
        break;
    case Kind::image:
        drawPicture(a, painter);
        break;
    }
    painter.restore();
}

void Renderer::drawRectangle(const Annotation& a, QPainter& painter) {
    const QRectF f = a.frame();
    QPainterPath path;
    if (a.rounded.value_or(false)) {
        // Limited to a quarter of each side, so at least half of it stays straight. Line width 4
        // on 200 x 40 gives min(16, 50, 10) = 10.
        const double radius = std::min({a.lineWidth * 2.5 + 6, f.width() / 4, f.height() / 4});
        path.addRoundedRect(f, radius, radius);
    } else {
        // The pen from `draw` joins lines roundly, which would soften the corners of a
        // square-cornered outline.
        QPen pen = painter.pen();
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        path.addRect(f);
    }
    fillOrStroke(painter, path, a.hasBackground);
}

void Renderer::drawArrow(const Annotation& a, QPainter& painter) {
    if (a.points.size() != 2)
        return;
    const QPointF start = a.points[0];
    const double width = penWidth(a.lineWidth);
    const ArrowGeometry g = arrowGeometry(start, a.points[1], width);

    QPen shaft = painter.pen();
    // A round cap would reach half a line width into the head. The dot below gives the tail its
    // round end, and is all that shows when both points coincide.
    shaft.setCapStyle(Qt::FlatCap);
    painter.strokePath(segment(start, g.shaftEnd), shaft);
    fillDot(painter, start, width);

    QPainterPath head;
    head.setFillRule(Qt::WindingFill);
    head.moveTo(g.tip);
    head.lineTo(g.cornerA);
    head.lineTo(g.cornerB);
    head.closeSubpath();
    painter.fillPath(head, painter.brush());
}

Renderer::ArrowGeometry Renderer::arrowGeometry(QPointF from, QPointF to, double lineWidth) {
    const double length = distance(from, to);
    // Without this the direction below would divide by zero.
    if (length == 0)
        return {to, to, to, to};
    // Never longer than the arrow. Width 5 from (0, 0) to (100, 0) gives a head of 21, the shaft's
    // end at (79, 0) and corners at (79, 8.82) and (79, -8.82).
    const double head = std::min(4.2 * lineWidth, length);
    const QPointF u = (to - from) / length;
    const QPointF shaftEnd = to - head * u;
    const double k = 0.42 * head;
    return {shaftEnd, QPointF(shaftEnd.x() - k * u.y(), shaftEnd.y() + k * u.x()),
            QPointF(shaftEnd.x() + k * u.y(), shaftEnd.y() - k * u.x()), to};
}

QPainterPath Renderer::smoothPath(const std::vector<QPointF>& points) {
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    // A single point is both front and back and yields a zero-length line.
    if (points.size() < 3) {
        path.lineTo(points.back());
        return path;
    }
    // Each inner point is a control point and each curve ends midway to the next, so neighbours
    // meet without a kink. For (0, 0), (10, 10), (20, 0) the one curve ends at (15, 5).
    for (size_t i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    // The last curve stops halfway between the final two points; this covers the rest.
    path.lineTo(points.back());
    return path;
}

void Renderer::drawText(const Annotation& a, QPainter& painter) {
    if (a.text.isEmpty() || a.points.empty())
        return;
    const QRectF f = a.frame();
    const double fs = a.fontSize;
    // Padding in whole pixels, used with or without a plate: size 20 gives 8 across and 4 down.
    const double px = std::round(0.4 * fs), py = std::round(0.18 * fs);
    QColor textColor = a.color.qColor();
    if (a.hasBackground) {
        const double radius = std::min(f.height() / 2, 0.3 * fs);
        QPainterPath plate;
        plate.addRoundedRect(f, radius, radius);
        painter.fillPath(plate, textColor);
        // The plate has taken the annotation's colour, so the text needs another to be readable on
        // it.
        textColor = contrastingText(a.color);
    }
    TextLayout::attributed(a.text, fs, textColor).draw(painter, f.topLeft() + QPointF(px, py));
}

void Renderer::drawPicture(const Annotation& a, QPainter& painter) {
    if (!a.imageData)
        return;
    const auto picture = EffectCache::decoded(*a.imageData, a.id);
    if (!picture)
        return;
    // Stretched to the frame; keeping proportions is the resizing's job. A
    // picture landing pixel for pixel is copied rather than resampled.
    const QRectF frame = a.frame();
    // Needs a transform that at most translates, a frame of the picture's own size, and a corner
    // landing on a whole device pixel; a corner at 10.5 is resampled.
    const bool exact =
        painter.transform().type() <= QTransform::TxTranslate && frame.size() == picture->size() &&
        painter.transform().map(frame.topLeft()) == painter.transform().map(frame.topLeft()).toPoint();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    painter.drawImage(frame, *picture);
}
