#pragma once

#include "Platform/Shortcut.h"

#include <QList>
#include <QString>

#include <optional>

class GlobalShortcuts;

// The name under which the shortcut facility stores and reports one global
// hotkey (the case name of its command), with its default shortcut.
struct HotkeyName {
    QString name;
    std::optional<Shortcut> defaultShortcut;

    friend bool operator==(const HotkeyName&, const HotkeyName&) = default;
};

namespace HotkeyNames {

// Shift-Ctrl-1, Shift-Ctrl-2 and Ctrl-Alt-Super-O.
inline constexpr Shortcut captureScreenDefault{18, CarbonModifier::command | CarbonModifier::shift};
inline constexpr Shortcut captureAreaDefault{19, CarbonModifier::command | CarbonModifier::shift};
inline constexpr Shortcut recognizeTextDefault{31, CarbonModifier::command | CarbonModifier::option |
                                                       CarbonModifier::control};

// The default of a hotkey name; nothing for names without one.
std::optional<Shortcut> defaultFor(const QString& name);

// Declares the name of every command that has one, in command order, and
// lets refusals name commands by their titles.
void declareAll(GlobalShortcuts& shortcuts);

} // namespace HotkeyNames
