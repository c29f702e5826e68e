/*
 * Gives each workflow trigger its stored name and its heading, and sorts triggers into those fired
 * by a capture and those from the editor. The stored names are the keys of
 * PostActionRules::storage, so changing one detaches the entries already saved under it. Headings
 * are for display only and can change freely. The capture test feeds WorkflowActions::isAvailable,
 * which uses it to offer or withhold the editor and thumbnail actions.
 */
#include "Workflow/WorkflowTrigger.h"

#include <QKeySequence>

namespace WorkflowTriggers {

QString toString(WorkflowTrigger trigger) {
    switch (trigger) {
    case WorkflowTrigger::afterAreaCapture:
        return QStringLiteral("afterAreaCapture");
    case WorkflowTrigger::afterScreenCapture:
        return QStringLiteral("afterScreenCapture");
    case WorkflowTrigger::afterWindowCapture:
        return QStringLiteral("afterWindowCapture");
    case WorkflowTrigger::afterScrollCapture:
        return QStringLiteral("afterScrollCapture");
    case WorkflowTrigger::copyShortcut:
        return QStringLiteral("copyShortcut");
    case WorkflowTrigger::saveShortcut:
        return QStringLiteral("saveShortcut");
    case WorkflowTrigger::escapeKey:
        return QStringLiteral("escapeKey");
    case WorkflowTrigger::enterKey:
        return QStringLiteral("enterKey");
    case WorkflowTrigger::afterDrag:
        return QStringLiteral("afterDrag");
    case WorkflowTrigger::afterPin:
        return QStringLiteral("afterPin");
    }
    return {};
}

// Searches `all` through toString, so a trigger absent from that array could be written but never
// read back.
std::optional<WorkflowTrigger> fromString(const QString& text) {
    for (WorkflowTrigger trigger : all) {
        if (toString(trigger) == text)
            return trigger;
    }
    return std::nullopt;
}

QString title(WorkflowTrigger trigger) {
    // Shortcuts are shown the way the desktop writes them ("Ctrl+C").
    auto shortcut = [](QKeyCombination keys) {
        // NativeText follows the platform's conventions, so the same keys may read differently on
        // another desktop.
        return QKeySequence(keys).toString(QKeySequence::NativeText);
    };
    switch (trigger) {
    case WorkflowTrigger::afterAreaCapture:
        return QStringLiteral("After Area Capture");
    case WorkflowTrigger::afterScreenCapture:
        return QStringLiteral("After Screen Capture");
    case WorkflowTrigger::afterWindowCapture:
        return QStringLiteral("After Window Capture");
    case WorkflowTrigger::afterScrollCapture:
        return QStringLiteral("After Scrolling Capture");
    case WorkflowTrigger::copyShortcut:
        return shortcut(Qt::CTRL | Qt::Key_C) + QStringLiteral(" in Editor");
    case WorkflowTrigger::saveShortcut:
        return shortcut(Qt::CTRL | Qt::Key_S) + QStringLiteral(" in Editor");
    case WorkflowTrigger::escapeKey:
        return QStringLiteral("Esc in Editor");
    case WorkflowTrigger::enterKey:
        return QStringLiteral("Enter in Editor");
    case WorkflowTrigger::afterDrag:
        return QStringLiteral("After Dragging the Image Out");
    case WorkflowTrigger::afterPin:
        return QStringLiteral("After Pinning from the Editor");
    }
    return {};
}

bool isCapture(WorkflowTrigger trigger) {
    switch (trigger) {
    case WorkflowTrigger::afterAreaCapture:
    case WorkflowTrigger::afterScreenCapture:
    case WorkflowTrigger::afterWindowCapture:
    case WorkflowTrigger::afterScrollCapture:
        return true;
    // A trigger not listed above counts as an editor trigger: it is offered closeEditor but
    // neither openEditor nor showThumbnail. A new capture trigger must therefore be added to the
    // cases.
    default:
        return false;
    }
}

} // namespace WorkflowTriggers
