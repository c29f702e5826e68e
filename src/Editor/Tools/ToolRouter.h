#pragma once

#include "Editor/Tools/CanvasTool.h"
#include "Editor/Tools/ToolKind.h"

#include <map>
#include <memory>

class PanTool;
class SelectTool;

// The canvas's side of the tool protocol: one tool object per tool kind, made
// on first use and kept; the pan tool for gestures made while Space is held;
// the transient tool slot; the tool tracking the gesture in progress, which
// receives every drag and the release. A press of a drawing tool on an
// existing annotation goes to the select tool with what it grabbed.
class ToolRouter {
public:
    ToolRouter();
    ~ToolRouter();

    CanvasTool& tool(ToolKind kind);
    // The pan tool while Space is held, else the transient tool, else the
    // tool of the current tool kind.
    CanvasTool& currentTool(ToolKind current, bool spaceHeld);

    CanvasTool* transientTool() const { return m_transient.get(); }
    // Replaces any installed transient tool.
    void setTransientTool(std::shared_ptr<CanvasTool> tool) { m_transient = std::move(tool); }
    void clearTransientTool() { m_transient.reset(); }

    bool isTracking() const { return m_tracking != nullptr; }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas, bool spaceHeld);
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas);
    void mouseUp(const ToolEvent& event, CanvasContext& canvas);
    // Escape: cancels the gesture in progress, else the transient tool. False
    // when there was neither, leaving the rest of Escape to the canvas.
    bool cancel(CanvasContext& canvas);

private:
    std::shared_ptr<CanvasTool> shared(ToolKind kind);

    std::map<ToolKind, std::shared_ptr<CanvasTool>> m_tools;
    std::shared_ptr<PanTool> m_pan;
    std::shared_ptr<CanvasTool> m_transient;
    std::shared_ptr<CanvasTool> m_tracking;
};
