/*
 * Scales a display-local rectangle to image pixels, clips it to the snapshot and copies that part
 * out in one of two 32-bit formats.
 */
#include "Capture/DisplaySnapshot.h"

#include "Support/RectMath.h"

double DisplaySnapshot::scale() const {
    // Width alone sets the factor for both axes: 3840 image pixels over 1920 logical ones give 2.
    return cgFrame.width() > 0 ? image.width() / cgFrame.width() : 1.0;
}

std::optional<QImage> DisplaySnapshot::crop(const QRectF& localRect) const {
    const double s = scale();
    const QRectF scaled(localRect.x() * s, localRect.y() * s, localRect.width() * s, localRect.height() * s);
    const QRect pixels = RectMath::roundedEdges(scaled);
    const auto clipped = RectMath::intersection(QRectF(pixels), QRectF(image.rect()));
    const QRect r = clipped ? clipped->toRect() : QRect();
    // Must come before copy(), which returns the whole image when given a null rectangle.
    if (r.width() < 1 || r.height() < 1 || image.isNull())
        return std::nullopt;
    // copy() is deep, so the crop never shares the snapshot's buffer.
    QImage out = image.copy(r);
    if (out.isNull())
        return std::nullopt;
    if (out.format() != QImage::Format_ARGB32_Premultiplied && out.format() != QImage::Format_RGB32)
        out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return out;
}
