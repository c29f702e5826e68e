#pragma once

#include "Capture/CapturedImage.h"
#include "Editor/Model/Annotation.h"

#include <QImage>
#include <QRectF>

#include <optional>
#include <vector>

// The capture being edited: edits replace annotations or the crop rectangle,
// never the image itself.
struct Document {
    QImage image; // never modified
    double scale = 1;
    std::vector<Annotation> annotations; // stacking order, last on top
    std::optional<QRectF> cropRect;      // image pixels; none when uncropped

    static Document fromCaptured(const CapturedImage& captured, std::vector<Annotation> annotations = {},
                                 std::optional<QRectF> cropRect = std::nullopt);

    // The visible and exported part of the image: the crop made integral and
    // clipped to the image, or the whole image when less than 1 x 1 remains.
    QRectF exportRect() const;

    // Images compare by identity (the same shared bitmap), not by pixels.
    friend bool operator==(const Document& a, const Document& b);
};
