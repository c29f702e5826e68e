/*
 * Turns SVG resources into tinted pixmaps and icons. A drawing is rendered once per pixel size
 * into two coverage masks, one for dark and one for light parts, which stay in a cache; tinted
 * then colours a mask for each request. The public functions check that the key exists before they
 * render, and draw and icon go through pixmap, while outlinedIcon works on the masks directly.
 */
#include "Support/Symbols.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <cmath>

// The resources live in a static library: nothing registers them unless asked.
static void registerSymbols() {
    static const bool done = [] {
        Q_INIT_RESOURCE(symbols);
        return true;
    }();
    Q_UNUSED(done);
}

namespace Symbols {

namespace {

QString resourcePath(const QString& symbol) {
    registerSymbols();
    return QStringLiteral(":/symbols/") + symbol + QStringLiteral(".svg");
}

// What the drawing covers: ink is darkness times coverage, a cut-out is
// lightness times coverage.
struct Masks {
    QImage ink;
    QImage cutOut;
};

Masks render(const QString& symbol, int pixels) {
    QSvgRenderer renderer(resourcePath(symbol));
    if (!renderer.isValid())
        return {};
    // Not premultiplied, so that a pixel's grey value is independent of its coverage.
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    }
    Masks masks{QImage(pixels, pixels, QImage::Format_Alpha8), QImage(pixels, pixels, QImage::Format_Alpha8)};
    for (int y = 0; y < pixels; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* ink = masks.ink.scanLine(y);
        uchar* cut = masks.cutOut.scanLine(y);
        for (int x = 0; x < pixels; ++x) {
            const int darkness = 255 - qGray(in[x]);
            // Black at alpha 128 gives ink 128 and cut-out 0; white at the same alpha gives the
            // reverse.
            ink[x] = uchar(qAlpha(in[x]) * darkness / 255);
            cut[x] = uchar(qAlpha(in[x]) * (255 - darkness) / 255);
        }
    }
    return masks;
}

// The key is like "pin/32". A failed render is cached as null masks, so callers test for those.
// The reference points into the hash, where a later insertion can move entries: use it before
// asking for another. Nothing locks the cache, so calls belong on one thread.
const Masks& masksFor(const QString& symbol, int pixels) {
    static QHash<QString, Masks> cache;
    const QString key = symbol + QLatin1Char('/') + QString::number(pixels);
    auto found = cache.constFind(key);
    if (found == cache.constEnd())
        found = cache.insert(key, render(symbol, pixels));
    return *found;
}

QImage tinted(const QImage& mask, const QColor& color) {
    QImage image(mask.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(0, 0, mask);
    // SourceIn replaces the mask's black with the colour and multiplies the colour's alpha by the
    // coverage.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

} // namespace

bool exists(const QString& symbol) {
    return !symbol.isEmpty() && QFile::exists(resourcePath(symbol));
}

QPixmap pixmap(const QString& symbol, int size, const QColor& ink, qreal devicePixelRatio, const QColor& cutOut) {
    if (!exists(symbol))
        return {};
    // At least one pixel, so that a size of 0 does not make a null image. Size 16 at ratio 1.5
    // gives 24.
    const int pixels = std::max(1, int(std::lround(size * devicePixelRatio)));
    const Masks& masks = masksFor(symbol, pixels);
    if (masks.ink.isNull())
        return {};
    QImage image = tinted(masks.ink, ink);
    if (cutOut.alpha() > 0) {
        // Ink and cut-out share each pixel's coverage, so they add up.
        QPainter painter(&image);
        // An opaque mid-grey pixel splits into about 127 and 128, which sum to 255 with opaque
        // colours; painting one over the other would leave about 191.
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(0, 0, tinted(masks.cutOut, cutOut));
    }
    QPixmap result = QPixmap::fromImage(image);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void draw(QPainter& painter, const QString& symbol, QPointF center, int size, const QColor& ink) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const QPixmap image = pixmap(symbol, size, ink, dpr);
    if (image.isNull())
        return;
    // Whole device pixels keep the strokes sharp.
    const QPointF topLeft = center - QPointF(size / 2.0, size / 2.0);
    // At ratio 2, x = 10.3 is device pixel 20.6, rounded to 21 and drawn at 10.5.
    const QPointF snapped(std::round(topLeft.x() * dpr) / dpr, std::round(topLeft.y() * dpr) / dpr);
    painter.drawPixmap(snapped, image);
}

QIcon icon(const QString& symbol, const QColor& ink) {
    if (!exists(symbol))
        return {};
    QIcon result;
    for (int side : {16, 22, 24, 32, 48, 64})
        result.addPixmap(pixmap(symbol, side, ink));
    return result;
}

QIcon icon(const QString& symbol) {
    return icon(symbol, QApplication::palette().color(QPalette::WindowText));
}

QIcon outlinedIcon(const QString& symbol, const QColor& ink, const QColor& rim) {
    if (!exists(symbol))
        return {};
    QIcon result;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        // The rim grows outwards: the drawing is made smaller to leave it room.
        const int reach = std::max(1, side / 16);
        // Side 64 has a reach of 4 and a drawing of 56, so even the outermost copy stays within
        // the image.
        const Masks& masks = masksFor(symbol, side - 2 * reach);
        if (masks.ink.isNull())
            return {};
        const QImage rimImage = tinted(masks.ink, rim);
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                // Copies within a disc form the rim. The extra 1 rounds it out: at reach 1 the
                // diagonals count too, at reach 4 (4, 1) is in and (3, 3) is out.
                if (dx * dx + dy * dy <= reach * reach + 1)
                    painter.drawImage(reach + dx, reach + dy, rimImage);
            }
        }
        painter.drawImage(reach, reach, tinted(masks.ink, ink));
        // The painter has to finish before the image is turned into a pixmap.
        painter.end();
        result.addPixmap(QPixmap::fromImage(image));
    }
    return result;
}

} // namespace Symbols
