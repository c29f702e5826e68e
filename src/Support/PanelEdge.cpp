/*
 * Cuts panel windows to a shape and paints their shadows, with one way of working under a
 * compositor and another without. ShadowedPanel ties the helpers together: setComposited picks the
 * way, sets the margins and drops the kept shadow picture, resizes reapply the shape, and paints
 * go through paintRoundedShadow. The shape, the content rectangle and the shadow are all derived
 * from m_margins, so that field and the window's geometry have to change together.
 */
#include "Support/PanelEdge.h"

#include "Platform/Compositing.h"
#include "Platform/WindowHints.h"
#include "Support/GaussianBlur.h"

#include <QLayout>
#include <QPainter>

namespace PanelEdge {

bool composited() {
    return Compositing::active();
}

QMargins windowMargins(bool composited) {
    const int m = composited ? windowShadowMargin : 0;
    return {m, m, m, m};
}

// Points are rounded to whole coordinates on the way to the region, so a curve becomes steps.
QRegion maskOf(const QPainterPath& shape) {
    return QRegion(shape.toFillPolygon().toPolygon(), Qt::WindingFill);
}

// A pixel counts as inner when its four direct neighbours are in the mask too. A 5 x 5 square
// leaves 3 x 3 inside, so its rim is 16 pixels.
QRegion rimOf(const QRegion& mask) {
    QRegion inner = mask;
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        inner &= mask.translated(d);
    return mask - inner;
}

void fill(QPainter& painter, const QRegion& region, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The rectangles of a region do not overlap, so a translucent colour is blended once per
    // pixel.
    for (const QRect& r : region)
        painter.fillRect(r, color);
    painter.restore();
}

QImage shadowImage(const QPainterPath& shape, QSize size, qreal dpr, Shadow shadow) {
    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter must end before the blur rewrites the pixels, hence the inner scope.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(shadow.alpha * 255 + 0.5)));
        p.drawPath(shape.translated(0, shadow.offsetY));
    }
    GaussianBlur::blur(image, shadow.blur * dpr);
    // Set last, because the painter above scales by dpr itself; an image that already carried the
    // ratio would be scaled twice.
    image.setDevicePixelRatio(dpr);
    return image;
}

void paintRoundedShadow(QPainter& painter, const QRectF& rect, double radius, Shadow shadow, qreal dpr,
                        QImage& tile) {
    // Beyond `reach` from the rectangle's edge the blur is uniform: the
    // tile holds the corners and one stretchable pixel between them.
    const int reach = int(std::ceil(3 * shadow.blur + std::abs(shadow.offsetY)));
    // With windowShadow and a radius of 10, reach is 3 * 7 + 3 = 24, corner 34, side 58 and the
    // tile 117 logical pixels square.
    const int corner = int(std::ceil(radius)) + reach; // inside the rectangle
    const int side = reach + corner;                    // from the tile's edge to its middle
    const int whole = 2 * side + 1;
    // Only the pixel ratio is compared: a caller that changes the radius or the shadow has to
    // empty the tile itself.
    if (tile.isNull() || !qFuzzyCompare(tile.devicePixelRatio(), dpr)) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(reach, reach, whole - 2 * reach, whole - 2 * reach), radius, radius);
        tile = shadowImage(shape, QSize(whole, whole), dpr, shadow);
    }
    if (rect.width() < 2 * corner || rect.height() < 2 * corner) {
        // Too small for the corners to keep apart: one blur of its own.
        QPainterPath shape;
        shape.addRoundedRect(rect, radius, radius);
        const QRectF around = rect.adjusted(-reach, -reach, reach, reach);
        // Moved so that the surroundings start at the image's origin. This picture is not kept, so
        // small panels blur again on each paint.
        const QImage image = shadowImage(shape.translated(-around.topLeft()), around.size().toSize(), dpr, shadow);
        painter.drawImage(around.topLeft(), image);
        return;
    }
    const QRectF outer = rect.adjusted(-reach, -reach, reach, reach);
    const double xs[] = {outer.left(), outer.left() + side, outer.right() - side, outer.right()};
    const double ys[] = {outer.top(), outer.top() + side, outer.bottom() - side, outer.bottom()};
    // Tile coordinates of the cuts: the middle slice is the single pixel from side to side + 1,
    // stretched to whatever lies between the corners.
    const double us[] = {0, double(side), double(side + 1), double(whole)};
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            const QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            // Source rectangles count the image's own pixels, targets logical ones, hence the
            // factor dpr here alone.
            const QRectF source(QPointF(us[column] * dpr, us[row] * dpr), QPointF(us[column + 1] * dpr, us[row + 1] * dpr));
            if (row == 1 && column == 1)
                continue; // under the panel's own content
            painter.drawImage(target, tile, source);
        }
    }
    painter.restore();
}

void applyShape(QWidget* window, const QPainterPath& shape, bool composited) {
    if (!window)
        return;
    // Each branch also resets what the other one set, so a window can switch between them.
    if (composited) {
        window->clearMask();
        WindowHints::setInputShape(window, maskOf(shape));
    } else {
        WindowHints::setInputShape(window, std::nullopt);
        window->setMask(maskOf(shape));
    }
}

} // namespace PanelEdge

ShadowedPanel::ShadowedPanel(Qt::WindowFlags flags, double radius) : QWidget(nullptr, flags), m_radius(radius) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void ShadowedPanel::setComposited(bool composited) {
    // Read before m_margins changes, since it is computed from the old margins. Content of 200 x
    // 100 at (50, 50) gets a 240 x 140 window at (30, 30) when the margin becomes 20.
    const QRect content = contentGeometry();
    m_composited = composited;
    m_margins = PanelEdge::windowMargins(composited);
    if (layout())
        layout()->setContentsMargins(m_margins);
    setGeometry(content.marginsAdded(m_margins));
    m_shadow = QImage();
    // Called explicitly because setGeometry brings no resize event when the size stays the same.
    applyShape();
    update();
}

QPainterPath ShadowedPanel::shape() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect().marginsRemoved(m_margins)), m_radius, m_radius);
    return path;
}

void ShadowedPanel::applyShape() {
    // Before the native window exists there is nothing to cut; the first
    // resize after creation comes back here.
    if (testAttribute(Qt::WA_WState_Created))
        PanelEdge::applyShape(this, shape(), m_composited);
}

void ShadowedPanel::resizeEvent(QResizeEvent*) {
    applyShape();
}

void ShadowedPanel::paintEvent(QPaintEvent*) {
    if (!m_composited)
        return;
    QPainter p(this);
    PanelEdge::paintRoundedShadow(p, QRectF(rect().marginsRemoved(m_margins)), m_radius, PanelEdge::windowShadow,
                                  devicePixelRatioF(), m_shadow);
}
