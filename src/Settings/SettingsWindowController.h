#pragma once

#include "Settings/SettingsTab.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

class GlobalShortcuts;
class LoginItem;
class QAction;
class QScreen;
class QStackedWidget;
class QToolBar;
class QWidget;
class SettingsForm;
class SettingsStore;

// The settings window: a toolbar of five tabs over their panes. Created once
// and kept; closing only hides it, and the next presentation shows the same
// window on the tab last selected.
class SettingsWindowController final : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsStore& store;
        GlobalShortcuts& shortcuts;
        LoginItem& loginItem;
        // The recognition languages offered; asked when the Advanced pane is built.
        std::function<QStringList()> availableLanguages;
        // Opens the desktop's keyboard-shortcut settings; empty hides the button.
        std::function<void()> openKeyboardSettings;
    };

    // The running application's services: the login item, the installed
    // recognition languages and this desktop's keyboard settings.
    SettingsWindowController(SettingsStore& store, GlobalShortcuts& shortcuts, QObject* parent = nullptr);
    explicit SettingsWindowController(Services services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    QWidget* window() const { return m_window; }
    // Shows the window and brings it forward.
    void showWindow();

    SettingsTab currentTab() const { return m_current; }
    void selectTab(SettingsTab tab);
    SettingsForm* pane(SettingsTab tab) const { return m_panes.value(tab); }
    QAction* tabAction(SettingsTab tab) const { return m_actions.value(tab); }
    QToolBar* toolBar() const { return m_toolBar; }

private:
    // The window takes the current pane's size, as tall as the work area of
    // the screen lets it (the pane scrolls), and a place on that screen.
    void fitTo(QScreen* screen, bool centre);

    QPointer<QWidget> m_window;
    QToolBar* m_toolBar;
    QStackedWidget* m_stack;
    QHash<SettingsTab, SettingsForm*> m_panes;
    QHash<SettingsTab, QAction*> m_actions;
    SettingsTab m_current = SettingsTab::general;
};
