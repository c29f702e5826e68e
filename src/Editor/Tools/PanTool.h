#pragma once

#include "Editor/Tools/CanvasTool.h"

// Scrolls the magnified canvas by dragging; serves the pan tool and every
// gesture made while Space is held.
class PanTool final : public CanvasTool {
public:
    QCursor cursor() const override { return QCursor(Qt::OpenHandCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext&) override {}

private:
    QPointF m_startLocation;
    QPointF m_startOrigin;
};
