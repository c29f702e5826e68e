#pragma once

#include "Editor/Tools/CanvasTool.h"

#include <QUuid>

#include <optional>

// Lays a translucent band over the text row under the press, sized to cover
// it and kept horizontal while dragging (Alt frees the angle).
class HighlighterTool final : public CanvasTool {
public:
    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

private:
    std::optional<QUuid> m_activeID;
    QPointF m_start; // after snapping to the row's centre
};
