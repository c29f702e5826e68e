#pragma once

#include "Editor/Model/AnnotationKind.h"
#include "Editor/Tools/CanvasTool.h"

#include <QUuid>

#include <optional>

// Draws the two-point kinds: arrow, rectangle, ellipse, line and the effect
// regions blur, pixelate, smart erase and spotlight. Shift squares a box or
// turns a line in 45° steps.
class ShapeTool final : public CanvasTool {
public:
    explicit ShapeTool(AnnotationKind kind) : m_kind(kind) {}

    AnnotationKind kind() const { return m_kind; }
    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

    // The end point for a drag to `pointer`: with Shift the square that covers
    // the pointer (the longer side wins) or the nearest 45° direction.
    static QPointF endPoint(AnnotationKind kind, QPointF start, QPointF pointer, bool shift);

private:
    AnnotationKind m_kind;
    std::optional<QUuid> m_activeID;
    QPointF m_start;
};
