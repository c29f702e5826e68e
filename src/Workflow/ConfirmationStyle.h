#pragma once

#include <QString>

#include <array>
#include <optional>

// How a confirmation is shown: a pill on screen, a desktop notification, or
// not at all. Stored as the case name.
enum class ConfirmationStyle { inApp, notification, none };

namespace ConfirmationStyles {

inline constexpr std::array<ConfirmationStyle, 3> all{
    ConfirmationStyle::inApp, ConfirmationStyle::notification, ConfirmationStyle::none};

inline QString toString(ConfirmationStyle style) {
    switch (style) {
    case ConfirmationStyle::inApp:
        return QStringLiteral("inApp");
    case ConfirmationStyle::notification:
        return QStringLiteral("notification");
    case ConfirmationStyle::none:
        return QStringLiteral("none");
    }
    return {};
}

inline std::optional<ConfirmationStyle> fromString(const QString& text) {
    for (ConfirmationStyle style : all) {
        if (toString(style) == text)
            return style;
    }
    return std::nullopt;
}

} // namespace ConfirmationStyles
