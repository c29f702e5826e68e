/*
 * Maps each AppCommand to its name, menu title, icon key and hotkey. One switch, info(), holds the
 * data and the public functions read single fields from it; fromString() and withHotkeys() walk
 * the array `all` instead. A new command therefore needs both a case in info() and an entry in
 * `all`, or it can't be found by name.
 */
#include "App/AppCommand.h"

namespace AppCommands {

namespace {

// The pointers refer to string literals, so an Info can be copied and kept freely.
struct Info {
    const char* name;
    const char* title;
    const char* symbol;
    bool hasHotkey;
};

// The switch has no default, which lets the compiler warn about a command without a case.
Info info(AppCommand command) {
    switch (command) {
    case AppCommand::showApp:
        return {"showApp", "Show Corvilant", "macwindow.on.rectangle", true};
    case AppCommand::captureScreen:
        return {"captureScreen", "Capture Screen", "display", true};
    case AppCommand::captureArea:
        return {"captureArea", "Capture Area", "rectangle.dashed", true};
    case AppCommand::captureScrolling:
        return {"captureScrolling", "Capture Scrolling", "arrow.down.to.line", true};
    case AppCommand::recognizeText:
        return {"recognizeText", "Recognize Text / QR", "text.viewfinder", true};
    case AppCommand::captureScrollingUp:
        return {"captureScrollingUp", "Capture Scrolling Up", "arrow.up.to.line", true};
    case AppCommand::repeatArea:
        return {"repeatArea", "Repeat Area", "arrow.clockwise", true};
    case AppCommand::captureActiveWindow:
        return {"captureActiveWindow", "Capture Active Window", "macwindow", true};
    case AppCommand::captureAnyWindow:
        return {"captureAnyWindow", "Capture Any Window", "cursorarrow.rays", true};
    case AppCommand::captureDelayed:
        return {"captureDelayed", "Capture Area in 3 s", "timer", true};
    case AppCommand::openFile:
        return {"openFile", "Open File\u2026", "folder", true};
    case AppCommand::openClipboard:
        return {"openClipboard", "Open from Clipboard", "doc.on.clipboard", true};
    case AppCommand::previousImage:
        return {"previousImage", "Previous Image", "chevron.left", false};
    case AppCommand::nextImage:
        return {"nextImage", "Next Image", "chevron.right", false};
    case AppCommand::showHistory:
        return {"showHistory", "Show All History\u2026", "clock.arrow.circlepath", true};
    case AppCommand::settings:
        return {"settings", "Settings\u2026", "gearshape", false};
    }
    // Reached only by a value outside the enum: empty texts and no hotkey.
    return {"", "", "", false};
}

} // namespace

QString toString(AppCommand command) {
    return QString::fromLatin1(info(command).name);
}

// The match is exact and case-sensitive: "captureArea" is found, "capturearea" gives nothing.
std::optional<AppCommand> fromString(const QString& text) {
    for (AppCommand command : all) {
        if (toString(command) == text)
            return command;
    }
    return std::nullopt;
}

// UTF-8, unlike the other fields, because some titles end in an ellipsis, which Latin-1 decoding
// would turn into three characters.
QString title(AppCommand command) {
    return QString::fromUtf8(info(command).title);
}

QString symbol(AppCommand command) {
    return QString::fromLatin1(info(command).symbol);
}

std::optional<HotkeyName> hotkey(AppCommand command) {
    if (!info(command).hasHotkey)
        return std::nullopt;
    // The command's name is also the key of its hotkey and of the default, so renaming it changes
    // both.
    const QString name = toString(command);
    return HotkeyName{name, HotkeyNames::defaultFor(name)};
}

QList<AppCommand> withHotkeys() {
    QList<AppCommand> commands;
    for (AppCommand command : all) {
        if (hotkey(command))
            commands.append(command);
    }
    return commands;
}

} // namespace AppCommands
