#pragma once

#include "Settings/SettingsForm.h"
#include "Workflow/WorkflowAction.h"
#include "Workflow/WorkflowTrigger.h"

#include <QList>

class QCheckBox;
class QPushButton;
class SettingsStore;
struct AppSettings;

// The "workflow" tab: per trigger, one checkbox per action it offers, and
// Restore Defaults.
class WorkflowSettingsView final : public SettingsForm {
    Q_OBJECT
public:
    static constexpr int paneHeight = 560;

    explicit WorkflowSettingsView(SettingsStore& store, QWidget* parent = nullptr);

    static QString label(WorkflowAction action);
    // The checkbox of one action under one trigger; null when not offered.
    QCheckBox* checkBox(WorkflowAction action, WorkflowTrigger trigger) const;
    QPushButton* restoreDefaultsButton() const { return m_restore; }

private:
    struct Box {
        WorkflowAction action;
        WorkflowTrigger trigger;
        QCheckBox* checkBox;
    };
    void load(const AppSettings& settings);

    SettingsStore& m_store;
    bool m_loading = false;
    QList<Box> m_boxes;
    QPushButton* m_restore;
};
