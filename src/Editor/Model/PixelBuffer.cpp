/*
 * Brings an image to sRGB and to one of two 32-bit layouts, then stores the pointer, stride and
 * opacity by which rgba() reads pixels.
 */
#include "Editor/Model/PixelBuffer.h"

#include <QColorSpace>

std::optional<PixelBuffer> PixelBuffer::create(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    PixelBuffer buffer;
    buffer.m_image = image;
    // Images without a colour space are sRGB already (every capture is).
    const QColorSpace space = image.colorSpace();
    // Comes before the format check, so that whatever format this conversion yields is still put
    // right below.
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        buffer.m_image = image.convertedToColorSpace(QColorSpace::SRgb);
    const QImage::Format format = buffer.m_image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        buffer.m_image = buffer.m_image.convertToFormat(
            buffer.m_image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    // Qt's conversions return a null image when they fail, for example for lack of memory.
    if (buffer.m_image.isNull())
        return std::nullopt;
    // constBits() never detaches, so the pixels stay shared with `image`.
    buffer.m_bits = buffer.m_image.constBits();
    // Pointer and stride belong to the final m_image, so they are taken only after the last
    // conversion.
    buffer.m_stride = buffer.m_image.bytesPerLine();
    buffer.m_opaque = buffer.m_image.format() == QImage::Format_RGB32;
    return buffer;
}

std::optional<RGBAColor> PixelBuffer::color(int x, int y) const {
    if (!contains(x, y))
        return std::nullopt;
    const RGBA p = rgba(x, y);
    return RGBAColor(p.r / 255.0, p.g / 255.0, p.b / 255.0, p.a / 255.0);
}
