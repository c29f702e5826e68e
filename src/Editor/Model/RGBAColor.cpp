/*
 * Converts colours between QColor, JSON and four double channels, where 1 is full, and supplies
 * the named colours and the palette.
 */
#include "Editor/Model/RGBAColor.h"

#include <QHashFunctions>

#include <cmath>

RGBAColor::RGBAColor(const QColor& color) {
    // toRgb() brings other models such as HSV to RGB first; an invalid colour becomes opaque
    // black.
    const QColor srgb = color.isValid() ? color.toRgb() : QColor();
    if (!srgb.isValid()) {
        *this = RGBAColor(0, 0, 0, 1);
        return;
    }
    // QColor keeps 16-bit channels (8-bit n is stored as n * 257), so dividing
    // those by 65535 in double gives exactly n / 255; getRgbF goes through float.
    const QRgba64 c = srgb.rgba64();
    *this = RGBAColor(c.red() / 65535.0, c.green() / 65535.0, c.blue() / 65535.0, c.alpha() / 65535.0);
}

QColor RGBAColor::qColor() const {
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

static double linearise(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double RGBAColor::luminance() const {
    // The weights add up to 1, so white gives 1 and black 0.
    return 0.2126 * linearise(r) + 0.7152 * linearise(g) + 0.0722 * linearise(b);
}

QJsonObject RGBAColor::toJson() const {
    return QJsonObject{{"r", r}, {"g", g}, {"b", b}, {"a", a}};
}

std::optional<RGBAColor> RGBAColor::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    for (const char* key : {"r", "g", "b", "a"}) {
        // A missing key yields an undefined value, which is not a double either, so an incomplete
        // colour is refused whole instead of being read with zeros.
        if (!o.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    }
    return RGBAColor(o.value("r").toDouble(), o.value("g").toDouble(), o.value("b").toDouble(),
                     o.value("a").toDouble());
}

// A local static is built on first use, so palette() can call this whatever the order in which
// static objects start.
const RGBAColor& RGBAColor::black() {
    static const RGBAColor c(0, 0, 0, 1);
    return c;
}

const RGBAColor& RGBAColor::white() {
    static const RGBAColor c(1, 1, 1, 1);
    return c;
}

const RGBAColor& RGBAColor::red() {
    static const RGBAColor c(255.0 / 255.0, 59.0 / 255.0, 48.0 / 255.0, 1);
    return c;
}

const std::vector<RGBAColor>& RGBAColor::palette() {
    static const std::vector<RGBAColor> colors = [] {
        auto c = [](int r, int g, int b) { return RGBAColor(r / 255.0, g / 255.0, b / 255.0, 1); };
        return std::vector<RGBAColor>{red(),          c(255, 149, 0), c(255, 204, 0),  c(52, 199, 89),
                                      c(0, 199, 190), c(0, 122, 255), c(175, 82, 222), c(255, 45, 146),
                                      black(),        white()};
    }();
    return colors;
}

// Lets Qt's hash containers take a colour as key; alpha counts as well.
size_t qHash(const RGBAColor& color, size_t seed) noexcept {
    return qHashMulti(seed, color.r, color.g, color.b, color.a);
}
