#pragma once

#include "Workflow/WorkflowTrigger.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// What a workflow can do. The case order is the order in which the actions
// of one run are carried out. Stored as the case name.
enum class WorkflowAction {
    copyImage,
    saveToDefaultFolder,
    revealInFinder,
    openEditor,
    showThumbnail,
    pin,
    closeEditor,
    showConfirmation,
    removeFromHistory
};

namespace WorkflowActions {

inline constexpr std::array<WorkflowAction, 9> all{
    WorkflowAction::copyImage,   WorkflowAction::saveToDefaultFolder, WorkflowAction::revealInFinder,
    WorkflowAction::openEditor,  WorkflowAction::showThumbnail,       WorkflowAction::pin,
    WorkflowAction::closeEditor, WorkflowAction::showConfirmation,    WorkflowAction::removeFromHistory};

QString toString(WorkflowAction action);
std::optional<WorkflowAction> fromString(const QString& text);

// Whether the trigger can take the action: the raw capture (editor,
// thumbnail) exists only after a capture, the editor only for editor
// triggers, and pinning never follows a pin.
bool isAvailable(WorkflowAction action, WorkflowTrigger trigger);
// The actions the trigger offers, in case order.
QList<WorkflowAction> available(WorkflowTrigger trigger);

} // namespace WorkflowActions
