/*
 * Maps each settings tab to its stored name, visible title, icon key and pane size, with one
 * switch for each property. The switches have no default case, which lets a compiler warn when a
 * new tab is not handled; the return after each one covers values outside the enumeration. Reading
 * a name back uses no second table: fromString() compares against toString(), so the two
 * directions cannot disagree.
 */
#include "Settings/SettingsTab.h"

#include "Settings/AdvancedSettingsView.h"
#include "Settings/GeneralSettingsView.h"
#include "Settings/HotkeysSettingsView.h"
#include "Settings/SaveSettingsView.h"
#include "Settings/WorkflowSettingsView.h"

namespace SettingsTabs {

// The window controller also uses these strings as the object names of its toolbar actions.
QString toString(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::hotkeys:
        return QStringLiteral("hotkeys");
    case SettingsTab::save:
        return QStringLiteral("save");
    case SettingsTab::workflow:
        return QStringLiteral("workflow");
    case SettingsTab::advanced:
        return QStringLiteral("advanced");
    }
    return {};
}

std::optional<SettingsTab> fromString(const QString& text) {
    // Only tabs listed in `all` can be found, and the match is case-sensitive: "save" gives a tab,
    // while "Save" gives nullopt.
    for (SettingsTab tab : all) {
        if (toString(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::hotkeys:
        return QStringLiteral("Hotkeys");
    case SettingsTab::save:
        return QStringLiteral("Save");
    case SettingsTab::workflow:
        return QStringLiteral("Workflow");
    case SettingsTab::advanced:
        return QStringLiteral("Advanced");
    }
    return {};
}

QString symbol(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("gearshape");
    case SettingsTab::hotkeys:
        return QStringLiteral("keyboard");
    case SettingsTab::save:
        return QStringLiteral("square.and.arrow.down");
    case SettingsTab::workflow:
        return QStringLiteral("arrow.triangle.branch");
    case SettingsTab::advanced:
        return QStringLiteral("slider.horizontal.3");
    }
    return {};
}

// The tabs share one width and differ only in height, which each view defines for itself. The
// fallback is an invalid QSize, not a zero one.
QSize paneSize(SettingsTab tab) {
    const int width = SettingsForm::paneWidth;
    switch (tab) {
    case SettingsTab::general:
        return {width, GeneralSettingsView::paneHeight};
    case SettingsTab::hotkeys:
        return {width, HotkeysSettingsView::paneHeight};
    case SettingsTab::save:
        return {width, SaveSettingsView::paneHeight};
    case SettingsTab::workflow:
        return {width, WorkflowSettingsView::paneHeight};
    case SettingsTab::advanced:
        return {width, AdvancedSettingsView::paneHeight};
    }
    return {};
}

} // namespace SettingsTabs
