/*
 * Builds a document from a capture, works out which part of its image is visible and compares two
 * documents.
 */
#include "Editor/Model/Document.h"

#include "Support/RectMath.h"

Document Document::fromCaptured(const CapturedImage& captured, std::vector<Annotation> annotations,
                                std::optional<QRectF> cropRect) {
    return Document{captured.image, captured.scale, std::move(annotations), cropRect};
}

QRectF Document::exportRect() const {
    const QRectF whole(0, 0, image.width(), image.height());
    if (!cropRect)
        return whole;
    // `whole` has integer edges, so clipping after the rounding keeps the result on whole pixels.
    const auto clipped = RectMath::intersection(RectMath::integral(*cropRect), whole);
    // Written so that a rectangle with NaN edges also falls back.
    if (!clipped || !(clipped->width() >= 1 && clipped->height() >= 1))
        return whole;
    return *clipped;
}

static bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    // Two absent crops are equal; an absent and a present one are not.
    if (!a || !b)
        return !a && !b;
    // Field by field, because QRectF's own == is fuzzy and would take nearly equal crops for the
    // same.
    return a->x() == b->x() && a->y() == b->y() && a->width() == b->width() && a->height() == b->height();
}

bool operator==(const Document& a, const Document& b) {
    return a.image.cacheKey() == b.image.cacheKey() && a.scale == b.scale && a.annotations == b.annotations &&
           sameRect(a.cropRect, b.cropRect);
}
