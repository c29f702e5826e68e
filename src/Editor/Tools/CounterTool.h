#pragma once

#include "Editor/Tools/CanvasTool.h"

#include <QUuid>

#include <optional>

// Places the next numbered badge under the pointer; dragging before the
// release moves it, and a plain click keeps it.
class CounterTool final : public CanvasTool {
public:
    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

private:
    std::optional<QUuid> m_activeID;
};
