/*
 * Appends a counter annotation at the press, moves its single point with the pointer and commits
 * it on release. m_activeID ties the three steps together: without it, drags and the release do
 * nothing.
 */
#include "Editor/Tools/CounterTool.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/DrawingGesture.h"

void CounterTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    m_activeID = DrawingGesture::begin(
        canvas.state(), canvas.state().makeAnnotation(AnnotationKind::counter, {event.location}));
}

void CounterTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    // A false result means the interactive change is over; dropping the id makes the release skip
    // its commit.
    if (m_activeID && !DrawingGesture::setPoints(canvas.state(), *m_activeID, {event.location}))
        m_activeID.reset();
}

void CounterTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    if (!m_activeID)
        return;
    m_activeID.reset();
    DrawingGesture::commit(canvas.state(), QStringLiteral("Add Counter"));
}

void CounterTool::cancel(CanvasContext& canvas) {
    m_activeID.reset();
    canvas.state().cancelInteractiveChange();
}
