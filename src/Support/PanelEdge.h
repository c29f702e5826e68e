#pragma once

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QRegion>
#include <QSize>
#include <QWidget>

class QPainter;

// How a floating panel (pill, countdown, thumbnail, pin) keeps a visible edge
// over whatever lies below it. With a compositor it casts a soft shadow into a
// clear margin around its shape, and the margin lets clicks through. Without
// one the window is cut to its shape (clear pixels would read black) and a
// 1 px line follows the cut, so even the stepped corners read as a border.
namespace PanelEdge {

struct Shadow {
    double alpha;   // of black under the shape
    double blur;    // standard deviation, logical pixels
    double offsetY; // downward
};

// The shadow the thumbnails and pins cast, and the margin that holds it.
inline constexpr Shadow windowShadow{0.32, 7, 3};
inline constexpr int windowShadowMargin = 20;

// Read when a panel is shown.
bool composited();
// The margin a thumbnail or pin keeps around its shape: none without a compositor.
QMargins windowMargins(bool composited);

// `shape` as whole pixels, for QWidget::setMask.
QRegion maskOf(const QPainterPath& shape);
// The pixels of `mask` along its edge, one pixel wide and inside it.
QRegion rimOf(const QRegion& mask);
// Fills a region pixel by pixel (no antialiasing).
void fill(QPainter& painter, const QRegion& region, const QColor& color);

// The blurred shadow of `shape` (widget coordinates) for a widget of `size`
// at device pixel ratio `dpr`.
QImage shadowImage(const QPainterPath& shape, QSize size, qreal dpr, Shadow shadow);

// Paints the shadow of a rounded rectangle from a small blurred picture cut in
// nine parts, so that its cost does not grow with the rectangle: `tile` is
// that picture, made (again) when empty or of another pixel ratio.
void paintRoundedShadow(QPainter& painter, const QRectF& rect, double radius, Shadow shadow, qreal dpr,
                        QImage& tile);

// Cuts the top-level `window` to `shape` without a compositor; with one,
// clears the cut and lets the pointer reach the window only over `shape`.
void applyShape(QWidget* window, const QPainterPath& shape, bool composited);

} // namespace PanelEdge

// A top-level panel (thumbnail, pin) whose content is a rounded rectangle of
// `radius`. With a compositor the content sits inside a clear margin where
// the panel draws its shadow and lets clicks through; without one the panel
// is its content, cut to the rounded shape.
class ShadowedPanel : public QWidget {
public:
    ShadowedPanel(Qt::WindowFlags flags, double radius);

    // Decided when the panel is shown; the content keeps its place.
    void setComposited(bool composited);
    bool composited() const { return m_composited; }
    QMargins margins() const { return m_margins; }
    // The content's rectangle, global.
    QRect contentGeometry() const { return geometry().marginsRemoved(m_margins); }
    void setContentGeometry(const QRect& rect) { setGeometry(rect.marginsAdded(m_margins)); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QPainterPath shape() const;
    void applyShape();

    double m_radius;
    bool m_composited = false;
    QMargins m_margins;
    QImage m_shadow;
};
