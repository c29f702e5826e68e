/*
 * Wraps the editor state's interactive change for tools that build one annotation per drag.
 * begin() opens the change and adds the annotation, the point functions edit it by id, and
 * commit() or discard() closes it.
 */
#include "Editor/Tools/DrawingGesture.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasTool.h"

#include <algorithm>

namespace DrawingGesture {

QUuid begin(EditorState& state, const Annotation& annotation) {
    // Must come before the append: the snapshot then lacks the new annotation, so discarding the
    // change removes it.
    state.beginInteractiveChange();
    state.mutateAnnotations([&](std::vector<Annotation>& list) { list.push_back(annotation); });
    return annotation.id;
}

namespace {

// Changes the points of the first annotation with `id` while the gesture is
// under way.
template <typename Change> bool changePoints(EditorState& state, const QUuid& id, Change change) {
    // Outside an interactive change, an edit would have no snapshot to commit or discard.
    if (!state.isInteracting())
        return false;
    state.mutateAnnotations([&](std::vector<Annotation>& list) {
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const Annotation& a) { return a.id == id; });
        if (it != list.end())
            change(it->points);
    });
    // Also true when no annotation has this id: the result says whether the gesture is live, not
    // whether points changed.
    return true;
}

} // namespace

bool setPoints(EditorState& state, const QUuid& id, std::vector<QPointF> points) {
    return changePoints(state, id, [&](std::vector<QPointF>& current) { current = std::move(points); });
}

bool appendPoint(EditorState& state, const QUuid& id, QPointF point) {
    return changePoints(state, id, [&](std::vector<QPointF>& current) { current.push_back(point); });
}

void commit(EditorState& state, const QString& actionName) {
    state.commitInteractiveChange(actionName);
}

void discard(EditorState& state) {
    state.cancelInteractiveChange();
}

std::optional<Annotation> find(const EditorState& state, const QUuid& id) {
    return state.annotation(id);
}

bool isLongEnough(const Annotation& annotation, double minimum) {
    // From (10, 20) to (13, 24) is 5, which passes a minimum of 4 but not 6.
    return annotation.points.size() >= 2 &&
           ToolGeometry::distance(annotation.points[0], annotation.points[1]) >= minimum;
}

} // namespace DrawingGesture
