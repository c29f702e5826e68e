#include "Pin/PinImageView.h"

#include "Platform/Compositing.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

constexpr double cornerRadius = 4;

} // namespace

PinImageView::PinImageView(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setObjectName(QStringLiteral("PinImageView"));
}

void PinImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal dpr = devicePixelRatioF();
    const QSize device = (QSizeF(size()) * dpr).toSize();
    // One smooth scale per size: drawing a 4K bitmap scaled on every paint
    // would be slow, and the full bitmap stays the one copied and edited.
    if (m_scaled.size() != device && !m_image.isNull() && !device.isEmpty()) {
        m_scaled = QPixmap::fromImage(m_image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    p.setClipPath(clip);
    p.drawPixmap(QRectF(rect()), m_scaled, QRectF(m_scaled.rect()));
    p.setClipping(false);
    QColor border(0, 0, 0);
    border.setAlphaF(0.15f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
}

void PinImageView::resizeEvent(QResizeEvent*) {
    updateMask();
}

void PinImageView::updateMask() {
    // Without a compositor the clear corners would read black.
    QWidget* top = window();
    if (Compositing::active() || !top)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(top->rect()), cornerRadius, cornerRadius);
    top->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

Qt::Edges PinImageView::edgesAt(QPoint pos) const {
    Qt::Edges edges;
    if (pos.x() < edgeGrip)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - edgeGrip)
        edges |= Qt::RightEdge;
    if (pos.y() < edgeGrip)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - edgeGrip)
        edges |= Qt::BottomEdge;
    return edges;
}

void PinImageView::mousePressEvent(QMouseEvent* event) {
    window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressFrame = window()->geometry();
    m_edges = edgesAt(event->position().toPoint());
    m_press = m_edges ? Press::resizing : Press::pending;
}

void PinImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (m_press == Press::none) {
        const Qt::Edges edges = edgesAt(event->position().toPoint());
        const bool diagonal = (edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge));
        const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge);
        setCursor(!edges                              ? Qt::ArrowCursor
                  : diagonal                          ? (falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
                  : edges & (Qt::LeftEdge | Qt::RightEdge) ? Qt::SizeHorCursor
                                                      : Qt::SizeVerCursor);
        return;
    }
    const QPoint delta = global - m_pressGlobal;
    if (m_press == Press::pending) {
        // Moving waits for the threshold, so a double-click stays a double-click.
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return;
        m_press = Press::moving;
    }
    if (m_press == Press::moving) {
        window()->move(m_pressFrame.topLeft() + delta);
        return;
    }
    // Resizing keeps the pin's proportions; the opposite edge stays put.
    const double aspect = m_aspect.width() > 0 && m_aspect.height() > 0
                              ? double(m_aspect.height()) / m_aspect.width()
                              : double(m_pressFrame.height()) / std::max(1, m_pressFrame.width());
    double dw = 0;
    if (m_edges & Qt::RightEdge)
        dw = delta.x();
    else if (m_edges & Qt::LeftEdge)
        dw = -delta.x();
    double dh = 0;
    if (m_edges & Qt::BottomEdge)
        dh = delta.y();
    else if (m_edges & Qt::TopEdge)
        dh = -delta.y();
    double width = m_pressFrame.width() + dw;
    if (std::abs(dh / aspect) > std::abs(dw))
        width = m_pressFrame.width() + dh / aspect;
    width = std::max(double(window()->minimumWidth()), width);
    const int w = int(std::lround(width));
    const int h = std::max(window()->minimumHeight(), int(std::lround(w * aspect)));
    QRect frame(m_pressFrame.topLeft(), QSize(w, h));
    if (m_edges & Qt::LeftEdge)
        frame.moveRight(m_pressFrame.right());
    if (m_edges & Qt::TopEdge)
        frame.moveBottom(m_pressFrame.bottom());
    window()->setGeometry(frame);
}

void PinImageView::mouseReleaseEvent(QMouseEvent*) {
    m_press = Press::none;
}

void PinImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    m_press = Press::none;
    if (event->button() == Qt::LeftButton && onDoubleClick)
        onDoubleClick();
}

void PinImageView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && onEscape) {
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinImageView::wheelEvent(QWheelEvent* event) {
    if (!onScroll)
        return;
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull())
        onScroll(pixels.y(), true);
    else
        onScroll(event->angleDelta().y() / 120.0, false);
    event->accept();
}

void PinImageView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = menuProvider ? menuProvider() : nullptr;
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
