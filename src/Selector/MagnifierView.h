#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

// The loupe that follows the pointer: the 15 × 15 snapshot pixels around the
// centre pixel, eight times enlarged on a grid, and under it the centre
// pixel's colour as "#RRGGBB" beside a swatch. It only draws; the overlay
// places it and tells it the centre pixel.
class MagnifierView : public QWidget {
    Q_OBJECT
public:
    explicit MagnifierView(QImage image, QWidget* parent = nullptr);

    static constexpr int cellSize = 8;
    static constexpr int cells = 15;
    static constexpr int loupeSize = cellSize * cells; // 120
    static constexpr int labelHeight = 22;
    static constexpr QSize viewSize{loupeSize, 146};

    // The image pixel (column, row from the top) shown in the centre cell.
    QPoint centerPixel() const { return centerPixel_; }
    // Repaints only when the pixel changes.
    void setCenterPixel(QPoint pixel);

    // The centre pixel's colour in sRGB; none when the pixel lies outside the image.
    std::optional<QRgb> centerColor() const;
    static QString hexText(QRgb color);

    // Draws the view at its own size, origin top left.
    void render(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawColorLabel(QPainter& painter) const;

    QImage image_;
    QPoint centerPixel_{0, 0};
};
