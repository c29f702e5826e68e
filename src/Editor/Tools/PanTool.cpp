#include "Editor/Tools/PanTool.h"

#include "Editor/Tools/CanvasContext.h"

void PanTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    m_startLocation = event.locationInWindow;
    m_startOrigin = canvas.scrollOrigin().value_or(QPointF(0, 0));
    canvas.showCursor(QCursor(Qt::ClosedHandCursor));
}

void PanTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    if (!canvas.scrollOrigin())
        return;
    // Measured from the press, so a long pan does not drift; the image follows the pointer.
    const QPointF moved = (event.locationInWindow - m_startLocation) / canvas.magnification();
    canvas.scrollTo(m_startOrigin - moved);
}

void PanTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    canvas.showCursor(cursor());
}
