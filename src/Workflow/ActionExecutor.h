#pragma once

#include "Workflow/PostActionRules.h"
#include "Workflow/WorkflowAction.h"
#include "Workflow/WorkflowContext.h"
#include "Workflow/WorkflowServices.h"
#include "Workflow/WorkflowTrigger.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class SettingsStore;

// Runs the actions the rules give a trigger, in their fixed order, over one
// context, and reports what it did. Every action is delegated to a service;
// an action whose precondition does not hold is skipped silently. After a
// failed save the steps that discard (close the editor, remove from history)
// are skipped and the failure is confirmed, asked for or not. Keeps no state
// between runs. GUI thread only; run() returns once every service has.
class ActionExecutor {
public:
    using Rules = std::function<PostActionRules()>;

    struct Outcome {
        // What the copy service returned in this run (false when none ran).
        bool copied = false;
        // The absolute path of the file the save service wrote in this run.
        std::optional<QString> savedURL;
        // The save service failed in this run.
        bool saveFailed = false;
        // The actions carried out, in the order they ran.
        QList<WorkflowAction> performed;

        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    // `rules` is read once at the start of every run.
    ActionExecutor(Rules rules, WorkflowServices services);
    // Reads the rules of the store's current record at every run; the store
    // must outlive the executor.
    ActionExecutor(const SettingsStore& store, WorkflowServices services);

    // Replaceable: start-up fills in pin and showThumbnail after construction.
    const WorkflowServices& services() const { return m_services; }
    void setServices(WorkflowServices services) { m_services = std::move(services); }

    Outcome run(WorkflowTrigger trigger, const WorkflowContext& context) const;

    // The confirmation a run posts, first match wins; nothing when neither a
    // copy nor a save happened.
    static std::optional<QString> confirmationMessage(bool copied, bool saved, bool saveFailed);

    static inline const QString copiedAndSavedMessage = QStringLiteral("Copied and Saved");
    static inline const QString savedMessage = QStringLiteral("Saved");
    static inline const QString copiedMessage = QStringLiteral("Copied to Clipboard");
    static inline const QString saveFailedMessage = QStringLiteral("Couldn\u2019t Save Image");

private:
    Rules m_rules;
    WorkflowServices m_services;
};
