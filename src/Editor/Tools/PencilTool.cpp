/*
 * Builds a freehand stroke by appending points to one pencil annotation. m_last is the last point
 * recorded, not the last pointer position, so slow movements add up until they reach the spacing.
 */
#include "Editor/Tools/PencilTool.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/DrawingGesture.h"

void PencilTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    m_last = event.location;
    m_activeID = DrawingGesture::begin(canvas.state(),
                                       canvas.state().makeAnnotation(AnnotationKind::pencil, {m_last}));
}

void PencilTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    const QPointF p = event.location;
    if (ToolGeometry::distance(m_last, p) < canvas.screenPoint())
        return;
    // m_last advances only after a successful append; on failure the id is dropped and the release
    // does nothing.
    if (!DrawingGesture::appendPoint(canvas.state(), *m_activeID, p)) {
        m_activeID.reset();
        return;
    }
    m_last = p;
}

void PencilTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    const QUuid id = *m_activeID;
    m_activeID.reset();
    // A press that never moved a full screen point has one point and is discarded.
    DrawingGesture::finish(canvas.state(), id, QStringLiteral("Add Pencil"),
                           [](const Annotation& a) { return a.points.size() >= 2; });
}

void PencilTool::cancel(CanvasContext& canvas) {
    m_activeID.reset();
    canvas.state().cancelInteractiveChange();
}
