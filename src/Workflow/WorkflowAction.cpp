/*
 * Maps workflow actions to their stored names and back, and decides which trigger can take which
 * action. The lookup by name searches `all` through toString, so both directions share one set of
 * names. The availability rules sit in one switch, and the list offered for a trigger is `all`
 * filtered by it.
 */
#include "Workflow/WorkflowAction.h"

namespace WorkflowActions {

QString toString(WorkflowAction action) {
    switch (action) {
    case WorkflowAction::copyImage:
        return QStringLiteral("copyImage");
    case WorkflowAction::saveToDefaultFolder:
        return QStringLiteral("saveToDefaultFolder");
    case WorkflowAction::revealInFinder:
        return QStringLiteral("revealInFinder");
    case WorkflowAction::openEditor:
        return QStringLiteral("openEditor");
    case WorkflowAction::showThumbnail:
        return QStringLiteral("showThumbnail");
    case WorkflowAction::pin:
        return QStringLiteral("pin");
    case WorkflowAction::closeEditor:
        return QStringLiteral("closeEditor");
    case WorkflowAction::showConfirmation:
        return QStringLiteral("showConfirmation");
    case WorkflowAction::removeFromHistory:
        return QStringLiteral("removeFromHistory");
    }
    return {};
}

// The match is exact and case-sensitive: "Pin" gives nothing.
std::optional<WorkflowAction> fromString(const QString& text) {
    for (WorkflowAction action : all) {
        if (toString(action) == text)
            return action;
    }
    return std::nullopt;
}

bool isAvailable(WorkflowAction action, WorkflowTrigger trigger) {
    switch (action) {
    case WorkflowAction::openEditor:
    case WorkflowAction::showThumbnail:
        return WorkflowTriggers::isCapture(trigger);
    case WorkflowAction::closeEditor:
        return !WorkflowTriggers::isCapture(trigger);
    // With this rule and the two above, afterPin is left with six of the nine actions: all but
    // openEditor, showThumbnail and pin.
    case WorkflowAction::pin:
        return trigger != WorkflowTrigger::afterPin;
    case WorkflowAction::copyImage:
    case WorkflowAction::saveToDefaultFolder:
    case WorkflowAction::revealInFinder:
    case WorkflowAction::showConfirmation:
    case WorkflowAction::removeFromHistory:
        return true;
    }
    // Reached only by a value outside the enum, which is then available nowhere.
    return false;
}

QList<WorkflowAction> available(WorkflowTrigger trigger) {
    QList<WorkflowAction> actions;
    for (WorkflowAction action : all) {
        if (isAvailable(action, trigger))
            actions.append(action);
    }
    return actions;
}

} // namespace WorkflowActions
