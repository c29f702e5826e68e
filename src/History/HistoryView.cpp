/*
 * Shows the capture history as a scrolling grid under a header with a count, or an empty page when
 * nothing is listed. HistoryView builds the widgets and, at each change of the store's list,
 * refreshes the count, picks the page and has the grid reload. HistoryGrid drops tiles that are
 * out of date, then relayout() works out columns and visible rows, creates the tiles missing there
 * and discards the others. Scrolling and resizing go straight to relayout(). Previews arrive later
 * through the store's thumbnailReady signal and are put on the tile if it still exists.
 */
#include "History/HistoryView.h"

#include "History/HistoryStore.h"
#include "Support/Drawing.h"
#include "Support/Symbols.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The format is fixed to plain text because a QLabel otherwise guesses, and would interpret text
// that looks like markup.
QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// A one-line label whose digits are tabular: the count keeps its width as it
// changes.
class TabularLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // The width is measured the way paintEvent() draws, rounded up so that a fraction of a pixel
    // does not cut the last digit; the height stays QLabel's own.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return {int(std::ceil(Drawing::tabularWidth(font(), text()))) + m.left() + m.right(),
                QLabel::sizeHint().height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QFontMetricsF metrics(font());
        const QRectF box = contentsRect();
        // Centres the line in the box, then goes down by the ascent, as text is placed by its
        // baseline: a box 20 high with a font 16 high and an ascent of 12 gives 2 + 12 = 14 below
        // the top.
        const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        Drawing::drawTabular(painter, QPointF(box.left(), baseline), font(), text());
    }
};

} // namespace

// ---- HistoryGrid

HistoryGrid::HistoryGrid(HistoryStore& history, HistoryCell::Callbacks callbacks, QScrollArea& scrollArea)
    : m_history(history), m_callbacks(std::move(callbacks)), m_scrollArea(scrollArea) {
    setObjectName(QStringLiteral("HistoryGrid"));
    connect(m_scrollArea.verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryGrid::relayout);
    // Previews are drawn off the GUI thread; a tile shows its own once ready.
    connect(&m_history, &HistoryStore::thumbnailReady, this, [this](const QUuid& id, int maxPixels) {
        // Null when the entry has no tile, for instance because it was scrolled out of view while
        // the preview was drawn. Previews of another size are ignored as well.
        HistoryCell* cell = m_cells.value(id);
        if (cell && maxPixels == HistoryCell::previewMaxPixels)
            cell->setPreview(m_history.cachedThumbnail(id, maxPixels));
    });
}

// Fits as many columns of the minimum width as possible, then widens them to share the space, up
// to the maximum. Width 800 leaves 760 inside: 776 / 196 gives 3 columns of (760 - 32) / 3 =
// 242.67, starting at 20. Width 400 leaves 360: one column, capped at 260 and centred at 70.
HistoryGrid::Columns HistoryGrid::columnsFor(int width) {
    const double inner = std::max(0, width - 2 * sidePadding);
    // The extra gap makes up for the last column having none after it. A width too small for even
    // one column still gives one, which then shrinks below the minimum.
    const int count = std::max(1, int(std::floor((inner + columnGap) / (columnWidth + columnGap))));
    const double shared = (inner - columnGap * (count - 1)) / count;
    const double columnW = std::min<double>(maxColumnWidth, std::max(1.0, shared));
    const double total = count * columnW + (count - 1) * columnGap;
    return {count, columnW, (width - total) / 2};
}

// Walks the store's list rather than m_cells, since a hash has no useful order.
QList<HistoryCell*> HistoryGrid::cells() const {
    QList<HistoryCell*> out;
    for (const HistoryEntry& entry : m_history.entries()) {
        if (HistoryCell* cell = m_cells.value(entry.id))
            out.append(cell);
    }
    return out;
}

void HistoryGrid::reload() {
    // Tiles of removed entries go later: one of them may be running the
    // click that removed it.
    QSet<QUuid> listed;
    for (const HistoryEntry& entry : m_history.entries())
        listed.insert(entry.id);
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        const auto current = m_history.entry(it.key());
        // An edited entry's tile is thrown away, not updated: relayout() hands the entry to a tile
        // only when it creates one, so the new tile picks up the present annotations and crop.
        const bool changed = current && (current->annotations != it.value()->entry().annotations ||
                                         !sameCropRect(current->cropRect, it.value()->entry().cropRect));
        if (!listed.contains(it.key()) || changed) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    m_laidOutWidth = -1;
    relayout();
}

void HistoryGrid::resizeEvent(QResizeEvent*) {
    relayout();
}

int HistoryGrid::layoutWidth() const {
    // The scroll bar stands in the right padding, as an overlay bar would:
    // the columns are the same whether the list scrolls or not.
    const int whole = m_scrollArea.contentsRect().width();
    const int bar = whole - m_scrollArea.viewport()->width();
    // Only the part of the bar wider than the padding is taken off. With 800 in all, a bar of 14
    // leaves 800, while one of 24 leaves 796.
    return whole - std::max(0, bar - sidePadding);
}

void HistoryGrid::relayout() {
    const int width = m_scrollArea.viewport()->width();
    const Columns columns = columnsFor(layoutWidth());
    const int cellHeight = HistoryCell::cellHeight();
    const auto& entries = m_history.entries();
    // Rounds up so that a partly filled last row counts: 10 entries in 3 columns give (10 + 2) / 3
    // = 4 rows.
    const int rows = int((entries.size() + size_t(columns.count) - 1) / size_t(columns.count));
    const int height = rows == 0 ? 0 : topPadding + rows * cellHeight + (rows - 1) * rowGap + bottomPadding;
    // A change of height can lead to resizeEvent() and so back into this method; the check stops
    // that once the height is right.
    if (minimumHeight() != height || this->height() != height)
        setFixedHeight(height);

    // Rows in view, plus one on either side so a small scroll shows no gap.
    const int top = m_scrollArea.verticalScrollBar()->value();
    const int bottom = top + m_scrollArea.viewport()->height();
    const int pitch = cellHeight + rowGap;
    // With a pitch of 200, a scroll position of 608 and a viewport 400 high, 600 / 200 - 1 gives
    // row 2 and 1000 / 200 + 1 gives row 6. An empty list makes lastRow -1, so the loop does not
    // run.
    const int firstRow = std::max(0, (top - topPadding) / pitch - 1);
    const int lastRow = std::min(rows - 1, (bottom - topPadding) / pitch + 1);

    QSet<QUuid> wanted;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int col = 0; col < columns.count; ++col) {
            const size_t index = size_t(row) * size_t(columns.count) + size_t(col);
            if (index >= entries.size())
                break;
            const HistoryEntry& entry = entries[index];
            wanted.insert(entry.id);
            HistoryCell* cell = m_cells.value(entry.id);
            if (!cell) {
                cell = new HistoryCell(entry, m_history.pixelSize(entry.id), m_callbacks, this);
                const auto cached = m_history.cachedThumbnail(entry.id, HistoryCell::previewMaxPixels);
                cell->setPreview(cached);
                // The tile may be entered in m_cells after this request, because the store never
                // emits thumbnailReady from within the call.
                if (!cached)
                    m_history.requestThumbnail(entry.id, HistoryCell::previewMaxPixels);
                m_cells.insert(entry.id, cell);
            }
            // Each column is rounded from its exact position, so errors do not add up across the
            // row. At width 800 the columns start at 20, 279 and 537, each 243 wide, and the last
            // ends at 780; a gap may differ by one pixel.
            const QRect frame(int(std::lround(columns.left + col * (columns.width + columnGap))),
                              topPadding + row * pitch, int(std::lround(columns.width)), cellHeight);
            if (cell->geometry() != frame)
                cell->setGeometry(frame);
            cell->show();
        }
    }
    // Keeps the number of tiles bound to the rows in view, however long the history is. A tile
    // scrolled back into view is built anew and takes its preview from the store's cache if it is
    // still there.
    for (auto it = m_cells.begin(); it != m_cells.end();) {
        if (!wanted.contains(it.key())) {
            it.value()->hide();
            it.value()->deleteLater();
            it = m_cells.erase(it);
        } else {
            ++it;
        }
    }
    m_laidOutWidth = width;
}

// ---- HistoryView

HistoryView::HistoryView(HistoryStore& history, Actions actions, std::function<int()> limit,
                         std::function<void(const QString&)> reveal, std::function<void(const QString&)> openFolder,
                         QWidget* parent)
    : QWidget(parent), m_history(history), m_limit(std::move(limit)) {
    setObjectName(QStringLiteral("HistoryView"));
    setMinimumSize(520, 320);
    const QPalette pal = palette();
    const QColor primary = pal.color(QPalette::WindowText);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("HistoryHeader"));
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 16, 20, 10);
    auto* title = plainLabel(QStringLiteral("History"), Drawing::font(20, QFont::DemiBold), header);
    m_count = new TabularLabel(header);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(Drawing::font(12, QFont::Normal));
    m_count->setObjectName(QStringLiteral("HistoryCount"));
    // TabularLabel paints with its palette's foreground colour, so the dimmer shade is set there;
    // the note on the empty page uses the same palette.
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, pal.color(QPalette::PlaceholderText));
    m_count->setPalette(secondary);
    auto* folder = new QPushButton(QStringLiteral("Show in File Manager"), header);
    folder->setObjectName(QStringLiteral("ShowFolder"));
    folder->setIcon(QIcon(Symbols::pixmap(QStringLiteral("folder"), 14, primary, devicePixelRatioF())));
    QFont small = folder->font();
    small.setPixelSize(12);
    folder->setFont(small);
    connect(folder, &QPushButton::clicked, this, [openFolder] {
        if (openFolder)
            openFolder(HistoryStore::defaultDirectory());
    });
    row->addWidget(title, 0, Qt::AlignBaseline);
    row->addWidget(m_count, 0, Qt::AlignBaseline);
    row->addStretch(1);
    row->addWidget(folder, 0, Qt::AlignVCenter);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::WindowText, Drawing::faded(primary, 0.12));
    line->setPalette(linePalette);

    m_stack = new QStackedWidget(this);
    m_scroll = new QScrollArea(m_stack);
    m_scroll->setObjectName(QStringLiteral("HistoryScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The grid follows the viewport's width, which triggers its resizeEvent(), while the fixed
    // height set in relayout() decides how far the area scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    HistoryCell::Callbacks callbacks;
    callbacks.open = actions.open;
    callbacks.copy = actions.copy;
    callbacks.pin = actions.pin;
    callbacks.reveal = [this, reveal](const QUuid& id) {
        if (reveal)
            reveal(m_history.entryFolder(id) + QStringLiteral("/image.png"));
    };
    // The removal comes back through entriesChanged and refresh() to the grid's reload(), possibly
    // while the clicked tile is still handling its click.
    callbacks.remove = [this](const QUuid& id) { m_history.remove(id); };
    m_grid = new HistoryGrid(history, callbacks, *m_scroll);
    // The scroll area takes ownership of the grid, which was created without a parent.
    m_scroll->setWidget(m_grid);

    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("HistoryEmpty"));
    auto* column = new QVBoxLayout(m_empty);
    column->setSpacing(10);
    column->addStretch(1);
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(Symbols::pixmap(QStringLiteral("clock.arrow.circlepath"), 34, Drawing::faded(primary, 0.3),
                                         devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    auto* heading = plainLabel(QStringLiteral("No Captures Yet"), Drawing::font(15, QFont::DemiBold), m_empty);
    heading->setAlignment(Qt::AlignCenter);
    auto* note =
        plainLabel(QStringLiteral("Your last captures appear here, with their annotations."), Drawing::font(12, QFont::Normal), m_empty);
    note->setAlignment(Qt::AlignCenter);
    note->setPalette(secondary);
    column->addWidget(icon);
    column->addWidget(heading);
    column->addWidget(note);
    column->addStretch(1);

    m_stack->addWidget(m_scroll);
    m_stack->addWidget(m_empty);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(line);
    layout->addWidget(m_stack, 1);

    // The grid does not listen for list changes itself; it relies on refresh() to reload it. The
    // direct call after this fills the view with what the store already holds.
    connect(&m_history, &HistoryStore::entriesChanged, this, &HistoryView::refresh);
    refresh();
}

QString HistoryView::countText() const {
    return m_count->text();
}

bool HistoryView::showsEmptyState() const {
    return m_stack->currentWidget() == m_empty;
}

void HistoryView::showEvent(QShowEvent*) {
    refresh();
}

void HistoryView::refresh() {
    // Asked anew each time, so the header follows a changed limit; without a function the limit
    // reads 0.
    const int limit = m_limit ? m_limit() : 0;
    m_count->setText(QStringLiteral("%1 of %2").arg(m_history.entries().size()).arg(limit));
    // The cast gives both branches of the conditional the same pointer type.
    m_stack->setCurrentWidget(m_history.entries().empty() ? m_empty : static_cast<QWidget*>(m_scroll));
    m_grid->reload();
}
