#include "Editor/Model/EffectCache.h"
#include "Editor/Model/Renderer.h"
#include "Support/Drawing.h"
#include "Support/RectMath.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QFont uiFont(double pixelSize, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    const double size = std::isfinite(pixelSize) ? std::clamp(pixelSize, 1.0, 4096.0) : 1.0;
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

// Where the ruler's label plate of `box` goes: beside the line on the side
// of smaller y; where that would cut it at the image's edge, on the other
// side; where neither side keeps it whole, moved inside the image.
QRectF rulerPlate(QPointF s, QPointF e, QPointF n, QSizeF box, double scale, const QRectF& image) {
    // Moved by the box's own extent along the normal, so a steep ruler's
    // wide plate stands beside the line rather than on it.
    const double extent = std::fabs(n.x()) * box.width() / 2 + std::fabs(n.y()) * box.height() / 2;
    const double offset = extent + 6 * scale + 2 * scale;
    const QPointF mid = (s + e) / 2;
    const auto plateOn = [&](double side) {
        const QPointF centre = mid + side * offset * n;
        return QRectF(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height());
    };
    const QRectF preferred = plateOn(n.y() > 0 ? -1 : 1);
    if (image.isEmpty())
        return preferred;
    // A hair of slack: the plate's edges are sums of fractions.
    const QRectF room = image.adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    if (room.contains(preferred))
        return preferred;
    const QRectF other = plateOn(n.y() > 0 ? 1 : -1);
    if (room.contains(other))
        return other;
    // The side that keeps more of it, pushed in; along an axis the image is
    // too small for, it stays where it was.
    const auto kept = [&](const QRectF& r) {
        const QRectF inside = r.intersected(image);
        return inside.width() * inside.height();
    };
    QRectF plate = kept(other) > kept(preferred) ? other : preferred;
    if (plate.width() <= image.width())
        plate.moveLeft(std::clamp(plate.left(), image.left(), image.right() - plate.width()));
    if (plate.height() <= image.height())
        plate.moveTop(std::clamp(plate.top(), image.top(), image.bottom() - plate.height()));
    return plate;
}

} // namespace

void Renderer::drawHighlighter(const Annotation& a, QPainter& painter) {
    if (a.points.size() != 2)
        return;
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    QPen pen = painter.pen();
    QColor color = a.color.qColor();
    color.setAlphaF(0.5f);
    pen.setColor(color);
    pen.setCapStyle(Qt::FlatCap);
    QPainterPath bar;
    bar.moveTo(a.points[0]);
    bar.lineTo(a.points[1]);
    painter.strokePath(bar, pen);
}

void Renderer::drawCounter(const Annotation& a, double scale, QPainter& painter) {
    if (a.points.empty())
        return;
    const QRectF f = a.frame();
    const QColor color = a.color.qColor();
    QPainterPath badge;
    badge.addEllipse(f);
    painter.fillPath(badge, color);

    const double inset = 0.75 * scale;
    QPainterPath ring;
    ring.addEllipse(f.adjusted(inset, inset, -inset, -inset));
    painter.strokePath(ring, QPen(QColor::fromRgbF(1, 1, 1, 0.9f), 1.5 * scale));

    // No rounded design of the UI font here: its bold face stands in.
    const QFont font = uiFont(a.fontSize, QFont::Bold);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(a.text), h = metrics.height();
    painter.setFont(font);
    painter.setPen(a.color.luminance() > 0.5 ? Qt::black : Qt::white);
    painter.drawText(QPointF(f.center().x() - w / 2, f.center().y() - h / 2 + metrics.ascent()), a.text);
}

QString Renderer::rulerLabel(const Annotation& a) {
    if (a.points.size() != 2)
        return {};
    const double length = std::hypot(a.points[1].x() - a.points[0].x(), a.points[1].y() - a.points[0].y());
    return QStringLiteral("%1 px").arg(std::lround(length));
}

void Renderer::drawRuler(const Annotation& a, double scale, const QRectF& image, QPainter& painter) {
    if (a.points.size() != 2)
        return;
    const QPointF s = a.points[0], e = a.points[1];
    const double length = std::hypot(e.x() - s.x(), e.y() - s.y());
    const QPointF n =
        length > 0 ? QPointF(-(e.y() - s.y()) / length, (e.x() - s.x()) / length) : QPointF(0, 1);
    const QPointF d = 6 * scale * n;

    QPainterPath ruler;
    ruler.moveTo(s);
    ruler.lineTo(e);
    ruler.moveTo(s - d);
    ruler.lineTo(s + d);
    ruler.moveTo(e - d);
    ruler.lineTo(e + d);
    const double stroke = 1.5 * scale;
    QPen pen(QColor::fromRgbF(0, 0, 0, 0.35f), stroke + 2 * scale, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter.strokePath(ruler, pen);
    pen.setColor(a.color.qColor());
    pen.setWidthF(stroke);
    painter.strokePath(ruler, pen);

    const QString label = rulerLabel(a);
    const QFont font = uiFont(11 * scale, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const double px = 6 * scale, py = 3 * scale;
    const QSizeF box(std::ceil(Drawing::tabularWidth(font, label)) + 2 * px,
                     std::ceil(metrics.height()) + 2 * py);
    const QRectF boxRect = rulerPlate(s, e, n, box, scale, image);
    QPainterPath plate;
    plate.addRoundedRect(boxRect, 5 * scale, 5 * scale);
    painter.fillPath(plate, QColor::fromRgbF(0, 0, 0, 0.78f));

    painter.setPen(Qt::white);
    Drawing::drawTabular(painter, QPointF(boxRect.x() + px, boxRect.y() + py + metrics.ascent()), font,
                         label);
}

void Renderer::drawEffect(const Annotation& a, const QImage& base, QPainter& painter) {
    const auto area =
        RectMath::intersection(RectMath::integral(a.frame()), QRectF(0, 0, base.width(), base.height()));
    if (!area || !(area->width() >= 1 && area->height() >= 1))
        return;
    const QRect r = area->toRect();
    const auto patch = a.kind == AnnotationKind::blur ? EffectCache::blurred(base, r, a.lineWidth)
                                                      : EffectCache::pixelated(base, r, a.lineWidth);
    if (!patch)
        return;
    // Blocks stay sharp when the canvas zooms.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(r), *patch);
}
