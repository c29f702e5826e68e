#pragma once

#include "Editor/Model/RGBAColor.h"

#include <QImage>

#include <cstdint>
#include <optional>

// Read access to the document image's pixels as premultiplied sRGB bytes.
// Images already in a 32-bit RGB format are read in place (a tall capture
// must not be held twice); other formats are converted once.
class PixelBuffer {
public:
    struct RGBA {
        std::uint8_t r, g, b, a;
        friend bool operator==(const RGBA&, const RGBA&) = default;
    };

    // Nothing for an empty image.
    static std::optional<PixelBuffer> create(const QImage& image);

    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    const QImage& image() const { return m_image; }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width() && y < height(); }
    // (x, y) must lie inside the buffer.
    RGBA rgba(int x, int y) const {
        const QRgb p = reinterpret_cast<const QRgb*>(m_bits + qsizetype(y) * m_stride)[x];
        return {std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p)),
                m_opaque ? std::uint8_t(255) : std::uint8_t(qAlpha(p))};
    }
    // The stored (premultiplied) bytes over 255; nothing outside the buffer.
    std::optional<RGBAColor> color(int x, int y) const;

private:
    QImage m_image; // RGB32 or ARGB32_Premultiplied, shared with the caller's image where possible
    const uchar* m_bits = nullptr;
    qsizetype m_stride = 0;
    bool m_opaque = false; // RGB32's fourth byte is padding, not alpha
};
