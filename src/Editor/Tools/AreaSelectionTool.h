#pragma once

#include "Editor/Tools/CanvasTool.h"

#include <QRectF>

#include <functional>
#include <optional>

// Drags a rectangle over the visible image for text recognition. Installed
// as the canvas's transient tool for one gesture; removes itself on release
// or Escape and hands a large enough rectangle, whole pixels, to its callback.
class AreaSelectionTool final : public CanvasTool {
public:
    explicit AreaSelectionTool(std::function<void(QRectF)> completion)
        : m_completion(std::move(completion)) {}

    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

private:
    std::function<void(QRectF)> m_completion;
    std::optional<QPointF> m_anchor;
};
