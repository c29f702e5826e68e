/*
 * Picks the keyboard settings program from the desktop's name, looks it up among the installed
 * programs and starts it.
 */
#include "Platform/KeyboardSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace KeyboardSettings {

// The first known name wins, whatever its case: "ubuntu:GNOME" skips UBUNTU and takes GNOME.
std::optional<Launcher> launcherFor(const QString& currentDesktop) {
    const QStringList names = currentDesktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& name : names) {
        if (name == QLatin1String("GNOME"))
            return Launcher{QStringLiteral("gnome-control-center"), {QStringLiteral("keyboard")}};
        if (name == QLatin1String("KDE"))
            return Launcher{QStringLiteral("systemsettings"), {QStringLiteral("kcm_keys")}};
        if (name == QLatin1String("XFCE"))
            return Launcher{QStringLiteral("xfce4-keyboard-settings"), {}};
    }
    return std::nullopt;
}

std::optional<Launcher> available() {
    auto launcher = launcherFor(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (!launcher)
        return std::nullopt;
    const QString path = QStandardPaths::findExecutable(launcher->program);
    if (path.isEmpty())
        return std::nullopt;
    launcher->program = path;
    return launcher;
}

bool open() {
    const auto launcher = available();
    // The launcher is tested first, so an empty one is not dereferenced. A detached program keeps
    // running after this application quits.
    return launcher && QProcess::startDetached(launcher->program, launcher->arguments);
}

} // namespace KeyboardSettings
