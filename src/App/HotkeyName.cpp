/*
 * Looks up a hotkey's default shortcut by name, and registers the hotkeys of the commands that
 * have one with the shortcut facility.
 */
#include "App/HotkeyName.h"

#include "App/AppCommand.h"
#include "Platform/GlobalShortcuts.h"

namespace HotkeyNames {

std::optional<Shortcut> defaultFor(const QString& name) {
    if (name == QLatin1String("captureScreen"))
        return captureScreenDefault;
    if (name == QLatin1String("captureArea"))
        return captureAreaDefault;
    if (name == QLatin1String("recognizeText"))
        return recognizeTextDefault;
    return std::nullopt;
}

void declareAll(GlobalShortcuts& shortcuts) {
    shortcuts.setTitleProvider([](const QString& name) {
        const auto command = AppCommands::fromString(name);
        // A name that matches no command is shown as it is.
        return command ? AppCommands::title(*command) : name;
    });
    for (AppCommand command : AppCommands::withHotkeys()) {
        // The dereference relies on withHotkeys() listing only commands with a hotkey.
        const HotkeyName hotkey = *AppCommands::hotkey(command);
        shortcuts.declare(hotkey.name, hotkey.defaultShortcut);
    }
}

} // namespace HotkeyNames
