#pragma once

#include "Workflow/WorkflowAction.h"
#include "Workflow/WorkflowTrigger.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The user's workflow choice per trigger. A trigger with an entry uses exactly
// that entry (an empty one does nothing); a trigger without one follows the
// built-in defaults. Names that match no trigger or action are kept as stored
// and never matched.
struct PostActionRules {
    // Trigger name -> action names. Empty = every trigger on its defaults.
    QMap<QString, QStringList> storage;

    // The effective actions of the trigger, in case order, only those it can take.
    QList<WorkflowAction> actions(WorkflowTrigger trigger) const;
    bool isEnabled(WorkflowAction action, WorkflowTrigger trigger) const;
    // Changes one action and stores the trigger's whole list, so a trigger on
    // its defaults keeps the rest of them.
    void set(WorkflowAction action, bool enabled, WorkflowTrigger trigger);

    // The built-in actions of a trigger without an entry, in case order.
    static QList<WorkflowAction> defaults(WorkflowTrigger trigger);

    // The storage map itself: {"copyShortcut":["copyImage"],"afterDrag":[]}.
    QJsonObject toJson() const;
    // Accepts any object whose values are arrays of strings; anything else fails.
    static std::optional<PostActionRules> fromJson(const QJsonValue& value);

    // Same trigger names (compared by canonical equivalence) with equal lists in order.
    friend bool operator==(const PostActionRules& a, const PostActionRules& b);
};
