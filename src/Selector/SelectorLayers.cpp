/*
 * Keeps the visual state of one display's overlay and draws it as stacked layers. update() swaps
 * in the new state, compares it with the old one and gives back the region to repaint; paint()
 * draws from that state without changing it. The margins used in update() must enclose what
 * paint() draws, so a wider pen or shifted outline in one needs a matching change in the other.
 * Only the lookup into the image is scaled to device pixels.
 */
#include "Selector/SelectorLayers.h"

#include "Support/Drawing.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace {

QColor gray(int value, double alpha) {
    QColor c(value, value, value);
    c.setAlphaF(float(alpha));
    return c;
}

// Rounds to the nearest device pixel: 10.3 at scale 2 gives lround(20.6) = 21, so 10.5.
double snap(double value, double scale) {
    return std::lround(value * scale) / scale;
}

// Whole logical pixels covering `r` grown by `grow` on every side.
QRect covering(const QRectF& r, double grow) {
    return r.adjusted(-grow, -grow, grow, grow).toAlignedRect();
}

// Whole logical pixels lying wholly inside `r`.
QRect inside(const QRectF& r) {
    // Rounds inwards, the opposite of covering(): edges 1.2 and 5.8 become 2 and 5. A rectangle
    // too thin to hold a whole pixel gives an empty QRect, which adds nothing to a region.
    const int left = int(std::ceil(r.left())), top = int(std::ceil(r.top()));
    const int right = int(std::floor(r.right())), bottom = int(std::floor(r.bottom()));
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

// Each strip is three pixels across, centred on the pixel that holds the pointer, to cover a
// one-pixel guide with some room.
QRegion guideStrips(const QRectF& bounds, QPointF cursor) {
    const QRect b = bounds.toAlignedRect();
    QRegion r(QRect(b.left(), int(std::floor(cursor.y())) - 1, b.width(), 3));
    return r | QRect(int(std::floor(cursor.x())) - 1, b.top(), 3, b.height());
}

} // namespace

// A scale of zero or less becomes 1, since snap() divides by it. Font and accent colour are read
// once here, so a later theme change needs a new object.
SelectorLayers::SelectorLayers(double scale, std::optional<RGBAColor> guideColor)
    : scale_(scale > 0 ? scale : 1), guideColor_(guideColor) {
    labelFont_ = QGuiApplication::font();
    labelFont_.setPixelSize(12);
    labelFont_.setWeight(QFont::Medium);
    accent_ = QGuiApplication::palette().color(QPalette::Highlight);
}

void SelectorLayers::install(const QImage& image, const QRectF& bounds) {
    image_ = image;
    bounds_ = bounds;
}

QRegion SelectorLayers::update(const QRectF& bounds, std::optional<QPointF> cursor,
                               std::optional<QRectF> selection, std::optional<QRectF> highlight,
                               const std::optional<QString>& label) {
    // Taken before the members are overwritten, because hole() reads selection_ and highlight_.
    const std::optional<QRectF> oldHole = hole();
    const std::optional<QRectF> oldHighlight = highlight_, oldLabel = labelFrame_;
    const std::optional<QPointF> oldCursor = cursor_;
    const std::optional<QString> oldText = label_;
    const bool boundsChanged = bounds != bounds_;

    bounds_ = bounds;
    cursor_ = cursor;
    selection_ = selection;
    highlight_ = highlight;
    label_ = selection ? label : std::nullopt;
    // layoutLabel() reads selection_ and bounds_, so both must already hold the new state.
    labelFrame_ = label_ ? layoutLabel(*label_) : std::nullopt;

    const QRect whole = bounds.toAlignedRect();
    if (boundsChanged)
        return whole;
    QRegion dirty;
    const std::optional<QRectF> newHole = hole();
    if (oldHole != newHole) {
        if (!oldHole || !newHole)
            return whole; // the veil comes or goes everywhere
        // The veil and the borders change only near the two outlines; what lies
        // inside both holes stays as it was.
        dirty |= (QRegion(covering(*oldHole, 3)) | covering(*newHole, 3)) -
                 (QRegion(inside(*oldHole)) & inside(*newHole));
    }
    // The highlight has a translucent fill, not just an outline, so its whole rectangle is
    // repainted.
    if (oldHighlight != highlight_) {
        if (oldHighlight)
            dirty |= covering(*oldHighlight, 2);
        if (highlight_)
            dirty |= covering(*highlight_, 2);
    }
    if (oldCursor != cursor_) {
        if (oldCursor)
            dirty |= guideStrips(bounds, *oldCursor);
        if (cursor_)
            dirty |= guideStrips(bounds, *cursor_);
    }
    // The text is compared as well as the frame: going from 199 to 198 can leave the frame where
    // it was.
    if (oldLabel != labelFrame_ || oldText != label_) {
        if (oldLabel)
            dirty |= covering(*oldLabel, 1);
        if (labelFrame_)
            dirty |= covering(*labelFrame_, 1);
    }
    return dirty & whole;
}

// Places the label below the selection, flush with its right edge. With bounds 800 high, a
// selection ending at 790 and a box 24 high, 798 + 24 passes 792, so the label moves inside the
// selection, to 790 - 24 - 8 = 758.
std::optional<QRectF> SelectorLayers::layoutLabel(const QString& text) const {
    if (!selection_)
        return std::nullopt;
    const QFontMetricsF metrics(labelFont_);
    const double tw = Drawing::tabularWidth(labelFont_, text), th = metrics.height();
    const QSizeF box(std::ceil(tw) + 2 * labelPadding.width(), std::ceil(th) + 2 * labelPadding.height());
    const QRectF& s = *selection_;
    const QRectF& b = bounds_;
    double y = s.bottom() + 8;
    if (y + box.height() > b.bottom() - 8)
        y = s.bottom() - box.height() - 8;
    if (y < b.top() + 8)
        y = b.top() + 8;
    double x = std::min(s.right() - box.width(), b.right() - box.width() - 8);
    // Applied last, so in bounds too narrow for both margins the left one wins.
    x = std::max(x, b.left() + 8);
    return QRectF(QPointF(snap(x, scale_), snap(y, scale_)), box);
}

void SelectorLayers::paintImage(QPainter& p, const QRectF& area) const {
    const QRectF source(area.x() * scale_, area.y() * scale_, area.width() * scale_, area.height() * scale_);
    p.drawImage(area, image_, source);
}

void SelectorLayers::paint(QPainter& p, const QRect& exposed) const {
    const QRectF area = QRectF(exposed) & bounds_;
    if (area.isEmpty())
        return;
    p.save();
    // Translucent layers must be blended once per pixel, however many rects
    // the exposed region is made of.
    p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setRenderHint(QPainter::Antialiasing, false);
    paintImage(p, area);

    // The veil: four bands around the hole, so the hole is never touched.
    if (const std::optional<QRectF> h = hole()) {
        const QColor veil = gray(0, veilAlpha);
        const QRectF hr = *h & bounds_;
        // Top and bottom bands span the full width, the side bands only the hole's height, so no
        // pixel is darkened twice.
        const QRectF bands[] = {
            QRectF(bounds_.left(), bounds_.top(), bounds_.width(), hr.top() - bounds_.top()),
            QRectF(bounds_.left(), hr.bottom(), bounds_.width(), bounds_.bottom() - hr.bottom()),
            QRectF(bounds_.left(), hr.top(), hr.left() - bounds_.left(), hr.height()),
            QRectF(hr.right(), hr.top(), bounds_.right() - hr.right(), hr.height()),
        };
        for (const QRectF& band : bands) {
            const QRectF visible = band & area;
            if (!visible.isEmpty())
                p.fillRect(visible, veil);
        }
    }

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(Qt::NoBrush);
    if (highlight_) {
        QColor fill = accent_;
        fill.setAlphaF(0.22f);
        QPen pen(accent_, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(fill);
        // Pulled in by half the pen width, so the 2-pixel stroke stays inside the frame.
        p.drawRect(highlight_->adjusted(1, 1, -1, -1));
        p.setBrush(Qt::NoBrush);
    }

    if (cursor_) {
        // At scale 1 the half pixel puts the line's centre in the middle of a pixel, so it fills
        // one row instead of blurring over two.
        const double o = scale_ == 1 ? 0.5 : 0;
        QPainterPath guides;
        guides.moveTo(bounds_.left(), cursor_->y() + o);
        guides.lineTo(bounds_.right(), cursor_->y() + o);
        guides.moveTo(cursor_->x() + o, bounds_.top());
        guides.lineTo(cursor_->x() + o, bounds_.bottom());
        QPen light(guideColor_ ? guideColor_->qColor() : gray(255, 0.85), 1);
        light.setCapStyle(Qt::FlatCap);
        p.strokePath(guides, light);
        // Dark dashes over the solid light line show on both bright and dark content; a chosen
        // colour is drawn alone.
        if (!guideColor_) {
            QPen dark(gray(0, 0.75), 1);
            dark.setCapStyle(Qt::FlatCap);
            dark.setDashPattern({4, 4});
            p.strokePath(guides, dark);
        }
    }

    if (selection_) {
        QPen dark(gray(0, 0.45), 1), light(Qt::white, 1);
        dark.setJoinStyle(Qt::MiterJoin);
        light.setJoinStyle(Qt::MiterJoin);
        // The dark stroke covers 1 to 2 pixels outside the selection and the light one 0 to 1, so
        // neither hides a selected pixel.
        p.setPen(dark);
        p.drawRect(selection_->adjusted(-1.5, -1.5, 1.5, 1.5));
        p.setPen(light);
        p.drawRect(selection_->adjusted(-0.5, -0.5, 0.5, 0.5));
    }

    if (labelFrame_ && label_) {
        const QRectF& box = *labelFrame_;
        p.setPen(Qt::NoPen);
        p.setBrush(gray(0, 0.78));
        p.drawRoundedRect(box, 6, 6);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(gray(255, 0.18), 1));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
        p.setPen(Qt::white);
        // The same rounded-up height as in layoutLabel(), which leaves equal padding above and
        // below.
        const double th = std::ceil(QFontMetricsF(labelFont_).height());
        Drawing::drawTabular(p, QRectF(box.left(), box.top() + labelPadding.height(), box.width(), th),
                             Qt::AlignHCenter | Qt::AlignTop, labelFont_, *label_);
    }
    p.restore();
}
