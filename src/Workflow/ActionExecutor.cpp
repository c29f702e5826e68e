/*
 * Walks the actions that the rules give for a trigger and turns them into calls on injected
 * services, gathering the results in one Outcome. That Outcome also steers the walk: later steps
 * read the copy result, saved path and save failure left by earlier ones, so copy and save must
 * come before the steps that depend on them. The image steps share one lazily rendered image. A
 * failed save that no step has announced is confirmed after the loop.
 */
#include "Workflow/ActionExecutor.h"

#include "Settings/SettingsStore.h"

ActionExecutor::ActionExecutor(Rules rules, WorkflowServices services)
    : m_rules(std::move(rules)), m_services(std::move(services)) {}

ActionExecutor::ActionExecutor(const SettingsStore& store, WorkflowServices services)
    : ActionExecutor([&store] { return store.settings().rules; }, std::move(services)) {}

// Failure is tested first, so a run that copied but could not save reports only the failure:
// (true, false, true) gives saveFailedMessage. The combined case must precede the single ones, or
// a run that did both would say just "Saved".
std::optional<QString> ActionExecutor::confirmationMessage(bool copied, bool saved, bool saveFailed) {
    if (saveFailed)
        return saveFailedMessage;
    if (saved && copied)
        return copiedAndSavedMessage;
    if (saved)
        return savedMessage;
    if (copied)
        return copiedMessage;
    return std::nullopt;
}

ActionExecutor::Outcome ActionExecutor::run(WorkflowTrigger trigger, const WorkflowContext& context) const {
    Outcome outcome;
    // An executor without a rules function acts as if the trigger had no actions.
    const QList<WorkflowAction> actions = m_rules ? m_rules().actions(trigger) : QList<WorkflowAction>();
    if (actions.isEmpty())
        return outcome;

    // Rendered on first use only, and shared by copy, save and pin.
    bool imageProduced = false;
    std::optional<CapturedImage> image;
    const auto renderedImage = [&]() -> const std::optional<CapturedImage>& {
        // The flag is separate from the image so that a renderer that returned nothing is not
        // called again by the next image step.
        if (!imageProduced) {
            imageProduced = true;
            if (context.image)
                image = context.image();
        }
        return image;
    };

    // Inside the switch, continue goes to the next action and skips the append at the bottom,
    // while break reaches it. A step whose service is unset or reported failure therefore still
    // counts as performed; one whose precondition does not hold does not.
    for (WorkflowAction action : actions) {
        switch (action) {
        case WorkflowAction::copyImage: {
            const auto& copied = renderedImage();
            if (!copied)
                continue;
            outcome.copied = m_services.copy && m_services.copy(*copied);
            break;
        }
        case WorkflowAction::saveToDefaultFolder: {
            const auto& saved = renderedImage();
            if (!saved)
                continue;
            // An unset save service counts as a failed save, which holds back the discarding steps
            // below.
            const SaveResult result =
                m_services.save ? m_services.save(*saved) : SaveResult::failed(SaveError::cannotWrite);
            if (result)
                outcome.savedURL = result.path();
            else
                outcome.saveFailed = true;
            break;
        }
        case WorkflowAction::revealInFinder:
            if (!outcome.savedURL)
                continue;
            if (m_services.reveal)
                m_services.reveal(*outcome.savedURL);
            break;
        case WorkflowAction::openEditor:
            if (!context.capture)
                continue;
            if (m_services.openEditor)
                m_services.openEditor(*context.capture, context.historyID);
            break;
        case WorkflowAction::showThumbnail:
            if (!context.capture)
                continue;
            if (m_services.showThumbnail)
                m_services.showThumbnail(*context.capture, context.historyID);
            break;
        case WorkflowAction::pin: {
            const auto& pinned = renderedImage();
            if (!pinned)
                continue;
            if (m_services.pin)
                m_services.pin(*pinned, context.historyID);
            break;
        }
        case WorkflowAction::closeEditor:
            // Closing would throw away the only copy of what failed to save.
            if (!context.closeEditor || outcome.saveFailed)
                continue;
            context.closeEditor();
            break;
        case WorkflowAction::showConfirmation: {
            const std::optional<QString> message =
                confirmationMessage(outcome.copied, outcome.savedURL.has_value(), outcome.saveFailed);
            if (!message)
                continue;
            if (m_services.confirm)
                m_services.confirm(*message);
            break;
        }
        case WorkflowAction::removeFromHistory:
            // The rule counted on the saved file; without it the entry is all there is.
            if (!context.historyID || outcome.saveFailed)
                continue;
            if (m_services.removeFromHistory)
                m_services.removeFromHistory(*context.historyID);
            break;
        }
        outcome.performed.append(action);
    }
    // A failed save is told even when the rule has no confirmation step.
    if (outcome.saveFailed && !outcome.performed.contains(WorkflowAction::showConfirmation)) {
        if (m_services.confirm)
            m_services.confirm(saveFailedMessage);
        outcome.performed.append(WorkflowAction::showConfirmation);
    }
    return outcome;
}
