#pragma once

#include "Editor/Model/Annotation.h"
#include "Editor/Tools/CanvasTool.h"

#include <QRectF>

#include <optional>
#include <variant>

// Edits the pending crop rectangle: drag its edges and corners, move it, or
// drag a new one; a double click inside applies it. Editing the draft is not
// undoable; only applying it is.
class CropTool final : public CanvasTool {
public:
    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

private:
    struct Resize {
        AnnotationHandle handle;
        QRectF original;
    };
    struct Move {
        QPointF last;
    };
    struct Create {
        QPointF anchor;
        std::optional<QRectF> previous;
    };
    using Mode = std::variant<std::monostate, Resize, Move, Create>;

    Mode m_mode;
};
