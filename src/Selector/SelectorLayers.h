#pragma once

#include "Editor/Model/RGBAColor.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QString>

#include <optional>

class QPainter;

// Everything the selector shows on one display, drawn in stacking order: the
// frozen snapshot, a veil with a hole for the selection or the hovered window,
// the hovered window's outline, guide lines through the pointer, a double
// border around the selection and its size label. The overlay hands every new
// state to update(), repaints only the region it returns, and paints through
// paint(). All coordinates are the overlay's logical pixels, origin top left.
class SelectorLayers {
public:
    SelectorLayers(double scale, std::optional<RGBAColor> guideColor);

    // Takes the snapshot and the view's bounds; called once.
    void install(const QImage& image, const QRectF& bounds);

    // Takes the new state; gives back what now looks different.
    QRegion update(const QRectF& bounds, std::optional<QPointF> cursor, std::optional<QRectF> selection,
                   std::optional<QRectF> highlight, const std::optional<QString>& label);

    // Paints the layers that meet `exposed`.
    void paint(QPainter& painter, const QRect& exposed) const;

    // The size label as last laid out; none while it is hidden.
    std::optional<QRectF> labelFrame() const { return labelFrame_; }
    const std::optional<QString>& labelText() const { return label_; }

    double scale() const { return scale_; }
    const QFont& labelFont() const { return labelFont_; }

    static constexpr QSizeF labelPadding{8, 4};
    static constexpr double veilAlpha = 0.38;

private:
    std::optional<QRectF> hole() const { return selection_ ? selection_ : highlight_; }
    std::optional<QRectF> layoutLabel(const QString& text) const;
    void paintImage(QPainter& p, const QRectF& area) const;

    double scale_;
    std::optional<RGBAColor> guideColor_;
    QFont labelFont_;
    QImage image_;
    QRectF bounds_;
    std::optional<QPointF> cursor_;
    std::optional<QRectF> selection_;
    std::optional<QRectF> highlight_;
    std::optional<QString> label_;
    std::optional<QRectF> labelFrame_;
    QColor accent_;
};
