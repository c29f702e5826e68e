#pragma once

#include "Editor/Model/RGBAColor.h"

#include <QString>

#include <array>
#include <optional>

// How a colour is written as text: "#FF3B30", "rgb(255, 59, 48)" or "hsl(3, 100%, 59%)".
enum class ColorFormat { hex, rgb, hsl };

namespace ColorFormats {

struct HSL {
    int hue = 0;        // degrees, 0…359
    int saturation = 0; // percent
    int lightness = 0;  // percent
    friend bool operator==(const HSL&, const HSL&) = default;
};

inline constexpr std::array<ColorFormat, 3> all{ColorFormat::hex, ColorFormat::rgb, ColorFormat::hsl};

QString toString(ColorFormat format);
std::optional<ColorFormat> fromString(const QString& text);

QString string(ColorFormat format, const RGBAColor& color);
ColorFormat next(ColorFormat format);
HSL hsl(const RGBAColor& color);

} // namespace ColorFormats
