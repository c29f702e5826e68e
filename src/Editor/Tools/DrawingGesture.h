#pragma once

#include "Editor/Model/Annotation.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class EditorState;

// The gesture every drawing tool follows: the press snapshots the document
// and appends the new annotation, drags replace its points, the release
// commits one undo step or discards it, Escape discards it.
namespace DrawingGesture {

// Snapshots, appends `annotation` and returns its id.
QUuid begin(EditorState& state, const Annotation& annotation);
// Replaces the points of the first annotation with `id`. False, changing
// nothing, when the gesture was ended meanwhile (an undo or a one-shot edit).
bool setPoints(EditorState& state, const QUuid& id, std::vector<QPointF> points);
// Adds one point in place, as setPoints() otherwise.
bool appendPoint(EditorState& state, const QUuid& id, QPointF point);
// Commits under `actionName` when the annotation is still there and `keep`
// accepts it; otherwise discards it without an undo step.
template <typename Keep>
void finish(EditorState& state, const QUuid& id, const QString& actionName, Keep keep);
void commit(EditorState& state, const QString& actionName);
void discard(EditorState& state);
std::optional<Annotation> find(const EditorState& state, const QUuid& id);

template <typename Keep>
void finish(EditorState& state, const QUuid& id, const QString& actionName, Keep keep) {
    const auto annotation = find(state, id);
    if (annotation && keep(*annotation))
        commit(state, actionName);
    else
        discard(state);
}

// Whether the first two points lie at least `minimum` apart.
bool isLongEnough(const Annotation& annotation, double minimum);

} // namespace DrawingGesture
