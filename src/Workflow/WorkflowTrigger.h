#pragma once

#include <QString>

#include <array>
#include <optional>

// The moments that own a list of workflow actions: four after a capture, six
// from the editor. Stored as the case name.
enum class WorkflowTrigger {
    afterAreaCapture,
    afterScreenCapture,
    afterWindowCapture,
    afterScrollCapture,
    copyShortcut,
    saveShortcut,
    escapeKey,
    enterKey,
    afterDrag,
    afterPin
};

namespace WorkflowTriggers {

inline constexpr std::array<WorkflowTrigger, 10> all{
    WorkflowTrigger::afterAreaCapture,   WorkflowTrigger::afterScreenCapture,
    WorkflowTrigger::afterWindowCapture, WorkflowTrigger::afterScrollCapture,
    WorkflowTrigger::copyShortcut,       WorkflowTrigger::saveShortcut,
    WorkflowTrigger::escapeKey,          WorkflowTrigger::enterKey,
    WorkflowTrigger::afterDrag,          WorkflowTrigger::afterPin};

QString toString(WorkflowTrigger trigger);
std::optional<WorkflowTrigger> fromString(const QString& text);
// The section heading of the workflow settings.
QString title(WorkflowTrigger trigger);
// The four triggers fired after a new capture; the rest come from the editor.
bool isCapture(WorkflowTrigger trigger);

} // namespace WorkflowTriggers
