#pragma once

#include "App/HotkeyName.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

// Everything the user can ask of the application from outside a window.
enum class AppCommand {
    showApp,
    captureScreen,
    captureArea,
    captureScrolling,
    recognizeText,
    captureScrollingUp,
    repeatArea,
    captureActiveWindow,
    captureAnyWindow,
    captureDelayed,
    openFile,
    openClipboard,
    previousImage,
    nextImage,
    showHistory,
    settings,
};

namespace AppCommands {

inline constexpr std::array<AppCommand, 16> all{AppCommand::showApp,          AppCommand::captureScreen,
                                                AppCommand::captureArea,      AppCommand::captureScrolling,
                                                AppCommand::recognizeText,    AppCommand::captureScrollingUp,
                                                AppCommand::repeatArea,       AppCommand::captureActiveWindow,
                                                AppCommand::captureAnyWindow, AppCommand::captureDelayed,
                                                AppCommand::openFile,         AppCommand::openClipboard,
                                                AppCommand::previousImage,    AppCommand::nextImage,
                                                AppCommand::showHistory,      AppCommand::settings};

// The case name.
QString toString(AppCommand command);
std::optional<AppCommand> fromString(const QString& text);

// The menu title.
QString title(AppCommand command);
// The icon key (an SF Symbol name).
QString symbol(AppCommand command);
// Nothing for previousImage, nextImage and settings.
std::optional<HotkeyName> hotkey(AppCommand command);
// The commands that have a hotkey, in case order.
QList<AppCommand> withHotkeys();

} // namespace AppCommands
