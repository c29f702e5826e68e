#pragma once

// How the desktop's tray shows our menu.
namespace TrayMenus {

// True when the tray is a StatusNotifierItem host on the session bus: Qt then
// exports the menu over D-Bus, where row widgets are not shown.
bool exportedOverDBus();

// A menu taller than its screen scrolls instead of opening a second column
// (history rows at a large scale), so it stays within its monitor.
void scrollWhenTall(class QMenu* menu);

} // namespace TrayMenus
