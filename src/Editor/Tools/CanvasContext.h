#pragma once

#include <QCursor>
#include <QPointF>

#include <optional>

class EditorState;
struct Annotation;

// What the canvas tools may use of the canvas that calls them. The editor's
// canvas implements it; tests use a fake.
class CanvasContext {
public:
    virtual ~CanvasContext() = default;

    // The model of the open document.
    virtual EditorState& state() = 0;
    // Image pixels per canvas point (the screen's device pixel ratio).
    virtual double pixelsPerPoint() const = 0;
    // Magnification of the enclosing scroll area; 1 without one.
    virtual double magnification() const = 0;
    // Top left of the visible area in canvas points; none without a scroll area.
    virtual std::optional<QPointF> scrollOrigin() const = 0;
    // Scrolls so that the visible area starts at `origin` (canvas points), as
    // far as the scroll limits allow.
    virtual void scrollTo(QPointF origin) = 0;

    // Inline text editing: a new text near a point in image pixels, or an
    // existing text annotation.
    virtual void beginTextEditing(QPointF at) = 0;
    virtual void beginTextEditing(const Annotation& annotation) = 0;

    // The transient tool slot (the area selection); clearing an empty slot
    // does nothing.
    virtual void clearTransientTool() = 0;
    // Shows the current tool's cursor again.
    virtual void refreshCursor() = 0;
    // Shows a cursor until the next refresh (the pan tool's closed hand).
    virtual void showCursor(const QCursor& cursor) = 0;

    // One screen point in image pixels: every pointer distance a tool compares
    // is a number of screen points, so thresholds feel alike at every zoom.
    double screenPoint() const { return pixelsPerPoint() / magnification(); }
};
