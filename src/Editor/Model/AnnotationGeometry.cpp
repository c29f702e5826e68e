/*
 * Works out where an annotation lies, whether a point touches it and how its points change under a
 * drag. Strokes are hit along their points and two-point drawings are gripped at their ends; the
 * other cases go through frame(), which derives the box from the points and, for text and
 * counters, the font size. The annotation itself is left as it was: moving and resizing return
 * changed copies.
 */
#include "Editor/Model/Annotation.h"
#include "Editor/Model/TextLayout.h"
#include "Support/Geometry.h"
#include "Support/RectMath.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

using Kind = AnnotationKind;
using Handle = AnnotationHandle;

bool isStroke(Kind k) {
    return k == Kind::line || k == Kind::arrow || k == Kind::pencil || k == Kind::highlighter ||
           k == Kind::ruler;
}

// Pencil is a stroke but is missing here: it is hit along its path, yet gets the eight handles of
// its frame.
bool isTwoPoint(Kind k) {
    return k == Kind::line || k == Kind::arrow || k == Kind::highlighter || k == Kind::ruler;
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QRectF grown(const QRectF& r, double by) {
    return QRectF(r.x() - by, r.y() - by, r.width() + 2 * by, r.height() + 2 * by);
}

// Measures the distance to each segment in turn; a single point counts as a dot of radius `reach`.
bool strokeHit(const std::vector<QPointF>& points, QPointF p, double reach) {
    if (points.empty())
        return false;
    if (points.size() == 1)
        return distance(points.front(), p) <= reach;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i], b = points[i + 1];
        const QPointF ab = b - a;
        const double lengthSquared = QPointF::dotProduct(ab, ab);
        QPointF nearest = a;
        // Two equal neighbouring points span no length; `nearest` then stays at `a`, which avoids
        // dividing by zero.
        if (lengthSquared > 0) {
            // The position of p's projection along the segment, 0 at a and 1 at b, clamped to the
            // ends. From (0,0) to (10,0) with p at (13,4), u is 1.3 and becomes 1, so the nearest
            // point is (10,0) and the distance 5.
            double u = QPointF::dotProduct(p - a, ab) / lengthSquared;
            if (u <= 0)
                u = 0;
            else if (u > 1)
                u = 1;
            nearest = a + u * ab;
        }
        if (distance(nearest, p) <= reach)
            return true;
    }
    return false;
}

// The largest box of the frame's proportions inside the box spanned by the
// corner opposite the dragged one and the pointer.
std::vector<QPointF> aspectResize(const QRectF& f, Handle corner, QPointF p) {
    QPointF anchor;
    switch (corner) {
    case Handle::topLeft:
        anchor = QPointF(f.right(), f.bottom());
        break;
    case Handle::topRight:
        anchor = QPointF(f.left(), f.bottom());
        break;
    case Handle::bottomRight:
        anchor = QPointF(f.left(), f.top());
        break;
    default: // bottomLeft
        anchor = QPointF(f.right(), f.top());
        break;
    }
    // The caller has checked that both sides are above zero.
    const double aspect = f.width() / f.height();
    const double dx = p.x() - anchor.x(), dy = p.y() - anchor.y();
    double w = std::fabs(dx), h = std::fabs(dy);
    // The side that is too long for the proportions is shortened. With a 200 by 100 frame the
    // aspect is 2: a pointer 300 by 100 away gives 200 by 100, one 100 by 100 away gives 100 by
    // 50. Testing dy first keeps w / h from dividing by zero.
    if (dy == 0 || aspect < w / h)
        w = aspect * h;
    else
        h = w / aspect;
    // Even with the pointer on the anchor the image keeps a pixel each way, so the next resize
    // still finds sides above zero.
    w = std::max(w, 1.0);
    h = std::max(h, 1.0);
    // The box grows from the anchor towards the pointer, so dragging across the anchor moves it to
    // the other side.
    const double x = dx < 0 ? anchor.x() - w : anchor.x();
    const double y = dy < 0 ? anchor.y() - h : anchor.y();
    return {QPointF(x, y), QPointF(x + w, y + h)};
}

bool isCorner(Handle h) {
    return h == Handle::topLeft || h == Handle::topRight || h == Handle::bottomRight ||
           h == Handle::bottomLeft;
}

} // namespace

QRectF Annotation::frame() const {
    switch (kind) {
    case Kind::counter: {
        if (points.empty())
            return QRectF(0, 0, 0, 0);
        // A counter's point is its centre: font size 20 gives a square of side 35 around it.
        const double side = std::round(1.75 * fontSize);
        const QPointF c = points.front();
        return QRectF(c.x() - side / 2, c.y() - side / 2, side, side);
    }
    case Kind::text: {
        if (points.empty())
            return QRectF(0, 0, 0, 0);
        // Empty text is measured as a space; the colour has no bearing on the size.
        const QSizeF measured =
            TextLayout::attributed(text.isEmpty() ? QStringLiteral(" ") : text, fontSize, Qt::black).size();
        // Padding is rounded per side before doubling, and the point is the top left corner. Font
        // size 20 adds 16 to the width and, from 3.6 rounded to 4, 8 to the height.
        const double width = std::ceil(measured.width()) + 2 * std::round(0.4 * fontSize);
        const double height = std::ceil(measured.height()) + 2 * std::round(0.18 * fontSize);
        return QRectF(points.front(), QSizeF(width, height));
    }
    default:
        return Geometry::boundingRect(points);
    }
}

bool Annotation::hitTest(QPointF point, double tolerance) const {
    // Half the stroke lies on either side of the path, so width 6 and tolerance 4 reach 7 pixels.
    if (isStroke(kind))
        return strokeHit(points, point, tolerance + lineWidth / 2);
    // The whole box counts, including the inside and, for an ellipse, the corners outside its
    // curve.
    if (kind == Kind::rectangle || kind == Kind::ellipse)
        return RectMath::contains(grown(frame(), tolerance + lineWidth / 2), point);
    // Line width is left out because for some of these kinds it holds a blur radius or block size,
    // not a stroke.
    return RectMath::contains(grown(frame(), tolerance), point);
}

std::vector<Annotation::HandlePoint> Annotation::handles() const {
    if (kind == Kind::text || kind == Kind::counter)
        return {};
    if (isTwoPoint(kind)) {
        if (points.size() != 2)
            return {};
        return {{Handle::start, points[0]}, {Handle::end, points[1]}};
    }
    const QRectF f = frame();
    const double midX = f.x() + f.width() / 2, midY = f.y() + f.height() / 2;
    return {
        {Handle::topLeft, QPointF(f.left(), f.top())},         {Handle::top, QPointF(midX, f.top())},
        {Handle::topRight, QPointF(f.right(), f.top())},       {Handle::right, QPointF(f.right(), midY)},
        {Handle::bottomRight, QPointF(f.right(), f.bottom())}, {Handle::bottom, QPointF(midX, f.bottom())},
        {Handle::bottomLeft, QPointF(f.left(), f.bottom())},   {Handle::left, QPointF(f.left(), midY)},
    };
}

std::optional<AnnotationHandle> Annotation::handle(QPointF point, double tolerance) const {
    // The first match wins, so where grips of a small frame overlap, the top left one is
    // preferred.
    for (const HandlePoint& h : handles()) {
        if (distance(h.point, point) <= tolerance)
            return h.handle;
    }
    return std::nullopt;
}

Annotation Annotation::translated(QSizeF offset) const {
    Annotation copy = *this;
    for (QPointF& p : copy.points)
        p += QPointF(offset.width(), offset.height());
    return copy;
}

Annotation Annotation::resized(Handle h, QPointF p) const {
    Annotation copy = *this;
    if (h == Handle::start || h == Handle::end) {
        if (points.size() == 2)
            copy.points[h == Handle::start ? 0 : 1] = p;
        return copy;
    }

    const QRectF f = frame();
    // An image with a zero side has no proportions to keep and takes the free resize below.
    if (kind == Kind::image && isCorner(h) && f.width() > 0 && f.height() > 0) {
        copy.points = aspectResize(f, h, p);
        return copy;
    }

    // These edges may cross during the drag; they stay unsorted because the order tells later
    // whether to mirror.
    double left = f.left(), right = f.right(), top = f.top(), bottom = f.bottom();
    switch (h) {
    case Handle::topLeft:
        left = p.x();
        top = p.y();
        break;
    case Handle::top:
        top = p.y();
        break;
    case Handle::topRight:
        right = p.x();
        top = p.y();
        break;
    case Handle::right:
        right = p.x();
        break;
    case Handle::bottomRight:
        right = p.x();
        bottom = p.y();
        break;
    case Handle::bottom:
        bottom = p.y();
        break;
    case Handle::bottomLeft:
        left = p.x();
        bottom = p.y();
        break;
    case Handle::left:
        left = p.x();
        break;
    case Handle::start:
    case Handle::end:
        break;
    }
    const QRectF n(std::min(left, right), std::min(top, bottom), std::fabs(right - left),
                   std::fabs(bottom - top));
    // Dragging past the opposite edge mirrors the drawing.
    for (QPointF& q : copy.points) {
        // Each point keeps its relative place in the frame. Dragging the right edge of a frame
        // from 0 to 100 to -50 gives a new box from -50 to 0; the point at 100 has u = 1, mirrored
        // to 0, and lands on -50. A frame without width or height uses 0 instead of dividing by
        // zero.
        double u = f.width() > 0 ? (q.x() - f.left()) / f.width() : 0;
        double v = f.height() > 0 ? (q.y() - f.top()) / f.height() : 0;
        if (left > right)
            u = 1 - u;
        if (top > bottom)
            v = 1 - v;
        q = QPointF(n.left() + u * n.width(), n.top() + v * n.height());
    }
    return copy;
}
