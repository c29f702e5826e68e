#pragma once

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <optional>

// A font on this machine whose "1" and "8" differ in width, to show whether
// digits are drawn tabular; none when every font's digits are equal.
inline std::optional<QFont> fontWithProportionalDigits(int pixelSize) {
    for (const QString& family : QFontDatabase::families()) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        const QFontMetricsF metrics(font);
        if (std::abs(metrics.horizontalAdvance(u'1') - metrics.horizontalAdvance(u'8')) > 0.5)
            return font;
    }
    return std::nullopt;
}

// The application font for the scope of a test.
struct ScopedAppFont {
    QFont before = QApplication::font();
    explicit ScopedAppFont(const QFont& font) { QApplication::setFont(font); }
    ~ScopedAppFont() { QApplication::setFont(before); }
};

// The first and last columns with ink within `rows` of the image, against
// the colour of its top-left pixel; {-1, -1} when there is none.
inline std::pair<int, int> inkColumns(const QImage& image, int top = 0, int bottom = -1) {
    const QRgb background = image.pixel(0, 0);
    bottom = bottom < 0 ? image.height() - 1 : std::min(bottom, image.height() - 1);
    int first = -1;
    int last = -1;
    for (int y = std::max(0, top); y <= bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}
