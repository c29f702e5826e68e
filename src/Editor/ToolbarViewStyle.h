#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QWidget;

// What the editor toolbar and its popovers share: palette colours at fixed
// opacities, fonts and two small widgets.
// Everything follows the widget's palette, so light and dark themes and the
// theme's accent colour come out right.
namespace ToolbarStyle {

// The window text colour at the given opacity ("label at 80 %").
QColor label(const QWidget* widget, double opacity);
QColor secondaryLabel(const QWidget* widget);
QColor tertiaryLabel(const QWidget* widget);
// The theme's accent (the highlight colour), optionally at an opacity.
QColor accent(const QWidget* widget, double opacity = 1);
// What reads on an accent fill.
QColor onAccent(const QWidget* widget);

QFont font(int pixelSize, QFont::Weight weight);
// Fixed-pitch digits for readouts.
QFont monospacedFont(int pixelSize, QFont::Weight weight);

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color);
// A line of `width` along the inside of a rounded rectangle.
void strokeRoundedInside(QPainter& painter, const QRectF& rect, double radius, double width,
                         const QColor& color);

} // namespace ToolbarStyle

// A compact push button drawn like the rest of the toolbar: regular (a
// quiet fill) or prominent (filled with the accent colour), with an optional
// icon. Takes no keyboard focus, so keys keep going to the canvas.
class ToolbarPushButton final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Look { regular, prominent };

    ToolbarPushButton(const QString& text, Look look, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol) { m_symbol = symbol; updateGeometry(); update(); }
    // Small: the crop buttons, in the small control size; else the size of
    // the Copy button.
    void setSmall(bool small);
    // Without its label it shows its symbol alone; the text stays its name.
    void setLabelShown(bool shown);
    bool isLabelShown() const { return m_labelShown; }
    // Its width with or without its label.
    int widthFor(bool labelShown) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    Look m_look;
    QString m_symbol;
    bool m_small = false;
    bool m_labelShown = true;
    bool m_hovered = false;
};

// A thin vertical line.
class ToolbarDivider final : public QWidget {
public:
    ToolbarDivider(int height, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(1, m_height); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_height;
};
