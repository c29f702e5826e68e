#pragma once

#include "Capture/CapturedImage.h"
#include "Editor/Model/Annotation.h"
#include "Editor/Model/Document.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// Turns annotations into pixels. The canvas paints its live view with `draw`
// and every exported image comes from `render`, so the two always agree.
// Stateless; the only shared state is the effect cache.
//
// Painters handed to `draw` speak image pixels, origin top left, y down.
class Renderer {
public:
    // The four points of an arrow head, in image pixels.
    struct ArrowGeometry {
        QPointF shaftEnd; // middle of the head's base, where the shaft stops
        QPointF cornerA;
        QPointF cornerB;
        QPointF tip;
    };

    // The document's export rectangle flattened into a new premultiplied
    // bitmap; at standard resolution (one pixel per logical pixel) when asked
    // and the document is denser. Nothing when no bitmap can be made.
    static std::optional<CapturedImage> render(const Document& document, bool downscaleToStandard);
    // The export rectangle flattened into a bitmap of `size`: cropped first,
    // then scaled, then the annotations drawn at that scale.
    static std::optional<QImage> render(const Document& document, QSize size);

    // Paints a list in stacking order. `base` is the document's whole,
    // uncropped image: blur and pixelate read it and the spotlight layer
    // covers it. `scale` is the document's pixels per logical pixel.
    static void draw(const std::vector<Annotation>& annotations, const QImage& base, double scale,
                     QPainter& painter);
    // One annotation (a spotlight draws nothing on its own).
    static void draw(const Annotation& annotation, const QImage& base, double scale, QPainter& painter);

    static ArrowGeometry arrowGeometry(QPointF from, QPointF to, double lineWidth);
    // Quadratic curves through the midpoints of a freehand stroke.
    static QPainterPath smoothPath(const std::vector<QPointF>& points);

    // Kinds that need more than a path.
    static void drawHighlighter(const Annotation& annotation, QPainter& painter);
    static void drawCounter(const Annotation& annotation, double scale, QPainter& painter);
    // The label stays whole inside `image` (the base's rectangle) where it fits.
    static void drawRuler(const Annotation& annotation, double scale, const QRectF& image, QPainter& painter);
    // "238 px": the length rounded to whole pixels; empty unless two points.
    static QString rulerLabel(const Annotation& annotation);
    // Blur and pixelate, from the effect cache.
    static void drawEffect(const Annotation& annotation, const QImage& base, QPainter& painter);

private:
    static void drawSpotlightLayer(const std::vector<QRectF>& frames, const QImage& base, double scale,
                                   QPainter& painter);
    static void drawRectangle(const Annotation& annotation, QPainter& painter);
    static void drawArrow(const Annotation& annotation, QPainter& painter);
    static void drawText(const Annotation& annotation, QPainter& painter);
    static void drawPicture(const Annotation& annotation, QPainter& painter);
};
