/*
 * Selects, moves, resizes and duplicates annotations. A press resolves to a handle or a body,
 * selects the body if needed, opens an interactive change and records a Move or Resize in m_mode.
 * Drags edit the annotation whose id is selected in the editor state, and the release commits or
 * cancel() reverts. grabAt() only looks and changes nothing; its result can be passed to the
 * second mouseDown() to start the gesture on that annotation.
 */
#include "Editor/Tools/SelectTool.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Support/Geometry.h"
#include "Support/RectMath.h"

#include <algorithm>
#include <cmath>

namespace {

void replaceFirst(EditorState& state, const QUuid& id,
                  const std::function<Annotation(const Annotation&)>& change) {
    // An id that is no longer in the list leaves the annotations as they are.
    state.mutateAnnotations([&](std::vector<Annotation>& list) {
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Annotation& a) { return a.id == id; });
        if (it != list.end())
            *it = change(*it);
    });
}

// An outline is grabbed near its stroke only, so a press inside a large
// frame still draws.
bool grabsOutline(const Annotation& a, QPointF p, double tolerance) {
    const QRectF box = Geometry::boundingRect(a.points);
    // Half of the line width is added because the reach is measured from the middle of the stroke.
    const double reach = tolerance + a.lineWidth / 2;
    if (a.kind == AnnotationKind::rectangle) {
        const QRectF outer = box.adjusted(-reach, -reach, reach, reach);
        // With a reach of 7, a box 100 wide leaves an inner zone 86 wide that does not grab. A box
        // 12 wide gives -2, so there is no inner zone and its whole area grabs.
        const QRectF inner = box.adjusted(reach, reach, -reach, -reach);
        const bool inInner = inner.width() > 0 && inner.height() > 0 && RectMath::contains(inner, p);
        return RectMath::contains(outer, p) && !inInner;
    }
    // A flat ellipse would make the divisions below divide by zero.
    if (!(box.width() > 0 && box.height() > 0))
        return false;
    const QPointF c = box.center();
    // Scales the ellipse to a unit circle, so r is 1 on the outline, less inside and more outside.
    const double r = std::hypot((p.x() - c.x()) / (box.width() / 2), (p.y() - c.y()) / (box.height() / 2));
    // Converts back to pixels with the shorter half-axis, an approximation. In a box of 200 by
    // 100, a point 110 right of the centre has r = 1.1 and counts as 5 pixels away.
    return std::fabs(r - 1) * std::min(box.width(), box.height()) / 2 <= reach;
}

} // namespace

std::optional<SelectTool::Grab> SelectTool::grabAt(const EditorState& state, QPointF point,
                                                   double screenPoint) {
    // Handles of the selected annotation win over bodies, even those lying above it.
    if (const auto selected = state.selected()) {
        if (const auto handle = selected->handle(point, 8 * screenPoint))
            return Grab{selected->id, handle};
    }
    const double tolerance = 5 * screenPoint;
    // Topmost first: the press takes what the user sees under the pointer.
    const auto& annotations = state.document().annotations;
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
        const Annotation& a = *it;
        bool hit = false;
        switch (a.kind) {
        // These kinds are not grabbed by their body here; when selected, they can still be grabbed
        // by a handle.
        case AnnotationKind::blur:
        case AnnotationKind::pixelate:
        case AnnotationKind::erase:
        case AnnotationKind::spotlight:
            break;
        case AnnotationKind::rectangle:
        case AnnotationKind::ellipse:
            // With a background the shape is tested by hitTest() like the other kinds; without
            // one, only its outline counts.
            hit = a.hasBackground ? a.hitTest(point, tolerance) : grabsOutline(a, point, tolerance);
            break;
        default:
            hit = a.hitTest(point, tolerance);
            break;
        }
        if (hit)
            return Grab{a.id, std::nullopt};
    }
    return std::nullopt;
}

void SelectTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    // Drops any earlier mode, so a press that hits nothing leaves drags and the release without
    // effect.
    m_mode = std::monostate{};
    EditorState& state = canvas.state();
    const double s = canvas.screenPoint();
    if (const auto selected = state.selected()) {
        if (const auto handle = selected->handle(event.location, 8 * s)) {
            startResize(*selected, *handle, canvas);
            return;
        }
    }
    // Uses the state's own lookup, not the outline rule of grabAt(), so the two can differ on what
    // a press hits.
    const auto hit = state.annotation(event.location, 5 * s);
    if (!hit) {
        state.setSelectedID(std::nullopt);
        return;
    }
    press(*hit, event, canvas);
}

void SelectTool::mouseDown(const ToolEvent& event, CanvasContext& canvas, const Grab& grab) {
    m_mode = std::monostate{};
    EditorState& state = canvas.state();
    if (grab.handle) {
        // A handle belongs to the selected annotation; if the selection has changed since the
        // grab, no resize starts.
        if (const auto selected = state.selected(); selected && selected->id == grab.id)
            startResize(*selected, *grab.handle, canvas);
        return;
    }
    // Looks the annotation up again by id; if it is gone, the press is handled as an ordinary one.
    if (const auto hit = state.annotation(grab.id))
        press(*hit, event, canvas);
    else
        mouseDown(event, canvas);
}

void SelectTool::startResize(const Annotation& selected, AnnotationHandle handle, CanvasContext& canvas) {
    canvas.state().beginInteractiveChange();
    // Keeps the annotation as it was at the press, the base for every resize step.
    m_mode = Resize{handle, selected};
}

void SelectTool::press(const Annotation& hit, const ToolEvent& event, CanvasContext& canvas) {
    EditorState& state = canvas.state();
    // Returns before an interactive change is opened, because no Move follows that would close it.
    if (event.clickCount == 2 && hit.kind == AnnotationKind::text) {
        canvas.beginTextEditing(hit);
        return;
    }
    state.setSelectedID(hit.id);
    state.beginInteractiveChange();
    // The copy is added inside the interactive change, so one commit covers both copy and move,
    // and cancelling removes the copy. It needs its own id because edits find annotations by id,
    // and selecting it makes the drags move it while the original stays.
    if (event.option()) {
        Annotation copy = hit;
        copy.id = QUuid::createUuid();
        state.mutateAnnotations([&](std::vector<Annotation>& list) { list.push_back(copy); });
        state.setSelectedID(copy.id);
    }
    m_mode = Move{event.location};
}

void SelectTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    EditorState& state = canvas.state();
    const auto id = state.selectedID();
    if (!id || std::holds_alternative<std::monostate>(m_mode))
        return;
    // An undo or a one-shot edit ended the gesture: changes now would bypass the history.
    if (!state.isInteracting()) {
        m_mode = std::monostate{};
        return;
    }
    const QPointF p = event.location;
    if (auto* move = std::get_if<Move>(&m_mode)) {
        const QSizeF offset(p.x() - move->last.x(), p.y() - move->last.y());
        // Moves the current annotation by the step since the last drag, which is why `last` is
        // updated afterwards.
        replaceFirst(state, *id, [&](const Annotation& a) { return a.translated(offset); });
        move->last = p;
        return;
    }
    const auto& resize = std::get<Resize>(m_mode);
    QPointF target = p;
    const auto& points = resize.original.points;
    // Turns the dragged end about the opposite one. With the start at (0, 0), dragging the end to
    // (10, 9) gives about (9.5, 9.5).
    if (event.shift() && points.size() == 2 &&
        (resize.handle == AnnotationHandle::end || resize.handle == AnnotationHandle::start))
        target =
            ToolGeometry::constrainedTo45(resize.handle == AnnotationHandle::end ? points[0] : points[1], p);
    // Ignores the current shape and resizes the one from the press, so steps do not accumulate.
    replaceFirst(state, *id,
                 [&](const Annotation&) { return resize.original.resized(resize.handle, target); });
}

void SelectTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    // A press without a drag is committed too, since it opened an interactive change that has to
    // be closed.
    if (std::holds_alternative<Move>(m_mode))
        canvas.state().commitInteractiveChange(QStringLiteral("Move"));
    else if (std::holds_alternative<Resize>(m_mode))
        canvas.state().commitInteractiveChange(QStringLiteral("Resize"));
    m_mode = std::monostate{};
}

void SelectTool::cancel(CanvasContext& canvas) {
    m_mode = std::monostate{};
    canvas.state().cancelInteractiveChange();
}
