/*
 * Builds the editor's toolbar and places its parts by hand for the width at hand. A change in
 * EditorState reaches refresh, which updates the selected tool, the tool's own controls and the
 * size text, then calls relayout. There plan works out rows and positions without touching a
 * widget, arrange shows and hides parts, and the planned geometry is applied last. heightForWidth
 * asks the same plan, so the reported height agrees with the rows drawn. Output commands go to the
 * callbacks in ToolbarActions.
 */
#include "Editor/ToolbarView.h"
#include "Support/Symbols.h"

#include "Editor/CropControls.h"
#include "Editor/DragHandle.h"
#include "Editor/EditorState.h"
#include "Editor/IconButton.h"
#include "Editor/PixelColorView.h"
#include "Editor/RecognizeButtons.h"
#include "Editor/StyleControls.h"
#include "Editor/ToolButton.h"
#include "Editor/ToolbarViewStyle.h"
#include "Support/Drawing.h"
#include "Support/TabularLabel.h"

#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int groupInset = 2;
constexpr int dividerMargin = 2;
constexpr int clusterSpacing = 10;
constexpr int outputSpacing = 2;

QString shortcutText(QKeyCombination keys) {
    return QKeySequence(keys).toString(QKeySequence::NativeText);
}

// A run of tool buttons without gaps on a faint rounded plate.
class ToolGroup final : public QWidget {
public:
    explicit ToolGroup(QWidget* parent) : QWidget(parent) {}

    void add(ToolButton* button) {
        // The button arrives without a parent; from here on the group owns it.
        button->setParent(this);
        // The place is the index times this button's width, so the buttons need equal widths: the
        // third one, 27 wide, goes to 2 + 2 × 27 = 56.
        button->move(groupInset + int(m_buttons.size()) * button->width(), groupInset);
        m_buttons.push_back(button);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override {
        int width = 0;
        for (const ToolButton* b : m_buttons)
            width += b->width();
        // Four buttons of 27 make 4 × 27 + 4 = 112 by 30.
        return QSize(width + 2 * groupInset, 26 + 2 * groupInset);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ToolbarStyle::fillRounded(painter, QRectF(rect()), 8, ToolbarStyle::label(this, 0.06));
    }

private:
    std::vector<ToolButton*> m_buttons;
};

} // namespace

// ---- ZoomMenuButton ----

namespace {
constexpr int zoomPadding = 5;
constexpr int chevronSize = 8;
constexpr int chevronGap = 4;

QFont zoomFont() {
    return ToolbarStyle::font(11, QFont::Medium);
}

// Rounded to the nearest pixel, as text widths are elsewhere in the row: a
// glyph's last fraction of a pixel may reach into the gap before the chevron.
int zoomTextWidth(const QString& text) {
    // sizeHint and paintEvent both measure through here, so the chevron is drawn where the hint
    // left room for it.
    return int(std::lround(Drawing::tabularWidth(zoomFont(), text)));
}
} // namespace

ZoomMenuButton::ZoomMenuButton(EditorState& state, QWidget* parent)
    : QAbstractButton(parent), m_state(state), m_menu(new QMenu(this)) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_NoMouseReplay);
    setToolTip(QStringLiteral("Zoom"));
    setAccessibleName(QStringLiteral("Zoom"));
    setObjectName(QStringLiteral("zoom"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    EditorState* model = &m_state;
    auto item = [this, model](const QString& title, ZoomCommand command) {
        QAction* action = m_menu->addAction(title);
        connect(action, &QAction::triggered, this, [model, command] {
            // The callback is looked up when the entry is chosen, so it may be set or replaced
            // after this button was built; while it is empty the entry does nothing.
            if (model->performZoom)
                model->performZoom(command);
        });
    };
    item(QStringLiteral("Zoom In"), ZoomCommand::zoomIn);
    item(QStringLiteral("Zoom Out"), ZoomCommand::zoomOut);
    m_menu->addSeparator();
    item(QStringLiteral("Zoom to Fit"), ZoomCommand::fit);
    item(QStringLiteral("Actual Size"), ZoomCommand::actualSize);
    // Opens on the press and not on the release; popUp therefore has to end the pressed state
    // itself.
    connect(this, &QAbstractButton::pressed, this, &ZoomMenuButton::popUp);
    connect(&state, &EditorState::zoomChanged, this, [this] {
        // A new zoom can change the label's width, as from 99% to 100%, so the layout has to be
        // told as well as the picture.
        updateGeometry();
        update();
    });
}

QString ZoomMenuButton::label(double zoom) {
    // lround rounds halves away from zero.
    const double percent = zoom * 100;
    // lround has no defined result for infinity or NaN, so these show as 0%. A zoom of 0.125 is
    // 12.5 percent and shows as 13%.
    return QString::number(std::isfinite(percent) ? std::lround(percent) : 0) + QLatin1Char('%');
}

QSize ZoomMenuButton::sizeHint() const {
    const int text = zoomTextWidth(label(m_state.zoom()));
    // The fixed parts add up to 5 + 4 + 8 + 5 = 22, so a label 30 px wide asks for 52.
    return QSize(zoomPadding + text + chevronGap + chevronSize + zoomPadding, 22);
}

void ZoomMenuButton::popUp() {
    const QPoint below = mapToGlobal(QPoint(0, height() + 2));
    // The menu runs its own event loop: a new document may delete this
    // button before it returns.
    QPointer<ZoomMenuButton> self(this);
    m_menu->exec(below);
    // The mouse release went to the menu, so without this the button would stay pressed.
    if (self)
        setDown(false);
}

void ZoomMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // isDown() keeps the background while the menu is open and the pointer has left the button.
    if (underMouse() || isDown())
        ToolbarStyle::fillRounded(painter, QRectF(rect()), 5, ToolbarStyle::label(this, 0.08));
    painter.setPen(ToolbarStyle::label(this, 0.85));
    const QString text = label(m_state.zoom());
    const int textWidth = zoomTextWidth(text);
    Drawing::drawTabular(painter, QRectF(zoomPadding, 0, textWidth, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, zoomFont(), text);
    Symbols::draw(painter, QStringLiteral("chevron.down"),
                             QPointF(zoomPadding + textWidth + chevronGap + chevronSize / 2.0, height() / 2.0),
                             chevronSize, ToolbarStyle::secondaryLabel(this));
}

// ---- ToolbarView ----

const std::vector<ToolbarView::Layout>& ToolbarView::layouts() {
    // The order matters: each step gives something up, plan takes the first entry that fits and
    // sizeHint measures the front one.
    static const std::vector<Layout> all{{true, true}, {false, true}, {false, false}};
    return all;
}

ToolbarView::ToolbarView(EditorState& state, ToolbarActions actions, QWidget* parent)
    : QWidget(parent), m_state(state), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("toolbar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // One row where the window is wide enough, more where it is narrow.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The number of rows depends on the width, so the surrounding layout has to ask
    // heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    EditorState* model = &m_state;
    for (const std::vector<ToolKind>& tools : ToolKinds::groups()) {
        auto* group = new ToolGroup(this);
        for (ToolKind tool : tools) {
            // The click only sets the tool in the model; the highlight moves when toolChanged
            // brings refresh.
            auto* button = new ToolButton(tool, tool == state.tool(), [model, tool] { model->setTool(tool); });
            group->add(button);
            m_toolButtons.push_back(button);
        }
        m_groups.push_back(group);
    }
    m_divider = new ToolbarDivider(22, this);

    m_pixelColor = new PixelColorView(state, this);
    m_sizeLabel = new TabularLabel(this);
    m_sizeLabel->setObjectName(QStringLiteral("imageSize"));
    m_sizeLabel->setFont(ToolbarStyle::font(11, QFont::Medium));
    m_sizeLabel->setToolTip(QStringLiteral("Image size in pixels"));
    m_zoom = new ZoomMenuButton(state, this);
    m_recognize = new RecognizeButtons(m_actions, true, this);

    // Wraps a command so that an empty one does nothing. The function is copied into the handler,
    // so a later change to m_actions would not reach the buttons and menu entries made here.
    auto call = [](const std::function<void()>& f) {
        return [f] {
            if (f)
                f();
        };
    };
    m_history = new IconButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("History"),
                               call(m_actions.showHistory), false, this);
    m_history->setObjectName(QStringLiteral("output.history"));
    m_drag = new DragHandle(m_actions.makeDragFile, m_actions.dragFinished, this);
    m_pin = new IconButton(QStringLiteral("pin"), QStringLiteral("Pin to Screen"), call(m_actions.pin), false, this);
    m_pin->setObjectName(QStringLiteral("output.pin"));
    m_save = new IconButton(QStringLiteral("square.and.arrow.down"),
                            QStringLiteral("Save (%1)").arg(shortcutText(Qt::CTRL | Qt::Key_S)), call(m_actions.save),
                            false, this);
    m_save->setObjectName(QStringLiteral("output.save"));
    m_copy = new ToolbarPushButton(QStringLiteral("Copy"), ToolbarPushButton::Look::prominent, this);
    m_copy->setObjectName(QStringLiteral("output.copy"));
    m_copy->setSymbol(QStringLiteral("doc.on.doc"));
    m_copy->setToolTip(QStringLiteral("Copy (%1)").arg(shortcutText(Qt::CTRL | Qt::Key_C)));
    connect(m_copy, &QAbstractButton::clicked, this, call(m_actions.copy));

    // What the compact row leaves out, one click away.
    m_moreMenu = new QMenu(this);
    m_moreMenu->addAction(QStringLiteral("Text from Area"), this, call(m_actions.recognizeArea));
    m_moreMenu->addAction(QStringLiteral("All Text"), this, call(m_actions.recognizeImage));
    m_moreMenu->addSeparator();
    QMenu* zoom = m_moreMenu->addMenu(QStringLiteral("Zoom"));
    // Mirrors the zoom button's menu. Each entry triggers the original action, so titles and
    // commands are defined in one place, in ZoomMenuButton.
    for (QAction* item : m_zoom->menu()->actions()) {
        if (item->isSeparator())
            zoom->addSeparator();
        else
            connect(zoom->addAction(item->text()), &QAction::triggered, item, &QAction::trigger);
    }
    // Kept so that showMoreMenu can write the current zoom into the submenu's title.
    m_zoomItem = zoom->menuAction();
    m_moreMenu->addSeparator();
    m_moreMenu->addAction(QStringLiteral("History"), this, call(m_actions.showHistory));
    m_more = new IconButton(
        QStringLiteral("ellipsis.circle"), QStringLiteral("More"), [this] { showMoreMenu(); }, false, this);
    m_more->setObjectName(QStringLiteral("output.more"));
    // arrange changes this button's visibility only when the compact mode flips, so its first
    // state is set here.
    m_more->hide();

    // Everything but the pointer's colour, which moves with every mouse
    // move and only concerns the readout (it listens itself).
    for (auto signal : {&EditorState::documentChanged, &EditorState::selectedIDChanged,
                        &EditorState::editingIDChanged, &EditorState::zoomChanged, &EditorState::cropDraftChanged,
                        &EditorState::selectionDraftChanged, &EditorState::colorFormatChanged,
                        &EditorState::stylesChanged, &EditorState::recentColorsChanged})
        connect(&state, signal, this, &ToolbarView::refresh);
    connect(&state, &EditorState::toolChanged, this, &ToolbarView::refresh);
    updateSizeLabelColour();
    refresh();
}

void ToolbarView::updateSizeLabelColour() {
    QPalette sizePalette = palette();
    // The label carries a palette of its own, so this colour does not follow a change of theme by
    // itself; changeEvent calls this again.
    sizePalette.setColor(QPalette::WindowText, ToolbarStyle::secondaryLabel(this));
    m_sizeLabel->setPalette(sizePalette);
}

ToolbarView::~ToolbarView() = default;

ToolButton* ToolbarView::toolButton(ToolKind tool) const {
    for (ToolButton* b : m_toolButtons) {
        if (b->tool() == tool)
            return b;
    }
    // Null for a tool that stands in none of the groups.
    return nullptr;
}

StyleControls* ToolbarView::styleControls() const {
    // Hidden controls count as absent. isHidden is asked and not isVisible, because before the
    // window is shown nothing is visible, yet the controls already need their place in the layout.
    return m_style && !m_style->isHidden() ? m_style.data() : nullptr;
}

CropControls* ToolbarView::cropControls() const {
    return m_crop && !m_crop->isHidden() ? m_crop : nullptr;
}

QWidget* ToolbarView::contextWidget() const {
    if (CropControls* crop = cropControls())
        return crop;
    return styleControls();
}

void ToolbarView::refresh() {
    const ToolKind tool = m_state.tool();
    for (ToolButton* b : m_toolButtons)
        b->setSelected(b->tool() == tool);
    // The controls and the size text come before relayout, which measures both.
    updateContextControls();

    const QRectF shown = m_state.displayRect();
    // Fractions are cut and not rounded: 640.8 by 480.6 reads 640 × 480.
    m_sizeLabel->setText(QString::number(std::trunc(shown.width())) + QStringLiteral(" \u00d7 ") +
                         QString::number(std::trunc(shown.height())));
    m_sizeLabel->adjustSize();
    relayout();
}

void ToolbarView::updateContextControls() {
    // The crop check comes first.
    if (m_state.tool() == ToolKind::crop) {
        // The crop controls are built at first use and then kept, hidden or shown, while the style
        // controls are replaced when their tool changes.
        if (!m_crop)
            m_crop = new CropControls(m_state, this);
        m_crop->show();
        if (m_style)
            m_style->hide();
        return;
    }
    if (m_crop)
        m_crop->hide();
    // The model names select as the style tool of a kind no tool draws (an
    // inserted image); such a selection has no style controls.
    const auto named = m_state.styleTool();
    const std::optional<ToolKind> styleTool =
        named && ToolKinds::annotationKind(*named) ? named : std::optional<ToolKind>();
    // Controls are built for one tool and cannot switch to another, so a different tool, or none,
    // retires them.
    if (m_style && (!styleTool || m_style->tool() != *styleTool)) {
        // Not deleted at once: the change may come from one of its own buttons.
        m_style->hide();
        m_style->deleteLater();
        // Cleared right away and not at the deletion, so the next test builds the new controls.
        m_style = nullptr;
    }
    if (styleTool && !m_style) {
        m_style = new StyleControls(m_state, *styleTool, this);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_style->show();
    }
}

int ToolbarView::leftWidth() const {
    // Adds the same insets and gaps that plan uses for a single row; the two have to change
    // together.
    int width = leadingInset;
    for (QWidget* group : m_groups)
        width += group->width() + spacing;
    width += dividerMargin + m_divider->width() + dividerMargin;
    if (QWidget* context = contextWidget())
        width += spacing + context->sizeHint().width();
    return width;
}

int ToolbarView::infoWidth(bool showSize) const {
    int width = m_pixelColor->sizeHint().width() + clusterSpacing + m_zoom->sizeHint().width();
    if (showSize)
        width += clusterSpacing + m_sizeLabel->sizeHint().width();
    return width;
}

int ToolbarView::outputWidth() const {
    // Four buttons and the three gaps between them. The compact row counts History's width for
    // More, so the two need to be equally wide.
    return m_history->width() + m_drag->width() + m_pin->width() + m_save->width() + 3 * outputSpacing;
}

int ToolbarView::tailWidth(const std::optional<Layout>& layout) const {
    if (!layout) {
        // More stands where History stood.
        return m_pixelColor->sizeHint().width() + clusterSpacing + outputWidth() + spacing +
               m_copy->widthFor(false);
    }
    // The sum of what plan pushes from the right edge, gaps included. A part or gap added there
    // has to be added here too, or plan will judge the fit wrongly.
    return infoWidth(layout->showSize) + clusterSpacing + m_recognize->widthFor(layout->labelsBoth) +
           spacing + outputWidth() + spacing + m_copy->widthFor(true);
}

int ToolbarView::widthFor(const Layout& layout) const {
    // Left part, then the flexible space (at least one spacing wide, with a
    // spacing on each side), then the right part.
    return leftWidth() + 3 * spacing + tailWidth(layout) + trailingInset;
}

QSize ToolbarView::sizeHint() const {
    return QSize(widthFor(layouts().front()), barHeight);
}

int ToolbarView::compactWidth() const {
    // The width the compact arrangement needs to stay on one row with the tools.
    return leftWidth() + 3 * spacing + tailWidth(std::nullopt) + trailingInset;
}

int ToolbarView::narrowestWidth() const {
    // Every row holds at least one tool group, the tool's controls or the
    // compact right end.
    int widest = tailWidth(std::nullopt);
    for (QWidget* group : m_groups)
        widest = std::max(widest, group->width());
    if (QWidget* context = contextWidget())
        widest = std::max(widest, context->sizeHint().width());
    return leadingInset + widest + trailingInset;
}

QSize ToolbarView::minimumSizeHint() const {
    // Narrower than this a row would overlap.
    return QSize(narrowestWidth(), barHeight);
}

void ToolbarView::showMoreMenu() {
    // Written at each opening, since the zoom may have changed since the last one.
    m_zoomItem->setText(QStringLiteral("Zoom (%1)").arg(ZoomMenuButton::label(m_state.zoom())));
    m_moreMenu->popup(m_more->mapToGlobal(QPoint(0, m_more->height() + 2)));
}

void ToolbarView::arrange(const std::optional<Layout>& layout) {
    const bool compact = !layout;
    if (compact != m_compact) {
        m_compact = compact;
        m_copy->setLabelShown(!compact);
        for (QWidget* w : {static_cast<QWidget*>(m_zoom), static_cast<QWidget*>(m_recognize),
                           static_cast<QWidget*>(m_history)})
            w->setVisible(!compact);
        m_more->setVisible(compact);
        // The menu belongs to the More button, which has just been hidden.
        if (!compact)
            m_moreMenu->hide();
    }
    // Stands outside the test above because the size label also comes and goes between
    // arrangements that are not compact.
    m_sizeLabel->setVisible(layout && layout->showSize);
    m_pixelColor->show();
    if (layout)
        m_recognize->setLabelsBoth(layout->labelsBoth);
}

ToolbarView::Plan ToolbarView::plan(int width) const {
    Plan plan;
    const int available = width - trailingInset;
    int row = 0;
    int end = 0; // the right edge of what the row holds; 0 while it is empty
    // row is captured by reference, so a widget lands on the row that is current at the time of
    // the call.
    const auto put = [&](QWidget* w, int x, QSize size) { plan.spots.push_back({w, x, row, size}); };

    for (QWidget* group : m_groups) {
        int x = end ? end + spacing : leadingInset;
        // Only a row that already holds something can wrap, so a group wider than the bar leaves
        // no empty row before it. With end at 200 and 300 available, a group of 112 wraps, as 312
        // is too far even without the gap.
        if (end && x + group->width() > available) {
            ++row;
            x = leadingInset;
        }
        put(group, x, group->size());
        end = x + group->width();
    }
    // The divider and the tool's controls after the tools; where they do not
    // fit there the controls start the next row, and no divider leads them.
    QWidget* context = contextWidget();
    const int dividerAt = end + spacing + dividerMargin;
    const int dividerEnd = dividerAt + m_divider->width() + dividerMargin;
    const int contextWidth = context ? context->sizeHint().width() : 0;
    const int leftEnd = context ? dividerEnd + spacing + contextWidth : dividerEnd;
    plan.dividerShown = leftEnd <= available;
    // Remembered because the right end may still move to a row below, which decides whether the
    // divider stays.
    const int dividerRow = row;
    if (plan.dividerShown) {
        put(m_divider, dividerAt, m_divider->size());
        if (context)
            put(context, dividerEnd + spacing, context->sizeHint());
        end = leftEnd;
    } else if (context) {
        ++row;
        put(context, leadingInset, context->sizeHint());
        end = leadingInset + contextWidth;
    }

    // The right end: the first arrangement that fits after the left part,
    // else compact; where not even that fits, on a row of its own.
    const auto& all = layouts();
    const auto fits = [&](const std::optional<Layout>& layout) {
        // An end of 0 means an empty row, where the right part needs the leading inset and not the
        // three spacings that part it from the tools.
        return (end ? end + 3 * spacing : leadingInset) + tailWidth(layout) <= available;
    };
    // The index stays at the last entry when the compact arrangement is used.
    plan.layoutIndex = int(all.size()) - 1;
    bool found = false;
    // The first pass tries the row where the left part ended, the second a fresh row. Each pass
    // tries the compact form after the others, so a compact end on the present row wins over a
    // full one on a new row.
    for (int attempt = 0; attempt < 2 && !found; ++attempt) {
        for (size_t i = 0; i < all.size() && !found; ++i) {
            if (fits(all[i])) {
                plan.layout = all[i];
                plan.layoutIndex = int(i);
                found = true;
            }
        }
        // A compact fit leaves plan.layout empty, and so does a second pass in which nothing fits;
        // both are laid out as compact.
        found = found || fits(std::nullopt);
        if (!found && attempt == 0) {
            ++row;
            end = 0;
        }
    }
    // A divider with nothing after it on its row would divide nothing.
    plan.dividerShown = plan.dividerShown && (context || row == dividerRow);
    // The divider's spot was recorded before the row of the right end was known, so it is taken
    // out again.
    if (!plan.dividerShown)
        std::erase_if(plan.spots, [this](const Spot& spot) { return spot.widget == m_divider; });

    // From the right: Copy, the output buttons, then the readout and
    // recognition cluster.
    const bool compact = !plan.layout;
    int right = available;
    // Works leftwards: with right at 500, a widget 80 wide with a gap of 10 goes to x 420 and
    // leaves right at 410. The whole right end lands on the last row.
    const auto push = [&](QWidget* w, QSize size, int gap) {
        right -= size.width();
        put(w, right, size);
        right -= gap;
    };
    // The size is worked out for the label state to come, since arrange has not yet switched the
    // button.
    push(m_copy, QSize(m_copy->widthFor(!compact), m_copy->sizeHint().height()), spacing);
    for (QWidget* w :
         {static_cast<QWidget*>(m_save), static_cast<QWidget*>(m_pin), static_cast<QWidget*>(m_drag),
          compact ? static_cast<QWidget*>(m_more) : static_cast<QWidget*>(m_history)})
        push(w, w->size(), outputSpacing);
    // The loop also took a gap after its last button; it is given back before the wider gap to the
    // next part is taken.
    right += outputSpacing;
    if (compact) {
        right -= clusterSpacing;
    } else {
        right -= spacing;
        push(m_recognize,
             QSize(m_recognize->widthFor(plan.layout->labelsBoth), m_recognize->sizeHint().height()),
             clusterSpacing);
        push(m_zoom, m_zoom->sizeHint(), clusterSpacing);
        if (plan.layout->showSize)
            push(m_sizeLabel, m_sizeLabel->sizeHint(), clusterSpacing);
    }
    push(m_pixelColor, m_pixelColor->sizeHint(), 0);

    plan.rows = row + 1;
    return plan;
}

int ToolbarView::rowSpan(int rows) {
    // A single row is as high as the bar, while several rows use rowHeight each. heightForWidth
    // and relayout both ask here, so the rows fill the height that was promised.
    return rows == 1 ? barHeight : rowHeight;
}

int ToolbarView::heightForWidth(int width) const {
    const int rows = plan(width).rows;
    return rows * rowSpan(rows);
}

void ToolbarView::relayout() {
    const Plan planned = plan(width());
    const int minimum = narrowestWidth();
    // The surrounding layout is told only when its answer would change. The new values are stored
    // before the call, so a resize that follows from it comes back here, finds nothing new and the
    // round ends.
    if (minimum != m_minimumWidth || planned.rows != m_rows) {
        m_minimumWidth = minimum;
        m_rows = planned.rows;
        updateGeometry();
    }
    m_layoutIndex = planned.layoutIndex;
    // Labels and visibility change before the geometry is set, so the widgets are already in the
    // state the plan measured.
    arrange(planned.layout);
    m_divider->setVisible(planned.dividerShown);
    if (QWidget* context = contextWidget())
        context->raise();
    // Each widget is centred in its row: with a span of 44, a widget 26 high on row 1 goes to y =
    // 44 + 9 = 53.
    const int span = rowSpan(planned.rows);
    for (const Spot& spot : planned.spots)
        spot.widget->setGeometry(spot.x, spot.row * span + (span - spot.size.height()) / 2, spot.size.width(),
                                 spot.size.height());
}

void ToolbarView::resizeEvent(QResizeEvent*) {
    relayout();
}

void ToolbarView::showEvent(QShowEvent* event) {
    // Tooltips also while the editor window is not the active one.
    window()->setAttribute(Qt::WA_AlwaysShowToolTips);
    QWidget::showEvent(event);
}

void ToolbarView::changeEvent(QEvent* event) {
    // m_copy is still null early in the constructor, when there may be no size label to recolour.
    // A new font changes the widths, so refresh has to measure and place everything again.
    if (m_copy && (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)) {
        updateSizeLabelColour();
        refresh();
    }
    QWidget::changeEvent(event);
}
