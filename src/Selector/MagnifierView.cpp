/*
 * Paints an enlarged patch of an in-memory image together with the colour of its middle pixel.
 * setCenterPixel() stores the position and schedules a repaint, and paintEvent() hands its painter
 * to render(), which layers pixels, grid, centre frame and border before drawColorLabel() adds the
 * text. Cells beyond the image stay black, and the label is left out when the centre itself lies
 * outside. The drop shadow is a widget effect, so calling render() directly draws none.
 */
#include "Selector/MagnifierView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QColor gray(int value, double alpha) {
    QColor c(value, value, value);
    c.setAlphaF(float(alpha));
    return c;
}

QPainterPath rounded(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

MagnifierView::MagnifierView(QImage image, QWidget* parent) : QWidget(parent), image_(std::move(image)) {
    setFixedSize(viewSize);
    // Mouse events pass through to the widget beneath, so the loupe does not get in the way of the
    // pointer it follows.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(gray(0, 0.45));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void MagnifierView::setCenterPixel(QPoint pixel) {
    if (pixel == centerPixel_)
        return;
    centerPixel_ = pixel;
    update();
}

std::optional<QRgb> MagnifierView::centerColor() const {
    if (!image_.valid(centerPixel_))
        return std::nullopt;
    // Read as a premultiplied sRGB pixel would be; snapshots are opaque.
    return qPremultiply(image_.pixel(centerPixel_));
}

QString MagnifierView::hexText(QRgb color) {
    return QString::asprintf("#%02X%02X%02X", qRed(color), qGreen(color), qBlue(color));
}

void MagnifierView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    render(p);
}

void MagnifierView::render(QPainter& p) const {
    const QRectF loupe(0, 0, loupeSize, loupeSize);
    const int cx = centerPixel_.x(), cy = centerPixel_.y();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipPath(rounded(loupe, 10));
    p.fillRect(loupe, Qt::black);

    const QRect wanted(cx - 7, cy - 7, cells, cells);
    // Near an edge only the part inside the image is drawn, shifted to keep the centre in place.
    // With the centre at column 3, wanted starts at -4 and source at 0, so the target begins 4 × 8
    // = 32 to the right.
    const QRect source = wanted & image_.rect();
    if (!source.isEmpty()) {
        // Without smoothing each pixel stays a hard-edged block of one colour.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRectF target(loupe.left() + (source.left() - wanted.left()) * cellSize,
                            loupe.top() + (source.top() - wanted.top()) * cellSize, source.width() * cellSize,
                            source.height() * cellSize);
        p.drawImage(target, image_, QRectF(source));
    }

    QPainterPath grid;
    for (int i = 1; i < cells; ++i) {
        grid.moveTo(loupe.left() + cellSize * i, loupe.top());
        grid.lineTo(loupe.left() + cellSize * i, loupe.bottom());
        grid.moveTo(loupe.left(), loupe.top() + cellSize * i);
        grid.lineTo(loupe.right(), loupe.top() + cellSize * i);
    }
    p.strokePath(grid, QPen(gray(0, 0.18), 0.5));
    // Lifts the rounded clip; the label starts at y = 146 - 22 = 124, below the loupe, and would
    // otherwise be cut away.
    p.restore();

    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    const QRectF centre(loupe.left() + 7 * cellSize, loupe.top() + 7 * cellSize, cellSize, cellSize);
    p.setPen(QPen(gray(0, 0.7), 1));
    // The centre cell spans 56 to 64. This dark line covers 54 to 55 and the white one below 55 to
    // 56, so neither hides the cell's own colour.
    p.drawRect(centre.adjusted(-1.5, -1.5, 1.5, 1.5));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(centre.adjusted(-0.5, -0.5, 0.5, 0.5));
    p.setPen(QPen(gray(255, 0.7), 1));
    // Half a unit of inset keeps the one-wide line wholly inside the loupe.
    p.drawPath(rounded(loupe.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
    drawColorLabel(p);
    p.restore();
}

void MagnifierView::drawColorLabel(QPainter& p) const {
    const std::optional<QRgb> color = centerColor();
    if (!color)
        return;
    const QString text = hexText(*color);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    const double tw = metrics.horizontalAdvance(text), th = metrics.height();

    // The 32 is 8 of left margin, 10 of swatch, a gap of 6 and 8 of right margin. A text width of
    // 46.2 gives 47 + 32 = 79, centred at x = 20.5.
    const double w = std::ceil(tw) + 32;
    const QRectF label((viewSize.width() - w) / 2, viewSize.height() - labelHeight, w, labelHeight);
    p.setPen(Qt::NoPen);
    p.fillPath(rounded(label, 6), gray(0, 0.78));
    const QRectF swatch(label.left() + 8, label.center().y() - 5, 10, 10);
    p.fillPath(rounded(swatch, 2.5), QColor(qRed(*color), qGreen(*color), qBlue(*color)));
    p.strokePath(rounded(swatch.adjusted(0.25, 0.25, -0.25, -0.25), 2.5), QPen(gray(255, 0.5), 1));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(swatch.right() + 6, label.center().y() - th / 2, std::ceil(tw) + 1, th),
               Qt::AlignLeft | Qt::AlignTop, text);
}
