#include "Capture/WindowComposer.h"

#include "Support/GaussianBlur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace WindowComposer {

namespace {

constexpr double kMarginFactor = 0.06;
constexpr double kMinMargin = 44, kMaxMargin = 80; // logical pixels
constexpr double kOuterOpacity = 0.36, kOuterBlur = 28, kOuterDrop = 14;
constexpr double kContactOpacity = 0.32, kContactBlur = 1.5;

// A shadow's blur is given as the other desktop's shadow "blur", about twice
// the Gaussian's standard deviation.
double deviation(double blur) {
    return blur / 2;
}

// A black shadow whose alpha is the blurred alpha of `layer`.
QImage shadowOf(const QImage& layer, double blur, double opacity) {
    QImage mask = layer.convertToFormat(QImage::Format_Alpha8);
    GaussianBlur::blur(mask, deviation(blur));
    QImage shadow(mask.size(), QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return shadow;
    const auto k = uint32_t(std::lround(opacity * 256));
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* a = mask.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            out[x] = ((a[x] * k) >> 8) << 24; // premultiplied black
    }
    return shadow;
}

} // namespace

int margin(QSize pixels, double scale) {
    const double s = scale > 0 ? scale : 1;
    const double m =
        std::clamp(std::max(pixels.width(), pixels.height()) / s * kMarginFactor, kMinMargin, kMaxMargin);
    return int(std::lround(m * s));
}

std::optional<QImage> compose(const QImage& window, double scale, const Backdrop& backdrop) {
    if (window.isNull())
        return std::nullopt;
    const double s = scale > 0 ? scale : 1;
    const int w = window.width(), h = window.height();
    const int M = margin(window.size(), s);
    QImage canvas(w + 2 * M, h + 2 * M, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);

    // The window with its contact shadow, as one layer: the drop shadow is cast
    // by both together.
    QImage layer(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return std::nullopt;
    layer.fill(Qt::transparent);
    // RGB32 carries no alpha: converting makes it opaque.
    const QImage opaque = window.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&layer);
        p.drawImage(M, M, opaque);
    }
    const QImage contact = shadowOf(layer, kContactBlur * s, kContactOpacity);
    {
        QPainter p(&layer);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        p.drawImage(0, 0, contact);
    }
    const QImage drop = shadowOf(layer, kOuterBlur * s, kOuterOpacity);

    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    switch (backdrop.kind) {
    case Backdrop::Kind::color:
        p.fillRect(canvas.rect(), backdrop.color.qColor());
        break;
    case Backdrop::Kind::image: {
        const QImage& img = backdrop.image;
        if (img.isNull())
            break;
        const double f =
            std::max(double(canvas.width()) / img.width(), double(canvas.height()) / img.height());
        const QSizeF size(img.width() * f, img.height() * f);
        const QRectF target(
            QPointF((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2), size);
        p.drawImage(target, img);
        break;
    }
    case Backdrop::Kind::none:
        break;
    }
    // Qt's y axis points down, so the drop falls towards larger y.
    p.drawImage(QPointF(0, kOuterDrop * s), drop);
    p.drawImage(0, 0, layer);
    p.end();
    return canvas;
}

} // namespace WindowComposer
