#pragma once

#include "App/AppCommand.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class GlobalShortcuts;
class PermissionModel;
class QAction;
class QMenu;
class QSystemTrayIcon;
class TrayAppearance;

// One recent capture as the History submenu shows it.
struct HistoryMenuRow {
    QUuid id;
    QString title;
    QString detail;
    std::optional<QImage> image;
};

// The tray icon and its menu. The menu is built afresh every time it is about
// to open, so titles, enabled states, shortcuts, the check mark and the
// history rows are those of that moment. Knows nothing of the rest of the
// application: everything reaches it through the callbacks.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    StatusItemController(PermissionModel& permission, std::function<void(AppCommand)> perform,
                         std::function<bool(AppCommand)> isEnabled, std::function<void()> onShowOnboarding,
                         std::function<void()> onToggleLaunchAtLogin, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Replaced by the application controller after construction.
    std::function<QList<HistoryMenuRow>()> recentHistory = [] { return QList<HistoryMenuRow>(); };
    std::function<void(const QUuid&)> openHistoryEntry = [](const QUuid&) {};
    // Whether "Launch at Login" shows its check mark; read at every build.
    std::function<bool()> launchAtLoginEnabled;
    // Shows the shortcuts of the hotkey names on the command items.
    void setShortcuts(GlobalShortcuts* shortcuts) { m_shortcuts = shortcuts; }
    // Whether history rows are custom row widgets; trays that export the menu
    // over D-Bus show only plain items.
    void setRowWidgets(bool enabled) { m_rowWidgets = enabled; }

    void setVisible(bool visible);
    bool isVisible() const;
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QMenu* menu() const { return m_menu.get(); }

    // Rebuilds the whole menu; runs just before it opens.
    void menuNeedsUpdate();
    // A history row's preview, drawn after the menu was built.
    void setHistoryImage(const QUuid& id, const QImage& image);

    // A command chosen in the menu runs this long after the menu has left the
    // screen, so that the windows it covered have repainted before a capture.
    static constexpr int menuGoneDelayMs = 150;

    // Draws the icon in the colour that reads on the tray now: the tray's
    // own, else against its panel, else one that reads on any panel.
    void updateIcon();

private:
    QAction* item(QMenu* menu, AppCommand command);
    QAction* historyItem(QMenu* menu);
    void performCommand(AppCommand command);

    PermissionModel& m_permission;
    std::function<void(AppCommand)> m_perform;
    std::function<bool(AppCommand)> m_isEnabled;
    std::function<void()> m_onShowOnboarding;
    std::function<void()> m_onToggleLaunchAtLogin;
    GlobalShortcuts* m_shortcuts = nullptr;
    bool m_rowWidgets = true;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<TrayAppearance> m_appearance;
};
