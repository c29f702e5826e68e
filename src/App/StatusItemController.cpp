/*
 * Owns the tray icon and fills its menu whenever the menu is about to show. The constructor leaves
 * the menu empty and connects aboutToShow to menuNeedsUpdate(), which asks the callbacks for the
 * state of that moment. Command items go through item() and performCommand(), which holds a
 * command back until the menu has closed, while history rows call their open callback directly.
 * setHistoryImage() later finds a row in the built menu by the id kept in its action's data.
 */
#include "App/StatusItemController.h"

#include "App/HistoryMenuItemView.h"
#include "App/LaunchAtLogin.h"
#include "App/PermissionModel.h"
#include "Platform/GlobalShortcuts.h"
#include "Platform/TrayAppearance.h"
#include "Platform/TrayMenus.h"
#include "Support/Symbols.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidgetAction>

StatusItemController::StatusItemController(PermissionModel& permission, std::function<void(AppCommand)> perform,
                                           std::function<bool(AppCommand)> isEnabled,
                                           std::function<void()> onShowOnboarding,
                                           std::function<void()> onToggleLaunchAtLogin, QObject* parent)
    : QObject(parent), m_permission(permission), m_perform(std::move(perform)), m_isEnabled(std::move(isEnabled)),
      m_onShowOnboarding(std::move(onShowOnboarding)), m_onToggleLaunchAtLogin(std::move(onToggleLaunchAtLogin)),
      m_menu(std::make_unique<QMenu>()), m_statusItem(std::make_unique<QSystemTrayIcon>()) {
    // A default that the owner may replace; it is read at each build, not here.
    launchAtLoginEnabled = [] { return LaunchAtLogin::status() == LoginItemStatus::enabled; };
    // Nothing tints a tray icon here: its colour comes from the tray.
    m_appearance = TrayAppearance::create();
    connect(m_appearance.get(), &TrayAppearance::changed, this, &StatusItemController::updateIcon);
    updateIcon();
    m_statusItem->setToolTip(QStringLiteral("Corvilant"));
    m_menu->setToolTipsVisible(false);
    TrayMenus::scrollWhenTall(m_menu.get());
    // Nothing is built before the first opening, so callbacks and shortcuts set after construction
    // still reach the first menu.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusItemController::menuNeedsUpdate);
    // The tray icon does not take ownership of the menu. m_menu is declared before m_statusItem,
    // so it is destroyed after the icon that points to it.
    m_statusItem->setContextMenu(m_menu.get());
    // A left click opens the same menu as a right click.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as a double click or the context request, are left alone, and a menu
        // already open is not popped up a second time.
        if (reason != QSystemTrayIcon::Trigger || m_menu->isVisible())
            return;
        const QRect icon = m_statusItem->geometry();
        // Some trays do not report where the icon is; the menu then opens at the pointer.
        m_menu->popup(icon.isValid() ? icon.bottomLeft() : QCursor::pos());
    });
}

StatusItemController::~StatusItemController() {
    m_statusItem->hide();
}

void StatusItemController::updateIcon() {
    const QString symbol = QStringLiteral("viewfinder");
    const std::optional<QColor> ink = m_appearance->iconColor();
    // Without a known ink colour the icon is drawn in white and black together, so that one of the
    // two stands out on a light or a dark panel.
    m_statusItem->setIcon(ink ? Symbols::icon(symbol, *ink) : Symbols::outlinedIcon(symbol, Qt::white, Qt::black));
}

void StatusItemController::setVisible(bool visible) {
    m_statusItem->setVisible(visible);
}

bool StatusItemController::isVisible() const {
    return m_statusItem->isVisible();
}

// Runs the command menuGoneDelayMs after the menu has hidden, or after this call if it is hidden
// already. The timer has this object as its context, so a command still waiting is dropped when
// the controller goes. The connection is single-shot: otherwise the command would run again each
// time the menu closed.
void StatusItemController::performCommand(AppCommand command) {
    QPointer<QMenu> menu = m_menu.get();
    auto run = [this, command] {
        QTimer::singleShot(menuGoneDelayMs, this, [this, command] { m_perform(command); });
    };
    // The item's signal comes once the menu is hidden; a submenu may still be
    // closing, so wait for the whole menu to be gone.
    if (menu && menu->isVisible())
        connect(menu, &QMenu::aboutToHide, this, run, Qt::SingleShotConnection);
    else
        run();
}

// Adds a command with its icon, title and enabled state as they are now; a later change shows only
// at the next build. The caller may still adjust the returned action, as the Settings item does
// with its shortcut.
QAction* StatusItemController::item(QMenu* menu, AppCommand command) {
    QAction* action = menu->addAction(Symbols::icon(AppCommands::symbol(command)), AppCommands::title(command));
    action->setData(QVariant::fromValue(int(command)));
    action->setEnabled(m_isEnabled(command));
    // The shortcut is shown only for a command that has a hotkey, and only once setShortcuts() has
    // been called.
    if (const std::optional<HotkeyName> hotkey = AppCommands::hotkey(command); hotkey && m_shortcuts)
        m_shortcuts->showOnAction(action, hotkey->name);
    connect(action, &QAction::triggered, this, [this, command] { performCommand(command); });
    return action;
}

// Builds the History submenu from recentHistory(): one action per row, or a disabled placeholder
// when there are none, then the command that shows the whole history. Both kinds of row keep the
// capture's id in their data, which is how setHistoryImage() finds them.
QAction* StatusItemController::historyItem(QMenu* menu) {
    auto* submenu = new QMenu(QStringLiteral("History"), menu);
    submenu->setIcon(Symbols::icon(QStringLiteral("clock.arrow.circlepath")));
    TrayMenus::scrollWhenTall(submenu);
    const QList<HistoryMenuRow> rows = recentHistory();
    for (const HistoryMenuRow& row : rows) {
        // The callback held now: a later replacement does not reach this menu.
        const std::function<void(const QUuid&)> open = openHistoryEntry;
        const QUuid id = row.id;
        if (m_rowWidgets) {
            auto* action = new QWidgetAction(submenu);
            action->setText(row.title);
            action->setData(id);
            auto* view = new HistoryMenuItemView(row.image, row.title, row.detail, [open, id] { open(id); });
            view->setMenuItem(submenu, action);
            // The action takes ownership of the view, so both go when the submenu is deleted.
            action->setDefaultWidget(view);
            // Chosen with the keyboard: the item's own action.
            connect(action, &QAction::triggered, this, [open, id] { open(id); });
            submenu->addAction(action);
        } else {
            QIcon icon;
            if (row.image)
                icon = QIcon(QPixmap::fromImage(*row.image));
            // A row whose preview is not ready starts with an empty icon, and setHistoryImage()
            // fills it in.
            QAction* action = submenu->addAction(icon, row.title + QStringLiteral("  ·  ") + row.detail);
            action->setData(id);
            connect(action, &QAction::triggered, this, [open, id] { open(id); });
        }
    }
    if (rows.isEmpty())
        submenu->addAction(QStringLiteral("No Captures Yet"))->setEnabled(false);
    submenu->addSeparator();
    item(submenu, AppCommand::showHistory);
    return menu->addMenu(submenu);
}

// Looks through the direct submenus, so an id that is no longer listed changes nothing. Command
// items hold an int, which converts to a null QUuid and so does not match a real id.
void StatusItemController::setHistoryImage(const QUuid& id, const QImage& image) {
    for (QMenu* submenu : m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* action : submenu->actions()) {
            if (action->data().toUuid() != id)
                continue;
            auto* row = qobject_cast<QWidgetAction*>(action);
            // A custom row passes the image to its view; a plain item takes it as its icon.
            if (auto* view = row ? qobject_cast<HistoryMenuItemView*>(row->defaultWidget()) : nullptr)
                view->setImage(image);
            else
                action->setIcon(QIcon(QPixmap::fromImage(image)));
        }
    }
}

void StatusItemController::menuNeedsUpdate() {
    // Refreshed first, because the warning item below depends on the answer.
    m_permission.refresh();
    // Submenus of the previous build are children of the menu: clear() drops
    // the actions, the old submenus go with deleteLater.
    for (QMenu* old : m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    m_menu->clear();
    QMenu* menu = m_menu.get();

    if (!m_permission.isGranted()) {
        QAction* allow = menu->addAction(Symbols::icon(QStringLiteral("exclamationmark.triangle")),
                                         QStringLiteral("Allow Screen Recording\u2026"));
        connect(allow, &QAction::triggered, this, [this] { m_onShowOnboarding(); });
        menu->addSeparator();
    }
    item(menu, AppCommand::showApp);
    menu->addSeparator();
    for (AppCommand command : {AppCommand::captureScreen, AppCommand::captureArea, AppCommand::captureScrolling,
                               AppCommand::recognizeText})
        item(menu, command);

    auto* more = new QMenu(QStringLiteral("More"), menu);
    more->setIcon(Symbols::icon(QStringLiteral("ellipsis.circle")));
    TrayMenus::scrollWhenTall(more);
    for (AppCommand command : {AppCommand::repeatArea, AppCommand::captureActiveWindow, AppCommand::captureAnyWindow,
                               AppCommand::captureDelayed, AppCommand::captureScrollingUp})
        item(more, command);
    more->addSeparator();
    item(more, AppCommand::openFile);
    item(more, AppCommand::openClipboard);
    menu->addMenu(more);

    menu->addSeparator();
    historyItem(menu);
    item(menu, AppCommand::previousImage);
    item(menu, AppCommand::nextImage);
    menu->addSeparator();

    QAction* login = menu->addAction(QStringLiteral("Launch at Login"));
    login->setCheckable(true);
    // The callback can be replaced, even by an empty function; calling an empty one would throw,
    // so it counts as off.
    login->setChecked(launchAtLoginEnabled && launchAtLoginEnabled());
    // Qt flips the check mark by itself on a click; the next build sets it again from
    // launchAtLoginEnabled().
    connect(login, &QAction::triggered, this, [this] { m_onToggleLaunchAtLogin(); });

    QAction* settings = item(menu, AppCommand::settings);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Shown only: the key works through the windows' own shortcuts.
    settings->setShortcutContext(Qt::WidgetShortcut);

    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Corvilant"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::WidgetShortcut);
    quit->setObjectName(QStringLiteral("quit"));
    // Quits at once, without the delay of performCommand(): there is no capture that the closing
    // menu could spoil.
    connect(quit, &QAction::triggered, this, [] { QCoreApplication::quit(); });
}
