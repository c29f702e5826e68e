/*
 * Draws the colour chips and builds the colour button, the size button and the row that holds them
 * beside a tool's toggles. The two buttons read the current style from EditorState while they
 * paint and keep no copy of it. A choice in a popover is written to the state first and then
 * closes the popover. StyleControls::refresh listens to the state's signals and repaints a button
 * only when the value it shows has changed. A popover is built anew for each opening and deletes
 * itself on closing, so the buttons hold it through guarded pointers.
 */
#include "Editor/StyleControls.h"
#include "Support/Symbols.h"

#include "Editor/CustomColorDialog.h"
#include "Editor/EditorState.h"
#include "Editor/IconButton.h"
#include "Editor/ToolbarViewStyle.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// ---- Swatch ----

void Swatch::paint(QPainter& painter, QPointF center, const QWidget* widget) const {
    // The pen, brush and render hint set here are undone before the ring is drawn, so the caller
    // gets the painter back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = size / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.qColor());
    painter.drawEllipse(center, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ToolbarStyle::label(widget, 0.2), 1));
    // Drawn half a pen width inside the edge so that the 1 px line stays within the chip: for size
    // 18 the line runs at radius 8.5 and ends at 9.
    painter.drawEllipse(center, radius - 0.5, radius - 0.5);
    painter.restore();
    paintRing(painter, center, widget);
}

void Swatch::paintRing(QPainter& painter, QPointF center, const QWidget* widget) const {
    if (!isSelected)
        return;
    // A 2 px ring whose outer edge lies 3.5 px outside the circle.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ToolbarStyle::accent(widget), 2));
    // For a 22 px swatch this is 11 + 2.5 = 13.5, so the 2 px line covers 12.5 to 14.5 and leaves
    // a gap of 1.5 px around the chip.
    const double radius = size / 2 + 2.5;
    painter.drawEllipse(center, radius, radius);
    painter.restore();
}

namespace {

// A panel that hangs below the button that opened it and closes on Escape,
// on a click elsewhere and when a choice is made.
class Popover : public QFrame {
public:
    explicit Popover(QWidget* anchor) : QFrame(anchor, Qt::Popup), m_anchor(anchor) {
        // Closing also deletes the popover, so a pointer kept to it has to be a guarded one.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_AlwaysShowToolTips);
        setAutoFillBackground(true);
    }

    void showBelowAnchor() {
        // The size has to be settled first, because the position below is worked out from width()
        // and height().
        adjustSize();
        const QPoint bottom = m_anchor->mapToGlobal(QPoint(m_anchor->width() / 2, m_anchor->height()));
        QPoint at(bottom.x() - width() / 2, bottom.y() + 4);
        if (const QScreen* screen = m_anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // std::clamp needs an upper bound that is not below the lower one. The inner max keeps
            // that true for a popover wider than the screen, which then starts at the left edge.
            // On an area from 0 to 1919 a popover 218 wide can start at 1701 at the furthest.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
            // Without room below, the popover flips above the button and ends 4 px over its top
            // edge.
            if (at.y() + height() > area.bottom())
                at.setY(m_anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
        }
        move(at);
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(ToolbarStyle::label(this, 0.22));
        // Moved in by half a pixel, so the 1 px frame falls on whole pixels and inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        // The rings are painted by the popover, beneath its children, because a cell clips its own
        // drawing: the ring reaches 14.5 px from the centre, the cell only 13.
        paintRings(painter);
    }

    // The rings of selected swatches reach past their cells.
    void paintRings(QPainter& painter);

private:
    // The anchor is the Qt parent as well, so deleting the button deletes a popover that is still
    // open.
    QWidget* m_anchor;
};

// A 26 × 26 cell of a colour grid.
class SwatchCell final : public QAbstractButton {
public:
    SwatchCell(const RGBAColor& color, bool selected, QWidget* parent)
        : QAbstractButton(parent), m_color(color), m_selected(selected) {
        setFixedSize(26, 26);
        setFocusPolicy(Qt::NoFocus);
        // The cell has no text, so the hex form of its colour serves as its name for assistive
        // tools.
        setAccessibleName(ColorFormats::string(ColorFormat::hex, color));
    }
    const RGBAColor& color() const { return m_color; }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The ring is left out even for the selected cell; Popover::paintRings adds it.
        Swatch{m_color, 22, false}.paint(painter, QRectF(rect()).center(), this);
    }

private:
    RGBAColor m_color;
    bool m_selected;
};

// "Custom Color": a well showing the current colour, opening the colour panel.
class ColorWell final : public QAbstractButton {
public:
    ColorWell(const RGBAColor& color, QWidget* parent) : QAbstractButton(parent), m_color(color) {
        setText(QStringLiteral("Custom Color"));
        setFocusPolicy(Qt::NoFocus);
        // Makes Qt repaint when the pointer enters or leaves; the underMouse() test in paintEvent
        // depends on that.
        setAttribute(Qt::WA_Hover);
        const int textWidth = QFontMetrics(ToolbarStyle::font(12, QFont::Normal)).horizontalAdvance(text());
        // 44 for the well, 8 for the gap, then the text and 2 to spare. paintEvent starts the text
        // at 52 = 44 + 8 with the same font, so the two places must change together.
        setFixedSize(44 + 8 + textWidth + 2, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF well(0.5, 2.5, 44, 19);
        ToolbarStyle::fillRounded(painter, well, 5, palette().color(QPalette::Button));
        ToolbarStyle::fillRounded(painter, well.adjusted(3, 3, -3, -3), 3, m_color.qColor());
        ToolbarStyle::strokeRoundedInside(painter, well, 5, 1,
                                          ToolbarStyle::label(this, underMouse() ? 0.35 : 0.2));
        painter.setFont(ToolbarStyle::font(12, QFont::Normal));
        painter.setPen(ToolbarStyle::label(this, 0.85));
        painter.drawText(QRectF(52, 0, width() - 52, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    RGBAColor m_color;
};

// Defined down here because the cast needs the complete SwatchCell type. A colour that stands in
// both the palette and the recent list gets a ring in each grid.
void Popover::paintRings(QPainter& painter) {
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // SwatchCell has no meta-object of its own, so findChildren cannot select it by type. The
        // cast does, and gives null for the custom colour well.
        const auto* cell = dynamic_cast<const SwatchCell*>(button);
        if (cell && cell->isSelected()) {
            // geometry() is in the parent's coordinates. These are the popover's own, since
            // swatchGrid is given the popover as the parent of the cells.
            const QPointF center = QRectF(cell->geometry()).center();
            Swatch{cell->color(), 22, true}.paintRing(painter, center, this);
        }
    }
}

// Fills rows of five from left to right: index 7 lands in row 1, column 2. The cells belong to the
// given parent, but the layout is returned without one, so the caller has to add it to another
// layout.
QGridLayout* swatchGrid(const std::vector<RGBAColor>& colors, const RGBAColor& current,
                        const std::function<void(const RGBAColor&)>& pick, QWidget* parent) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (size_t i = 0; i < colors.size(); ++i) {
        auto* cell = new SwatchCell(colors[i], colors[i] == current, parent);
        // The click handler takes its own copy, so it does not depend on the vector still being
        // there or unchanged when the click comes.
        const RGBAColor color = colors[i];
        QObject::connect(cell, &QAbstractButton::clicked, cell, [pick, color] { pick(color); });
        grid->addWidget(cell, int(i / 5), int(i % 5), Qt::AlignCenter);
    }
    // A list of fewer than five colours still gets five columns of 26 px, which keeps the recent
    // colours in line with the palette above them.
    for (int column = 0; column < 5; ++column)
        grid->setColumnMinimumWidth(column, 26);
    // Fixed columns, leading-aligned: the spare width goes past the fifth.
    grid->setColumnStretch(5, 1);
    return grid;
}

} // namespace

// ---- ColorButton ----

ColorButton::ColorButton(EditorState& state, QWidget* parent) : QAbstractButton(parent), m_state(state) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Color"));
    setAccessibleName(QStringLiteral("Color"));
    setObjectName(QStringLiteral("style.color"));
    // A click on the button while its popover is open only closes it.
    setAttribute(Qt::WA_NoMouseReplay);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &ColorButton::toggle);
}

bool ColorButton::isOpen() const {
    // The pointer is null before the first opening and after the deletion. Between close() and the
    // deletion it is still set, hence the second test.
    return m_popover && m_popover->isVisible();
}

void ColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (underMouse())
        ToolbarStyle::fillRounded(painter, QRectF(rect()), 6.5, ToolbarStyle::label(this, 0.08));
    // The colour is read at paint time, so a plain update() is enough to show a new one.
    Swatch{m_state.currentStyle().color, 18, false}.paint(painter, QRectF(rect()).center(), this);
}

void ColorButton::toggle() {
    if (isOpen()) {
        m_popover->close();
        return;
    }
    auto* popover = new Popover(this);
    popover->setObjectName(QStringLiteral("style.colorPopover"));
    // Taken once per opening: the rings mark the colour that was current when the popover was
    // built.
    const RGBAColor current = m_state.currentStyle().color;
    QPointer<Popover> guard(popover);
    auto pick = [this, guard](const RGBAColor& color) {
        m_state.setColor(color);
        // Tested after the state was set, in case the popover went away meanwhile. close() deletes
        // it later through the event loop, so the cell whose click is being handled outlives its
        // own handler.
        if (guard)
            guard->close();
    };

    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addLayout(swatchGrid(RGBAColor::palette(), current, pick, popover));
    // With no recent colours, both the caption and the grid are left out, so no empty section
    // remains.
    if (!m_state.recentColors().empty()) {
        auto* recent = new QVBoxLayout;
        recent->setSpacing(6);
        auto* caption = new QLabel(QStringLiteral("Recent"), popover);
        caption->setFont(ToolbarStyle::font(11, QFont::Medium));
        QPalette captionPalette = caption->palette();
        captionPalette.setColor(QPalette::WindowText, ToolbarStyle::secondaryLabel(this));
        caption->setPalette(captionPalette);
        recent->addWidget(caption);
        recent->addLayout(swatchGrid(m_state.recentColors(), current, pick, popover));
        column->addLayout(recent);
    }
    auto* line = new QFrame(popover);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::WindowText, ToolbarStyle::label(this, 0.15));
    line->setPalette(linePalette);
    column->addWidget(line);
    auto* well = new ColorWell(current, popover);
    well->setObjectName(QStringLiteral("style.customColor"));
    connect(well, &QAbstractButton::clicked, this, &ColorButton::openColorDialog);
    column->addWidget(well, 0, Qt::AlignLeft);
    // 190 px of content and a margin of 14 on each side, 218 in all. Five columns of 26 with four
    // gaps of 8 need 162 of the 190.
    popover->setFixedWidth(190 + 2 * 14);

    // Stored before the popover is shown, so isOpen() can answer from the first event on.
    m_popover = popover;
    // Once the popover is gone the button repaints, so its hover background matches where the
    // pointer is by then.
    connect(popover, &QObject::destroyed, this, [this] { update(); });
    popover->showBelowAnchor();
}

void ColorButton::openColorDialog() {
    // One panel per editor window at a time; it outlives this button (the
    // controls are rebuilt when the tool changes) and applies each colour
    // the user confirms to the document it was opened for.
    QWidget* host = window();
    const QString name = QStringLiteral("customColorPanel");
    // The search goes by name among the window's direct children, because a panel opened by an
    // earlier button is unknown to this one: its m_dialog died with it.
    if (auto* open = host->findChild<QColorDialog*>(name, Qt::FindDirectChildrenOnly))
        open->close();
    QColorDialog* dialog = CustomColorDialog::open(m_state, host);
    // Without this name the search above would not find the panel at the next call.
    dialog->setObjectName(name);
    dialog->setWindowTitle(QStringLiteral("Custom Color"));
    m_dialog = dialog;
    dialog->raise();
    dialog->activateWindow();
}

// ---- SizeButton ----

namespace {

// One of the five sizes in the size popover.
class SizeCell final : public QAbstractButton {
public:
    SizeCell(int index, bool current, QWidget* parent) : QAbstractButton(parent), m_index(index), m_current(current) {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::NoFocus);
        // The index counts from 0, what the user reads from 1: index 2 shows as "Size 3 (3)" but
        // is named "size.2".
        const QString n = QString::number(index + 1);
        setToolTip(QStringLiteral("Size ") + n + QStringLiteral(" (") + n + QLatin1Char(')'));
        setAccessibleName(toolTip());
        setObjectName(QStringLiteral("size.") + QString::number(index));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (m_current)
            ToolbarStyle::fillRounded(painter, QRectF(rect()), 6.5, ToolbarStyle::label(this, 0.12));
        SizeButton::paintDot(painter, QRectF(rect()).center(), m_index, m_current ? 0.9 : 0.45, this);
    }

private:
    int m_index;
    bool m_current;
};

} // namespace

SizeButton::SizeButton(EditorState& state, QWidget* parent) : QAbstractButton(parent), m_state(state) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
    setToolTip(QStringLiteral("Size (1\u20135)"));
    setAccessibleName(QStringLiteral("Size"));
    setObjectName(QStringLiteral("style.size"));
    setAttribute(Qt::WA_NoMouseReplay);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, &SizeButton::toggle);
}

bool SizeButton::isOpen() const {
    return m_popover && m_popover->isVisible();
}

void SizeButton::paintDot(QPainter& painter, QPointF center, int index, double opacity, const QWidget* widget) {
    // An index outside the table takes the nearest end instead of reading past the array: 7 is
    // drawn with the 14 px dot of step 4.
    const double diameter = dots[size_t(std::clamp(index, 0, 4))];
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ToolbarStyle::label(widget, opacity));
    painter.drawEllipse(center, diameter / 2, diameter / 2);
    painter.restore();
}

void SizeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (underMouse())
        ToolbarStyle::fillRounded(painter, QRectF(rect()), 6.5, ToolbarStyle::label(this, 0.08));
    // Dot box 16, gap 3, chevron 7: centred as one row.
    const double rowWidth = 16 + 3 + 7;
    // At a width of 34 the 26 px row starts at 4, which puts the dot's centre at 12 and the
    // chevron's at 26.5.
    const double left = (width() - rowWidth) / 2;
    const double middle = height() / 2.0;
    paintDot(painter, QPointF(left + 8, middle), m_state.currentStyle().sizeIndex, 0.85, this);
    Symbols::draw(painter, QStringLiteral("chevron.down"), QPointF(left + 16 + 3 + 3.5, middle), 8,
                             ToolbarStyle::secondaryLabel(this));
}

void SizeButton::toggle() {
    if (isOpen()) {
        m_popover->close();
        return;
    }
    auto* popover = new Popover(this);
    popover->setObjectName(QStringLiteral("style.sizePopover"));
    auto* row = new QHBoxLayout(popover);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(2);
    const int current = m_state.currentStyle().sizeIndex;
    QPointer<Popover> guard(popover);
    // The count matches the entries of SizeButton::dots and the clamp in paintDot; a further size
    // needs all three changed.
    for (int i = 0; i < 5; ++i) {
        auto* cell = new SizeCell(i, i == current, popover);
        connect(cell, &QAbstractButton::clicked, this, [this, guard, i] {
            // The state is written first and the popover closed second, as for a colour. i is
            // captured by value, since the loop is long over when the click comes.
            m_state.setSizeIndex(i);
            if (guard)
                guard->close();
        });
        row->addWidget(cell);
    }
    m_popover = popover;
    connect(popover, &QObject::destroyed, this, [this] { update(); });
    popover->showBelowAnchor();
}

// ---- StyleControls ----

bool StyleControls::showsColor(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::rectangle:
    case ToolKind::ellipse:
    case ToolKind::line:
    case ToolKind::pencil:
    case ToolKind::text:
    case ToolKind::highlighter:
    case ToolKind::counter:
    case ToolKind::ruler:
        return true;
    // Tools that are not listed, crop for one, get no colour button; a new drawing tool has to be
    // added above to have one.
    default:
        return false;
    }
}

bool StyleControls::showsSize(ToolKind tool) {
    // The answer comes from the style data and not from a list of tools: an empty optional means
    // that the tool has no sizes.
    return ToolStyle::sizes(ToolKinds::annotationKind(tool)).has_value();
}

StyleControls::StyleControls(EditorState& state, ToolKind tool, QWidget* parent)
    : QWidget(parent), m_state(state), m_tool(tool) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // A control the tool does not use is not created and its pointer stays null, which is why
    // refresh and sizeHint test before use.
    if (showsColor(tool)) {
        m_color = new ColorButton(state, this);
        row->addWidget(m_color);
    }
    if (showsSize(tool)) {
        m_size = new SizeButton(state, this);
        row->addWidget(m_size);
    }
    EditorState* model = &m_state;
    // Makes the click handler of a toggle. It reads the flag at the time of the click and writes
    // the opposite, so the state decides and not the look of the button: with filled false it
    // calls setFilled(true). Both function pointers are copied into the handler, because flip
    // itself ends with the constructor.
    auto flip = [model](bool (*read)(const ToolStyle&), void (EditorState::*write)(bool)) {
        return [model, read, write] { (model->*write)(!read(model->currentStyle())); };
    };
    // These lambdas capture nothing, which lets them convert to the plain function pointers that
    // flip takes.
    auto filled = [](const ToolStyle& s) { return s.filled; };
    auto rounded = [](const ToolStyle& s) { return s.rounded; };
    if (tool == ToolKind::text) {
        m_fill = new IconButton(QStringLiteral("a.square"), QStringLiteral("Text Background"),
                                flip(filled, &EditorState::setFilled), false, this);
    } else if (tool == ToolKind::rectangle || tool == ToolKind::ellipse) {
        m_fill = new IconButton(ToolKinds::symbol(tool), QStringLiteral("Fill"),
                                flip(filled, &EditorState::setFilled), false, this);
        if (tool == ToolKind::rectangle)
            m_rounded = new IconButton(QStringLiteral("app"), QStringLiteral("Rounded Corners"),
                                       flip(rounded, &EditorState::setRounded), false, this);
    }
    // The order in this list is the order in the row; a null entry is a toggle this tool lacks.
    for (IconButton* toggle : {m_fill, m_rounded}) {
        if (toggle) {
            row->addWidget(toggle);
            m_toggles.push_back(toggle);
        }
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (auto signal : {&EditorState::documentChanged, &EditorState::selectedIDChanged, &EditorState::stylesChanged,
                        &EditorState::recentColorsChanged})
        connect(&state, signal, this, &StyleControls::refresh);
    connect(&state, &EditorState::toolChanged, this, &StyleControls::refresh);
    // The signals report later changes only, so the toggles are brought to the present state here.
    refresh();
}

QSize StyleControls::sizeHint() const {
    int width = 0;
    int count = 0;
    // The casts give the list one common element type, as the two pointers are of different
    // classes.
    for (QWidget* w : {static_cast<QWidget*>(m_color), static_cast<QWidget*>(m_size)}) {
        if (w) {
            width += w->width();
            ++count;
        }
    }
    for (IconButton* toggle : m_toggles) {
        width += toggle->width();
        ++count;
    }
    // The 4 repeats the spacing of the row layout. A colour and a size button alone give 28 + 34 +
    // 4 = 66; the max keeps an empty row at 0 instead of -4.
    return QSize(width + std::max(0, count - 1) * 4, 26);
}

void StyleControls::refresh() {
    const ToolStyle style = m_state.currentStyle();
    if (m_fill) {
        m_fill->setOn(style.filled);
        // The base has to be the symbol the constructor chose. The filled form adds a suffix to
        // it, so "a.square" becomes "a.square.fill".
        const QString base = m_tool == ToolKind::text ? QStringLiteral("a.square") : ToolKinds::symbol(m_tool);
        m_fill->setSymbol(style.filled ? base + QStringLiteral(".fill") : base);
    }
    if (m_rounded)
        m_rounded->setOn(style.rounded);
    // An empty optional differs from every colour, so the first call repaints too; the size below
    // works the same way.
    if (m_color && m_shownColor != style.color) {
        m_shownColor = style.color;
        m_color->update();
    }
    if (m_size && m_shownSize != style.sizeIndex) {
        m_shownSize = style.sizeIndex;
        m_size->update();
    }
}
