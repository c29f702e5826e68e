#pragma once

#include <QCursor>
#include <QPointF>
#include <Qt>

class CanvasContext;

// A mouse event as a canvas tool sees it.
struct ToolEvent {
    // Image pixels of the whole image (not relative to the crop), unclamped.
    QPointF location;
    Qt::KeyboardModifiers modifierFlags;
    // 1 for a single press, 2 for the second press of a double click.
    int clickCount = 1;
    // Window coordinates (y down); only the pan tool reads them.
    QPointF locationInWindow;

    bool shift() const { return modifierFlags.testFlag(Qt::ShiftModifier); }
    bool option() const { return modifierFlags.testFlag(Qt::AltModifier); }
};

// One tool of the editor's canvas. The canvas hands every gesture to one tool:
// mouseDown, then drags and the mouse-up to that same tool, or cancel() on
// Escape. Tools change the document only through the editor model.
class CanvasTool {
public:
    virtual ~CanvasTool() = default;

    virtual QCursor cursor() const = 0;
    virtual void mouseDown(const ToolEvent& event, CanvasContext& canvas) = 0;
    virtual void mouseDragged(const ToolEvent& event, CanvasContext& canvas) = 0;
    virtual void mouseUp(const ToolEvent& event, CanvasContext& canvas) = 0;
    virtual void cancel(CanvasContext& canvas) = 0;
};

namespace ToolGeometry {

// `point` turned about `anchor` onto the nearest of the eight 45° directions,
// keeping its distance; the anchor itself stays put.
QPointF constrainedTo45(QPointF anchor, QPointF point);

double distance(QPointF a, QPointF b);

} // namespace ToolGeometry
