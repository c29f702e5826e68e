#include "Editor/Tools/TextTool.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"

void TextTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    // Only the topmost annotation, hit exactly, counts: a shape lying over a
    // text means a new text.
    const auto hit = canvas.state().annotation(event.location, 0);
    if (hit && hit->kind == AnnotationKind::text)
        canvas.beginTextEditing(*hit);
    else
        canvas.beginTextEditing(event.location);
}
