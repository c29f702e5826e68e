/*
 * Converts the window presentation choice to and from text; parsing compares against the text
 * written for each listed case, so both directions share one spelling.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

// How a captured window is presented; stored as the case name.
enum class WindowBackground { transparent, wallpaper, solidColor, noShadow };

namespace WindowBackgrounds {

// A new case must be added here too, or its written text will not be read back.
inline constexpr std::array<WindowBackground, 4> all{
    WindowBackground::transparent, WindowBackground::wallpaper, WindowBackground::solidColor,
    WindowBackground::noShadow};

inline QString toString(WindowBackground b) {
    switch (b) {
    case WindowBackground::transparent:
        return QStringLiteral("transparent");
    case WindowBackground::wallpaper:
        return QStringLiteral("wallpaper");
    case WindowBackground::solidColor:
        return QStringLiteral("solidColor");
    case WindowBackground::noShadow:
        return QStringLiteral("noShadow");
    }
    return {};
}

inline std::optional<WindowBackground> fromString(const QString& text) {
    for (WindowBackground b : all) {
        if (toString(b) == text)
            return b;
    }
    // The comparison is exact and case-sensitive: "wallpaper" is found, "Wallpaper" ends here.
    return std::nullopt;
}

} // namespace WindowBackgrounds
