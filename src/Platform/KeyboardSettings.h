#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The desktop's own keyboard-shortcut settings, where a desktop keeps the
// combinations of its screenshot tool.
namespace KeyboardSettings {

struct Launcher {
    QString program;
    QStringList arguments;
    friend bool operator==(const Launcher&, const Launcher&) = default;
};

// The launcher for a desktop named by XDG_CURRENT_DESKTOP (a colon-separated
// list); nothing for desktops without one.
std::optional<Launcher> launcherFor(const QString& currentDesktop);
// The launcher for this session, only when its program is installed.
std::optional<Launcher> available();
// Starts it with fixed arguments and no shell; false when it did not start.
bool open();

} // namespace KeyboardSettings
