/*
 * Draws a ruler whose two ends are recomputed on every drag from the unsnapped press point and the
 * current pointer. ends() first applies the angle rules, then uses the resulting main direction to
 * look for image edges. The release commits the ruler or discards it when too short.
 */
#include "Editor/Tools/RulerTool.h"

#include "Editor/EditorState.h"
#include "Editor/Model/ImageAnalysis.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/DrawingGesture.h"

#include <cmath>

RulerTool::Ends RulerTool::ends(QPointF start, QPointF pointer, bool shift, const PixelBuffer* pixels,
                                double scale) {
    QPointF s = start;
    QPointF e = shift ? ToolGeometry::constrainedTo45(s, pointer) : pointer;
    const double adx = std::fabs(e.x() - s.x()), ady = std::fabs(e.y() - s.y());
    // Equal distances count as horizontal, so an exact diagonal snaps along x.
    const bool horizontal = adx >= ady;
    // A drag of (100, 8) is levelled because 8 is within 10% of 100; (100, 20) keeps its slope.
    if (horizontal && ady <= 0.1 * adx)
        e.setY(s.y());
    else if (!horizontal && adx <= 0.1 * ady)
        e.setX(s.x());

    if (pixels) {
        const auto axis = horizontal ? ImageAnalysis::Axis::horizontal : ImageAnalysis::Axis::vertical;
        // The search radius follows the document scale: 12 pixels at scale 2.
        const int radius = int(std::trunc(6 * scale));
        for (QPointF* end : {&s, &e}) {
            const auto edge = ImageAnalysis::snapToEdge(*pixels, *end, axis, radius, 0.12);
            // Only the coordinate along the main direction changes, so a straightened ruler stays
            // straight. Without an edge the end stays where it was.
            if (edge && horizontal)
                end->setX(*edge);
            else if (edge)
                end->setY(*edge);
        }
    }
    return {s, e};
}

void RulerTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    m_start = event.location;
    m_activeID = DrawingGesture::begin(
        canvas.state(), canvas.state().makeAnnotation(AnnotationKind::ruler, {m_start, m_start}));
}

void RulerTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    EditorState& state = canvas.state();
    const PixelBuffer* pixels = event.option() ? nullptr : state.pixels();
    // Passing the raw start lets its snapping follow a change of direction during the drag.
    const Ends snapped = ends(m_start, event.location, event.shift(), pixels, state.document().scale);
    if (!DrawingGesture::setPoints(state, *m_activeID, {snapped.start, snapped.end}))
        m_activeID.reset();
}

void RulerTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    const QUuid id = *m_activeID;
    m_activeID.reset();
    const double minimum = 3 * canvas.screenPoint();
    DrawingGesture::finish(canvas.state(), id, QStringLiteral("Add Ruler"),
                           [&](const Annotation& a) { return DrawingGesture::isLongEnough(a, minimum); });
}

void RulerTool::cancel(CanvasContext& canvas) {
    m_activeID.reset();
    canvas.state().cancelInteractiveChange();
}
