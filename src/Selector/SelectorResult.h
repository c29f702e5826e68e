#pragma once

#include "Capture/CapturedImage.h"

#include <QRectF>

#include <variant>

// What a finished selection gives: the chosen pixels with their rectangle, or
// a picked window. A cancelled selection gives no result at all.
struct SelectorResult {
    struct Area {
        CapturedImage image;
        QRectF globalRect; // global logical pixels, not rounded to device pixels
    };
    struct Window {
        quint32 id = 0;
    };

    std::variant<Area, Window> value;

    static SelectorResult area(CapturedImage image, const QRectF& globalRect) {
        return {Area{std::move(image), globalRect}};
    }
    static SelectorResult window(quint32 id) { return {Window{id}}; }

    const Area* asArea() const { return std::get_if<Area>(&value); }
    const Window* asWindow() const { return std::get_if<Window>(&value); }
};
