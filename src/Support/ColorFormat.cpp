/*
 * Writes a colour as hex, rgb or hsl text, and maps a format to its short name and back.
 * fromString searches `all` for a matching toString result, so a format left out of that array
 * could not be read back. Hex and rgb scale components from 0…1 to 0…255, while hsl text uses the
 * rounded numbers from hsl().
 */
#include "Support/ColorFormat.h"

#include <cmath>

namespace ColorFormats {

QString toString(ColorFormat format) {
    switch (format) {
    case ColorFormat::hex:
        return QStringLiteral("hex");
    case ColorFormat::rgb:
        return QStringLiteral("rgb");
    case ColorFormat::hsl:
        return QStringLiteral("hsl");
    }
    return {};
}

std::optional<ColorFormat> fromString(const QString& text) {
    for (ColorFormat f : all) {
        if (toString(f) == text)
            return f;
    }
    return std::nullopt;
}

QString string(ColorFormat format, const RGBAColor& c) {
    const long R = std::lround(255 * c.r), G = std::lround(255 * c.g), B = std::lround(255 * c.b);
    switch (format) {
    case ColorFormat::hex:
        return QString::asprintf("#%02lX%02lX%02lX", R, G, B);
    case ColorFormat::rgb:
        return QStringLiteral("rgb(%1, %2, %3)").arg(R).arg(G).arg(B);
    case ColorFormat::hsl: {
        const HSL h = hsl(c);
        return QStringLiteral("hsl(%1, %2%, %3%)").arg(h.hue).arg(h.saturation).arg(h.lightness);
    }
    }
    return {};
}

ColorFormat next(ColorFormat format) {
    switch (format) {
    case ColorFormat::hex:
        return ColorFormat::rgb;
    case ColorFormat::rgb:
        return ColorFormat::hsl;
    case ColorFormat::hsl:
        return ColorFormat::hex;
    }
    return ColorFormat::hex;
}

HSL hsl(const RGBAColor& c) {
    const double mx = std::max({c.r, c.g, c.b});
    const double mn = std::min({c.r, c.g, c.b});
    const double delta = mx - mn;
    const double l = (mx + mn) * 0.5;
    const int L = int(std::lround(l * 100));
    // Greys have no hue, and stopping here avoids dividing by a zero delta below.
    if (!(delta > 0.00001))
        return {0, 0, L};
    double h;
    if (c.r == mx)
        h = std::fmod((c.g - c.b) / delta, 6.0);
    else if (c.g == mx)
        h = (c.b - c.r) / delta + 2;
    else
        h = (c.r - c.g) / delta + 4;
    h *= 60;
    // fmod keeps the sign: red 1, green 0, blue 0.5 gives -30, which becomes 330.
    if (h < 0)
        h += 360;
    // Rounding can reach 360, as 359.7 does; the remainder turns that into 0.
    const int H = int(std::lround(h)) % 360;
    const int S = int(std::lround(delta / (1 - std::fabs(2 * l - 1)) * 100));
    return {H, S, L};
}

} // namespace ColorFormats
