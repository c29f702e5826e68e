#pragma once

#include "Editor/Tools/CanvasTool.h"

#include <QUuid>

#include <optional>

class PixelBuffer;

// Measures a distance: nearly level or plumb drags are straightened and both
// ends snap to strong image edges (Alt: no snapping; Shift: 45° steps).
class RulerTool final : public CanvasTool {
public:
    QCursor cursor() const override { return QCursor(Qt::CrossCursor); }
    void mouseDown(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseDragged(const ToolEvent& event, CanvasContext& canvas) override;
    void mouseUp(const ToolEvent& event, CanvasContext& canvas) override;
    void cancel(CanvasContext& canvas) override;

    struct Ends {
        QPointF start;
        QPointF end;
    };
    // The ruler's ends for a drag from `start` to `pointer`; `pixels` absent
    // means no snapping.
    static Ends ends(QPointF start, QPointF pointer, bool shift, const PixelBuffer* pixels, double scale);

private:
    std::optional<QUuid> m_activeID;
    QPointF m_start; // the press point, never snapped itself
};
