/*
 * Decides which tool handles a press and keeps sending the gesture to it until release or cancel.
 * On a press Space wins, then a transient tool, then the current tool, whose press may be handed
 * to the select tool if it lands on something drawn. The choice is stored in m_tracking, so
 * changing tool or letting go of Space during a gesture doesn't redirect the drags.
 */
#include "Editor/Tools/ToolRouter.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/CounterTool.h"
#include "Editor/Tools/CropTool.h"
#include "Editor/Tools/HighlighterTool.h"
#include "Editor/Tools/PanTool.h"
#include "Editor/Tools/PencilTool.h"
#include "Editor/Tools/RulerTool.h"
#include "Editor/Tools/SelectTool.h"
#include "Editor/Tools/ShapeTool.h"
#include "Editor/Tools/TextTool.h"

ToolRouter::ToolRouter() : m_pan(std::make_shared<PanTool>()) {}

ToolRouter::~ToolRouter() = default;

std::shared_ptr<CanvasTool> ToolRouter::shared(ToolKind kind) {
    // Pan never enters m_tools, so the pan tool and panning with Space share one object and its
    // state.
    if (kind == ToolKind::pan)
        return m_pan;
    auto& slot = m_tools[kind];
    if (slot)
        return slot;
    switch (kind) {
    case ToolKind::select:
        slot = std::make_shared<SelectTool>();
        break;
    case ToolKind::pencil:
        slot = std::make_shared<PencilTool>();
        break;
    case ToolKind::text:
        slot = std::make_shared<TextTool>();
        break;
    case ToolKind::highlighter:
        slot = std::make_shared<HighlighterTool>();
        break;
    case ToolKind::counter:
        slot = std::make_shared<CounterTool>();
        break;
    case ToolKind::ruler:
        slot = std::make_shared<RulerTool>();
        break;
    case ToolKind::crop:
        slot = std::make_shared<CropTool>();
        break;
    default: // arrow, rectangle, ellipse, line and the effect regions
        // Dereferencing is valid only because the kinds without an annotation kind (select, pan,
        // crop) are handled above. A new tool that draws nothing needs its own case.
        slot = std::make_shared<ShapeTool>(*ToolKinds::annotationKind(kind));
        break;
    }
    return slot;
}

CanvasTool& ToolRouter::tool(ToolKind kind) {
    return *shared(kind);
}

CanvasTool& ToolRouter::currentTool(ToolKind current, bool spaceHeld) {
    if (spaceHeld)
        return *m_pan;
    if (m_transient)
        return *m_transient;
    return tool(current);
}

void ToolRouter::mouseDown(const ToolEvent& event, CanvasContext& canvas, bool spaceHeld) {
    EditorState& state = canvas.state();
    if (spaceHeld) {
        m_tracking = m_pan;
    } else if (m_transient) {
        m_tracking = m_transient;
    } else {
        const ToolKind current = state.tool();
        // Text is left out: TextTool runs its own hit test, and its press leaves the selection
        // alone here.
        if (ToolKinds::annotationKind(current) && current != ToolKind::text) {
            if (const auto grab = SelectTool::grabAt(state, event.location, canvas.screenPoint())) {
                const auto select = std::static_pointer_cast<SelectTool>(shared(ToolKind::select));
                m_tracking = select;
                select->mouseDown(event, canvas, *grab);
                return;
            }
            // The press hit nothing that can be grabbed, so the new drawing starts without the old
            // selection.
            if (state.selectedID())
                state.setSelectedID(std::nullopt);
        }
        m_tracking = shared(current);
    }
    // Held locally: a tool may empty the slot that owns it while it runs.
    const auto tracking = m_tracking;
    tracking->mouseDown(event, canvas);
}

void ToolRouter::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    if (const auto tracking = m_tracking)
        tracking->mouseDragged(event, canvas);
}

void ToolRouter::mouseUp(const ToolEvent& event, CanvasContext& canvas) {
    // Moving empties m_tracking before the call, so isTracking() is already false while the tool
    // finishes, and the local pointer keeps the tool alive.
    if (const auto tracking = std::move(m_tracking))
        tracking->mouseUp(event, canvas);
}

bool ToolRouter::cancel(CanvasContext& canvas) {
    if (const auto tracking = std::move(m_tracking)) {
        tracking->cancel(canvas);
        return true;
    }
    // The copy keeps the tool alive if its cancel clears the transient slot.
    if (const auto transient = m_transient) {
        transient->cancel(canvas);
        return true;
    }
    return false;
}
