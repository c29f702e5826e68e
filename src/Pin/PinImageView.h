#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class QMenu;

// The whole content of a pin: the capture stretched over the window (which
// keeps its proportions) with rounded corners and a thin border. A press
// makes the pin key; a drag past the threshold moves it, a drag at the edge
// of a pin large enough to keep a middle resizes it in its proportions;
// double-click and Escape go to the owner.
class PinImageView : public QWidget {
    Q_OBJECT
public:
    explicit PinImageView(const QImage& image, QWidget* parent = nullptr);

    std::function<void()> onDoubleClick;
    std::function<void()> onEscape;
    // Called on every secondary click; the view owns and deletes the menu.
    std::function<QMenu*()> menuProvider;
    // Opacity change from the wheel: the delta and whether it is precise.
    std::function<void(double delta, bool precise)> onScroll;

    // The size the pin keeps the proportions of, and the smallest size the
    // user may resize it to.
    void setLimits(QSize aspect, QSize minimum) {
        m_aspect = aspect;
        m_minimum = minimum;
    }
    // Without a compositor the window is cut to the view's rounded shape
    // and the border follows the cut.
    void setComposited(bool composited);

    static constexpr int edgeGrip = 6;
    static constexpr double cornerRadius = 4;
    // The pin's shape in the view's coordinates.
    static QPainterPath shape(QSizeF size);
    // The resize edges under `pos` for a pin of `size`: an axis has edges
    // only when the pin is long enough along it to keep a middle to move by.
    static Qt::Edges edgesAt(QPoint pos, QSize size);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    QRect contentFrame() const;

    QImage m_image;
    QPixmap m_scaled; // the image at the window's device size, made lazily
    QSize m_aspect;
    QSize m_minimum;
    bool m_composited = true;
    enum class Press { none, pending, moving, resizing } m_press = Press::none;
    QPoint m_pressGlobal;
    QRect m_pressFrame;  // the pin's own rectangle, global
    QPoint m_pressWindow; // the window's position, shadow margin included
    Qt::Edges m_edges;
};
