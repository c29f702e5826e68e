#pragma once

#include "Editor/Model/RGBAColor.h"

#include <QImage>
#include <QSize>

#include <optional>

// Turns a bare window image into a presentation image: the window centred on a
// margin proportional to its size, with a soft drop shadow and a tight contact
// shadow, over a transparent, solid-colour or picture backdrop.
namespace WindowComposer {

struct Backdrop {
    enum class Kind { color, image, none };
    Kind kind = Kind::none;
    RGBAColor color;
    QImage image;

    static Backdrop withColor(const RGBAColor& c) { return {Kind::color, c, {}}; }
    // Scaled to fill the canvas, centred, aspect ratio kept (overflow cut off).
    static Backdrop withImage(QImage i) { return {Kind::image, {}, std::move(i)}; }
    static Backdrop none() { return {}; }
};

// The margin in pixels on each side for a window of `pixels` at `scale`.
int margin(QSize pixels, double scale);

// ARGB32 premultiplied sRGB; nothing when no bitmap can be made.
std::optional<QImage> compose(const QImage& window, double scale, const Backdrop& backdrop);

} // namespace WindowComposer
