/*
 * Paints a capture stretched over the widget and turns mouse, key and wheel input into window
 * changes or callbacks. A press takes a snapshot of the pointer, the view's global rectangle and
 * the window position; later moves are measured from that snapshot, so rounding never adds up
 * during a drag. The resized rectangle is computed by PinWindowController and applied here to the
 * whole window. Callbacks may be unset and are checked before use.
 */
#include "Pin/PinImageView.h"

#include "Pin/PinWindowController.h"
#include "Support/Drawing.h"
#include "Support/PanelEdge.h"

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

PinImageView::PinImageView(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only with a button held, and the resize cursors could not
    // follow a hovering pointer.
    setMouseTracking(true);
    setObjectName(QStringLiteral("PinImageView"));
}

QPainterPath PinImageView::shape(QSizeF size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size), cornerRadius, cornerRadius);
    return path;
}

void PinImageView::setComposited(bool composited) {
    m_composited = composited;
    update();
}

void PinImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal dpr = devicePixelRatioF();
    // The cache is keyed by device pixels, which is what QPixmap::size() counts whatever its
    // ratio: a 300 × 200 view at 1.5 needs a 450 × 300 pixmap.
    const QSize device = (QSizeF(size()) * dpr).toSize();
    // One smooth scale per size: drawing a 4K bitmap scaled on every paint
    // would be slow, and the full bitmap stays the one copied and edited.
    if (m_scaled.size() != device && !m_image.isNull() && !device.isEmpty()) {
        m_scaled = QPixmap::fromImage(m_image.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(dpr);
    }
    const QPainterPath clip = shape(size());
    p.setClipPath(clip);
    // The target is in logical units and the source in pixmap pixels, so the two rectangles differ
    // in size when the ratio is not 1.
    p.drawPixmap(QRectF(rect()), m_scaled, QRectF(m_scaled.rect()));
    p.setClipping(false);
    if (!m_composited) {
        // The window is cut to whole pixels: the line runs along the cut, a
        // dark one for light pictures and a light one inside it for dark ones.
        const QRegion mask = PanelEdge::maskOf(clip);
        const QRegion rim = PanelEdge::rimOf(mask);
        PanelEdge::fill(p, rim, Drawing::withAlpha(Qt::black, 0.4));
        // The mask without its rim is a smaller shape, whose own rim is the ring just inside the
        // dark one.
        PanelEdge::fill(p, PanelEdge::rimOf(mask - rim), Drawing::withAlpha(Qt::white, 0.2));
        return;
    }
    // The shadow is lost on a dark window below: the same light line inside
    // the border keeps a dark picture's edge.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Drawing::withAlpha(Qt::black, 0.15), 1));
    // A 1 px pen is centred on its path, so an inset of 0.5 fills the outermost pixels and 1.5 the
    // next ones. The radius shrinks by the same amounts (3.5, then 2.5) to keep the corners
    // concentric.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5, cornerRadius - 0.5);
    p.setPen(QPen(Drawing::withAlpha(Qt::white, 0.2), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), cornerRadius - 1.5, cornerRadius - 1.5);
}

void PinImageView::resizeEvent(QResizeEvent*) {
    update();
}

Qt::Edges PinImageView::edgesAt(QPoint pos, QSize size) {
    // A middle at least as wide as both grips together stays for moving.
    constexpr int shortest = 4 * edgeGrip;
    Qt::Edges edges;
    // With a grip of 6, a width of 24 gives left at 0–5, right at 18–23 and 12 px between them for
    // moving; a width of 23 has no side edges.
    if (size.width() >= shortest) {
        if (pos.x() < edgeGrip)
            edges |= Qt::LeftEdge;
        if (pos.x() >= size.width() - edgeGrip)
            edges |= Qt::RightEdge;
    }
    // Each axis is judged alone: a 200 × 20 pin still resizes from its sides. Near a corner both
    // axes add a flag.
    if (size.height() >= shortest) {
        if (pos.y() < edgeGrip)
            edges |= Qt::TopEdge;
        if (pos.y() >= size.height() - edgeGrip)
            edges |= Qt::BottomEdge;
    }
    return edges;
}

QRect PinImageView::contentFrame() const {
    return QRect(mapToGlobal(QPoint(0, 0)), size());
}

void PinImageView::mousePressEvent(QMouseEvent* event) {
    window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Global coordinates, because the view itself moves under the pointer during the drag and
    // local positions would shift with it.
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressFrame = contentFrame();
    m_pressWindow = window()->pos();
    m_edges = edgesAt(event->position().toPoint(), size());
    m_press = m_edges ? Press::resizing : Press::pending;
}

void PinImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (m_press == Press::none) {
        const Qt::Edges edges = edgesAt(event->position().toPoint(), size());
        const bool diagonal = (edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge));
        // Top-left and bottom-right lie on the falling diagonal; the other two corners take the
        // rising cursor.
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
        // The threshold counts only once: from here the window follows the full distance from the
        // press, even back to where it began.
        m_press = Press::moving;
    }
    if (m_press == Press::moving) {
        window()->move(m_pressWindow + delta);
        return;
    }
    // The screen is chosen by the pin's centre at the press, so crossing to another screen does
    // not change the limits mid-drag.
    const std::optional<QRect> area = PinWindowController::areaAt(m_pressFrame.center());
    const QRect frame = PinWindowController::resizedFrame(m_pressFrame, m_edges, delta, m_aspect, m_minimum,
                                                          area.value_or(QRect(0, 0, 1440, 900)));
    // The window is the pin and its shadow margin.
    const QPoint offset = mapTo(window(), QPoint(0, 0));
    const QSize margins = window()->size() - size();
    // With the view 10 px inside a window 20 px larger each way, a frame at (100, 100) of 300 ×
    // 200 becomes a window at (90, 90) of 320 × 220.
    window()->setGeometry(QRect(frame.topLeft() - offset, frame.size() + margins));
}

void PinImageView::mouseReleaseEvent(QMouseEvent*) {
    m_press = Press::none;
}

void PinImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so no new drag starts from it.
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
    // Plain wheels report no pixel delta; their angle comes as 120 per notch, so one notch gives
    // 1.0 and half a notch 0.5.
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
    // popup() returns at once, so the menu cannot be deleted here; it has to free itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
