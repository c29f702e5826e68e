/*
 * Shows a checkbox for each action a trigger offers and keeps the boxes in step with the rules in
 * the store. A toggle by the user updates the store, the store emits settingsChanged, and load()
 * then sets every box from the new record. Changes made elsewhere arrive by the same signal, so
 * the view holds no copy of the rules. The m_loading flag separates the two directions.
 */
#include "Settings/WorkflowSettingsView.h"

#include "Settings/SettingsStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>

QString WorkflowSettingsView::label(WorkflowAction action) {
    switch (action) {
    case WorkflowAction::copyImage:
        return QStringLiteral("Copy image to clipboard");
    case WorkflowAction::saveToDefaultFolder:
        return QStringLiteral("Save to default folder");
    case WorkflowAction::revealInFinder:
        return QStringLiteral("Show file in File Manager");
    case WorkflowAction::openEditor:
        return QStringLiteral("Open editor");
    case WorkflowAction::showThumbnail:
        return QStringLiteral("Show floating thumbnail");
    case WorkflowAction::pin:
        return QStringLiteral("Pin to screen");
    case WorkflowAction::closeEditor:
        return QStringLiteral("Close editor window");
    case WorkflowAction::showConfirmation:
        return QStringLiteral("Show confirmation");
    case WorkflowAction::removeFromHistory:
        return QStringLiteral("Remove from history");
    }
    return {};
}

WorkflowSettingsView::WorkflowSettingsView(SettingsStore& store, QWidget* parent)
    : SettingsForm(paneHeight, parent), m_store(store) {
    addIntroduction(
        QStringLiteral("Choose what happens to the image after each step. Actions run from top to bottom."));
    for (WorkflowTrigger trigger : WorkflowTriggers::all) {
        SettingsSection* section = addSection(WorkflowTriggers::title(trigger));
        for (WorkflowAction action : WorkflowActions::available(trigger)) {
            auto* box = new QCheckBox(label(action));
            // Joins trigger and action with a dot, so the same action under two triggers gets two
            // distinct names.
            box->setObjectName(WorkflowTriggers::toString(trigger) + QLatin1Char('.') +
                               WorkflowActions::toString(action));
            section->addRow(box);
            m_boxes.append({action, trigger, box});
            // The action and the trigger are captured by value because the loop variables are gone
            // when the box is toggled.
            connect(box, &QCheckBox::toggled, this, [this, action, trigger](bool on) {
                // setChecked() emits toggled when the state changes. Without this guard, load()
                // would write to the store again from inside the store's own signal.
                if (m_loading)
                    return;
                m_store.update([&](AppSettings& settings) { settings.rules.set(action, on, trigger); });
            });
        }
    }
    SettingsSection* last = addSection();
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    m_restore = new QPushButton(QStringLiteral("Restore Defaults"));
    m_restore->setObjectName(QStringLiteral("restoreDefaults"));
    layout->addWidget(m_restore);
    last->addRow(line);
    connect(m_restore, &QPushButton::clicked, this, [this] {
        // Replaces just the rules and leaves the other settings alone. The boxes are not touched
        // here; they follow through settingsChanged.
        m_store.update([](AppSettings& settings) { settings.rules = PostActionRules(); });
    });

    finishForm();
    // The store emits only on assignment, so the first state has to be loaded by hand.
    load(m_store.settings());
    connect(&m_store, &SettingsStore::settingsChanged, this, [this](const AppSettings& now) { load(now); });
}

// Returns null for a pair that has no box because the trigger does not offer the action.
QCheckBox* WorkflowSettingsView::checkBox(WorkflowAction action, WorkflowTrigger trigger) const {
    for (const Box& box : m_boxes) {
        if (box.action == action && box.trigger == trigger)
            return box.checkBox;
    }
    return nullptr;
}

void WorkflowSettingsView::load(const AppSettings& settings) {
    m_loading = true;
    for (const Box& box : m_boxes)
        box.checkBox->setChecked(settings.rules.isEnabled(box.action, box.trigger));
    // Set on each load, so the button follows the rules after toggles, after a restore and after
    // changes from elsewhere.
    m_restore->setEnabled(!settings.rules.storage.isEmpty());
    m_loading = false;
}
