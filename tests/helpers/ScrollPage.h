#pragma once

// The page the scrolling-capture test program shows and the test expects: a
// header and a footer that stay put around a scroll view of noise rows, every
// row distinct.

#include <QImage>

namespace scrollpage {

constexpr int width = 320, headerHeight = 40, footerHeight = 40, viewHeight = 280, contentHeight = 900;
constexpr int windowHeight = headerHeight + viewHeight + footerHeight;

// Rows of deterministic noise, a different sequence per band.
inline QImage band(int band, int rows) {
    QImage img(width, rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            quint32 h = quint32(band) * 2654435761u ^ quint32(y) * 40503u ^ quint32(x) * 2246822519u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            line[x] = qRgb(int(h & 255), int((h >> 8) & 255), int((h >> 16) & 255));
        }
    }
    return img;
}

inline QImage header() {
    return band(1, headerHeight);
}
inline QImage content() {
    return band(2, contentHeight);
}
inline QImage footer() {
    return band(3, footerHeight);
}

} // namespace scrollpage
