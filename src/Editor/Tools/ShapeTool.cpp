/*
 * Turns a press, drag and release into one two-point annotation. The press begins an interactive
 * change with both points at the press position; each drag rewrites the second point, and the
 * release hands the result to DrawingGesture::finish with a title such as "Add Rectangle" and a
 * length test. m_activeID marks a running gesture: without it drags and releases do nothing.
 */
#include "Editor/Tools/ShapeTool.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/DrawingGesture.h"
#include "Editor/Tools/ToolKind.h"

#include <algorithm>
#include <cmath>

namespace {

bool isBox(AnnotationKind kind) {
    switch (kind) {
    case AnnotationKind::rectangle:
    case AnnotationKind::ellipse:
    case AnnotationKind::blur:
    case AnnotationKind::pixelate:
    case AnnotationKind::erase:
    case AnnotationKind::spotlight:
    case AnnotationKind::image:
        return true;
    default:
        return false;
    }
}

} // namespace

QPointF ShapeTool::endPoint(AnnotationKind kind, QPointF start, QPointF pointer, bool shift) {
    if (!shift)
        return pointer;
    if (!isBox(kind))
        return ToolGeometry::constrainedTo45(start, pointer);
    // From start (10, 10) to pointer (40, -10), dx is 30 and dy is -20, so side is 30 and the end
    // is (40, -20): the direction of the drag is kept. A zero delta counts as positive.
    const double dx = pointer.x() - start.x(), dy = pointer.y() - start.y();
    const double side = std::max(std::fabs(dx), std::fabs(dy));
    return QPointF(start.x() + (dx < 0 ? -side : side), start.y() + (dy < 0 ? -side : side));
}

void ShapeTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    m_start = event.location;
    m_activeID =
        DrawingGesture::begin(canvas.state(), canvas.state().makeAnnotation(m_kind, {m_start, m_start}));
}

void ShapeTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    const QPointF end = endPoint(m_kind, m_start, event.location, event.shift());
    // A false result ends the gesture here, so later drags and the release are ignored.
    if (!DrawingGesture::setPoints(canvas.state(), *m_activeID, {m_start, end}))
        m_activeID.reset();
}

void ShapeTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    const QUuid id = *m_activeID;
    m_activeID.reset();
    const double minimum = 3 * canvas.screenPoint();
    DrawingGesture::finish(canvas.state(), id,
                           QStringLiteral("Add ") + ToolKinds::title(ToolKinds::forAnnotationKind(m_kind)),
                           [&](const Annotation& a) { return DrawingGesture::isLongEnough(a, minimum); });
}

void ShapeTool::cancel(CanvasContext& canvas) {
    m_activeID.reset();
    canvas.state().cancelInteractiveChange();
}
