/*
 * Draws a highlighter band whose height and vertical position come from the text row found at the
 * press. The press fixes the start point and line width, drags move only the end point, and the
 * release keeps the band if it is long enough. Without pixels or a detected row, the band starts
 * at the press point with the line width makeAnnotation() gave it.
 */
#include "Editor/Tools/HighlighterTool.h"

#include "Editor/EditorState.h"
#include "Editor/Model/ImageAnalysis.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/DrawingGesture.h"

#include <algorithm>
#include <cmath>

void HighlighterTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    EditorState& state = canvas.state();
    const QPointF p = event.location;
    Annotation band = state.makeAnnotation(AnnotationKind::highlighter, {p, p});
    m_start = p;
    if (const PixelBuffer* pixels = state.pixels()) {
        const double scale = state.document().scale;
        const auto row = ImageAnalysis::textRowBounds(*pixels, p, int(std::trunc(40 * scale)),
                                                      int(std::trunc(56 * scale)));
        if (row) {
            // Both bounds are inclusive: rows 100 to 119 give a height of 20 and a centre at 110.
            // At scale 1 the margin is max(2, 4) = 4 on each side, so the line width is 28.
            const double height = row->last - row->first + 1;
            m_start.setY(row->first + height / 2);
            band.lineWidth = height + 2 * std::max(2 * scale, std::round(0.2 * height));
        }
    }
    band.points = {m_start, m_start};
    m_activeID = DrawingGesture::begin(state, band);
}

void HighlighterTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    // Reusing the snapped start's y keeps the band level however far the pointer strays.
    const QPointF end = event.option() ? event.location : QPointF(event.location.x(), m_start.y());
    if (!DrawingGesture::setPoints(canvas.state(), *m_activeID, {m_start, end}))
        m_activeID.reset();
}

void HighlighterTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    const QUuid id = *m_activeID;
    m_activeID.reset();
    const double minimum = 3 * canvas.screenPoint();
    DrawingGesture::finish(canvas.state(), id, QStringLiteral("Add Highlight"),
                           [&](const Annotation& a) { return DrawingGesture::isLongEnough(a, minimum); });
}

void HighlighterTool::cancel(CanvasContext& canvas) {
    m_activeID.reset();
    canvas.state().cancelInteractiveChange();
}
