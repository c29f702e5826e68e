#pragma once

#include "Editor/Model/RGBAColor.h"
#include "Editor/Tools/ToolKind.h"

#include <QAbstractButton>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class EditorState;
class IconButton;
#include <QColorDialog>

// A round colour chip: the colour with its alpha, a faint ring just inside
// its edge and, when selected, an accent ring 3.5 px outside it.
struct Swatch {
    RGBAColor color;
    double size = 18;
    bool isSelected = false;

    void paint(QPainter& painter, QPointF center, const QWidget* widget) const;
    // Only the selection ring (it lies outside the chip, so whoever holds the
    // chip's cell draws it where the cell would clip it).
    void paintRing(QPainter& painter, QPointF center, const QWidget* widget) const;
};

// The colour of the current style; a click opens the palette popover.
class ColorButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit ColorButton(EditorState& state, QWidget* parent = nullptr);

    bool isOpen() const;
    // The open popover, for tests and its own clean-up.
    QWidget* popover() const { return m_popover; }
    // The custom colour panel; opened from the popover, applies each colour
    // the user confirms.
    QColorDialog* colorDialog() const { return m_dialog; }
    void openColorDialog();

    QSize sizeHint() const override { return QSize(28, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    EditorState& m_state;
    QPointer<QWidget> m_popover;
    QPointer<QColorDialog> m_dialog;
};

// A dot for the current size; a click opens the popover of five sizes.
class SizeButton final : public QAbstractButton {
    Q_OBJECT

public:
    // Dot diameters of the size steps 0…4; the same for every tool.
    static constexpr std::array<double, 5> dots{4, 6, 8, 11, 14};

    explicit SizeButton(EditorState& state, QWidget* parent = nullptr);

    bool isOpen() const;
    QWidget* popover() const { return m_popover; }

    QSize sizeHint() const override { return QSize(34, 26); }

    static void paintDot(QPainter& painter, QPointF center, int index, double opacity, const QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();

    EditorState& m_state;
    QPointer<QWidget> m_popover;
};

// The style controls of one tool: the colour and size buttons and the
// tool's toggles, each only where the tool uses it.
class StyleControls final : public QWidget {
    Q_OBJECT

public:
    StyleControls(EditorState& state, ToolKind tool, QWidget* parent = nullptr);

    ToolKind tool() const { return m_tool; }
    ColorButton* colorButton() const { return m_color; }
    SizeButton* sizeButton() const { return m_size; }
    const std::vector<IconButton*>& toggles() const { return m_toggles; }

    static bool showsColor(ToolKind tool);
    static bool showsSize(ToolKind tool);

    QSize sizeHint() const override;

private:
    void refresh();

    EditorState& m_state;
    ToolKind m_tool;
    ColorButton* m_color = nullptr;
    SizeButton* m_size = nullptr;
    IconButton* m_fill = nullptr;
    IconButton* m_rounded = nullptr;
    std::vector<IconButton*> m_toggles;
    // What the colour and size buttons last showed: a drag changes the
    // document at every move, rarely the style.
    std::optional<RGBAColor> m_shownColor;
    std::optional<int> m_shownSize;
};
