/*
 * Turns one drag into a rectangle and hands it to a callback. The press stores an anchor and an
 * empty draft in the editor state, each drag rewrites the draft from that anchor, and the release
 * reads it back. Release and cancel both reset the anchor, the transient tool slot and the draft.
 */
#include "Editor/Tools/AreaSelectionTool.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Support/Geometry.h"
#include "Support/RectMath.h"

void AreaSelectionTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    m_anchor = event.location;
    canvas.state().setSelectionDraft(QRectF(event.location, QSizeF(0, 0)));
}

void AreaSelectionTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    if (!m_anchor)
        return;
    EditorState& state = canvas.state();
    // The band never leaves the visible (cropped) area.
    state.setSelectionDraft(RectMath::intersection(
        Geometry::selectionRect(*m_anchor, event.location, event.shift()), state.document().exportRect()));
}

void AreaSelectionTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    EditorState& state = canvas.state();
    // Read before the draft is cleared below, since this is the finished band.
    const auto band = state.selectionDraft();
    // At 2 image pixels per screen point, both sides need at least 6 pixels.
    const double minimum = 3 * canvas.screenPoint();
    // Clearing the slot may release this tool: keep what is still needed.
    const auto completion = m_completion;
    m_anchor.reset();
    canvas.clearTransientTool();
    state.setSelectionDraft(std::nullopt);
    canvas.refreshCursor();
    if (band && band->width() >= minimum && band->height() >= minimum)
        completion(RectMath::integral(*band));
}

void AreaSelectionTool::cancel(CanvasContext& canvas) {
    m_anchor.reset();
    canvas.clearTransientTool();
    canvas.state().setSelectionDraft(std::nullopt);
    canvas.refreshCursor();
}
