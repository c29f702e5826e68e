#pragma once

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class QMenu;

// The whole content of a pin: the capture stretched over the window (which
// keeps its proportions) with rounded corners and a thin border. A press
// makes the pin key; a drag past the threshold moves it, a drag at the edge
// resizes it in its proportions; double-click and Escape go to the owner.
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

    // The size the window keeps the proportions of, and its smallest width.
    void setAspect(QSize size) { m_aspect = size; }

    static constexpr int edgeGrip = 6;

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
    Qt::Edges edgesAt(QPoint pos) const;
    void updateMask();

    QImage m_image;
    QPixmap m_scaled; // the image at the window's device size, made lazily
    QSize m_aspect;
    enum class Press { none, pending, moving, resizing } m_press = Press::none;
    QPoint m_pressGlobal;
    QRect m_pressFrame;
    Qt::Edges m_edges;
};
