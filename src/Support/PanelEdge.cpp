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

QRegion maskOf(const QPainterPath& shape) {
    return QRegion(shape.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QRegion rimOf(const QRegion& mask) {
    QRegion inner = mask;
    for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        inner &= mask.translated(d);
    return mask - inner;
}

void fill(QPainter& painter, const QRegion& region, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRect& r : region)
        painter.fillRect(r, color);
    painter.restore();
}

QImage shadowImage(const QPainterPath& shape, QSize size, qreal dpr, Shadow shadow) {
    QImage image((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(shadow.alpha * 255 + 0.5)));
        p.drawPath(shape.translated(0, shadow.offsetY));
    }
    GaussianBlur::blur(image, shadow.blur * dpr);
    image.setDevicePixelRatio(dpr);
    return image;
}

void applyShape(QWidget* window, const QPainterPath& shape, bool composited) {
    if (!window)
        return;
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
    const QRect content = contentGeometry();
    m_composited = composited;
    m_margins = PanelEdge::windowMargins(composited);
    if (layout())
        layout()->setContentsMargins(m_margins);
    setGeometry(content.marginsAdded(m_margins));
    m_shadow = QImage();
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
    m_shadow = QImage();
    applyShape();
}

void ShadowedPanel::paintEvent(QPaintEvent*) {
    if (!m_composited)
        return;
    QPainter p(this);
    if (m_shadow.isNull() || m_shadow.size() != (QSizeF(size()) * devicePixelRatioF()).toSize())
        m_shadow = PanelEdge::shadowImage(shape(), size(), devicePixelRatioF(), PanelEdge::windowShadow);
    p.drawImage(QPointF(0, 0), m_shadow);
}
