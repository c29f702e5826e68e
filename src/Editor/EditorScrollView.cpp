#include "Editor/EditorScrollView.h"

#include "Editor/CanvasView.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

EditorScrollView::EditorScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    // QScrollArea centres a widget smaller than the viewport by itself.
    setAlignment(Qt::AlignCenter);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundRole(QPalette::Dark);
    QPalette p = palette();
    p.setColor(QPalette::Dark, p.color(QPalette::Window).darker(112));
    setPalette(p);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Dark);
    // The keys belong to the canvas: a click in the margin must not take them.
    setFocusPolicy(Qt::NoFocus);
}

void EditorScrollView::setCanvas(CanvasView* canvas) {
    m_canvas = canvas;
    setWidget(canvas);
    canvas->setScrollView(this);
}

QSize EditorScrollView::clipSize() const {
    return maximumViewportSize();
}

void EditorScrollView::setMagnification(double magnification) {
    setMagnification(magnification, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void EditorScrollView::setMagnification(double magnification, QPointF fixedPoint) {
    if (!std::isfinite(magnification))
        return;
    const double m = std::clamp(magnification, minMagnification, maxMagnification);
    if (!m_canvas) {
        m_magnification = m;
        return;
    }
    // The canvas point under the fixed point, in unmagnified canvas points.
    const QPointF under = (fixedPoint - QPointF(m_canvas->pos())) / m_magnification;
    const bool changed = m != m_magnification;
    m_magnification = m;
    m_canvas->syncSize();
    const QPointF target = under * m - fixedPoint;
    horizontalScrollBar()->setValue(int(std::lround(target.x())));
    verticalScrollBar()->setValue(int(std::lround(target.y())));
    if (changed && onMagnificationChange)
        onMagnificationChange(m);
}

bool EditorScrollView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // Presses on the canvas reach the viewport only when the canvas
        // passes them on; a left press here is beside the image.
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_canvas && mouse->button() == Qt::LeftButton) {
            m_canvas->pressBesideImage(*mouse, viewport());
            mouse->accept();
            return true;
        }
    }
    // The viewport keeps the mouse from its press to the release, also over
    // the canvas: a drag begun beside the image draws.
    if (event->type() == QEvent::MouseMove && m_canvas) {
        m_canvas->dragBesideImage(*static_cast<QMouseEvent*>(event), viewport());
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_canvas &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        m_canvas->releaseBesideImage(*static_cast<QMouseEvent*>(event), viewport());
        return true;
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // A touchpad reports pixels, a wheel lines (120 per notch).
            const double delta = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() * 0.01
                                                               : wheel->angleDelta().y() / 120.0 * 0.1;
            setMagnification((1 + delta) * m_magnification, wheel->position());
            wheel->accept();
            return true;
        }
    }
    return QScrollArea::viewportEvent(event);
}

bool EditorScrollView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            const QPointF at = viewport()->mapFromGlobal(gesture->globalPosition());
            setMagnification(m_magnification * (1 + gesture->value()), at);
            return true;
        }
    }
    return QScrollArea::event(event);
}
