#pragma once

#include "Editor/Tools/CanvasTool.h"

#include <QUuid>

#include <optional>

// Records a freehand stroke, keeping points at least one screen point apart.
class PencilTool final : public CanvasTool {
public:
    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

private:
    std::optional<QUuid> m_activeID;
    QPointF m_last;
};
