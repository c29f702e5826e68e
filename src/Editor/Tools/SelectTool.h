#pragma once

#include "Editor/Model/Annotation.h"
#include "Editor/Tools/CanvasTool.h"

#include <QUuid>

#include <optional>
#include <variant>

class EditorState;

// Selects, moves, resizes and (with Alt) duplicates annotations; a double
// click on a text opens it for editing. Also takes over every press of a
// drawing tool that lands on an existing annotation.
class SelectTool final : public CanvasTool {
public:
    // What a drawing tool's press grabbed: a handle of the selected annotation,
    // or an annotation's body.
    struct Grab {
        QUuid id;
        std::optional<AnnotationHandle> handle;
    };

    // Whether a press of a drawing tool at `point` grabs an existing
    // annotation: a handle of the selection within 8 screen points, else the
    // topmost annotation within 5 (effect regions never;
    // unfilled rectangles and ellipses only near their outline).
    static std::optional<Grab> grabAt(const EditorState& state, QPointF point, double screenPoint);

    QCursor cursor() const override { return QCursor(Qt::ArrowCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    // Starts the gesture on exactly what the grab test found, so the
    // annotation the user pressed is the one that moves.
    void mouseDown(const ToolEvent& event, CanvasContext& canvas, const Grab& grab);
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

private:
    struct Move {
        QPointF last;
    };
    struct Resize {
        AnnotationHandle handle;
        Annotation original;
    };
    using Mode = std::variant<std::monostate, Move, Resize>;

    void startResize(const Annotation& selected, AnnotationHandle handle, CanvasContext& canvas);
    void press(const Annotation& hit, const ToolEvent& event, CanvasContext& canvas);

    Mode m_mode;
};
