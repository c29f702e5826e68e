#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

#include <optional>
#include <vector>

// The one colour type of the system: gamma-encoded sRGB, straight alpha, stored
// as four doubles so that persisted values compare exactly. QColor is only a
// conversion at the edges.
struct RGBAColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    constexpr RGBAColor() = default;
    constexpr RGBAColor(double r_, double g_, double b_, double a_) : r(r_), g(g_), b(b_), a(a_) {}
    // Colours from pickers; anything without an sRGB form becomes opaque black.
    explicit RGBAColor(const QColor& color);

    QColor qColor() const;
    double luminance() const;

    QJsonObject toJson() const;
    // Fails unless all four keys are present and numeric.
    static std::optional<RGBAColor> fromJson(const QJsonValue& value);

    static const RGBAColor& black();
    static const RGBAColor& white();
    static const RGBAColor& red();
    static const std::vector<RGBAColor>& palette();

    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;
};

size_t qHash(const RGBAColor& color, size_t seed = 0) noexcept;
