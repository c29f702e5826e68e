#pragma once

#include <QScrollArea>

#include <functional>

class CanvasView;

// The scroll area around the canvas: magnification between 0.05 and 32 with
// a fixed point, Ctrl+wheel and pinch zoom about the pointer, and a document
// smaller than the visible area kept centred.
//
// Zooming resizes the canvas widget (its unmagnified size times the
// magnification); the canvas maps its widget coordinates back to image pixels.
class EditorScrollView final : public QScrollArea {
    Q_OBJECT

public:
    static constexpr double minMagnification = 0.05;
    static constexpr double maxMagnification = 32;

    explicit EditorScrollView(QWidget* parent = nullptr);

    void setCanvas(CanvasView* canvas);
    CanvasView* canvas() const { return m_canvas; }

    double magnification() const { return m_magnification; }
    // Clamped; the viewport's centre stays in place.
    void setMagnification(double magnification);
    // Clamped; `fixedPoint` (viewport coordinates) keeps showing the same
    // canvas point.
    void setMagnification(double magnification, QPointF fixedPoint);

    // The visible area in viewport pixels as if no scroll bar were shown.
    QSize clipSize() const;

    // Called with the new magnification whenever it changes.
    std::function<void(double)> onMagnificationChange;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    CanvasView* m_canvas = nullptr;
    double m_magnification = 1;
};
