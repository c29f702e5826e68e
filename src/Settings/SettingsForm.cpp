/*
 * Builds the grouped layout the settings panes share: a scrolling column of sections, each an
 * optional header over a rounded card of rows, with an optional footnote below. A pane adds
 * sections to the form and rows to each section, then calls finishForm() last, because that call
 * closes the column and handles just the controls that exist by then. Rows go into the card's own
 * layout, and the card's painting walks the same layout to place the separators, so nothing else
 * has to track which rows are shown.
 */
#include "Settings/SettingsForm.h"
#include "Settings/SettingsControls.h"
#include "Support/Drawing.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int cardRadius = 8;
constexpr int rowMinHeight = 34;

// A wrapping label that asks for the height its text needs at the width it
// has, so a wrapped note never leaves blank lines below itself.
class WrappingLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override { return fitted(QLabel::sizeHint()); }
    QSize minimumSizeHint() const override { return fitted(QLabel::minimumSizeHint()); }

protected:
    // The needed height depends on the width, so a new width makes the old hints stale and the
    // layout has to ask again. Comparing with the last height ends the cycle: a pass that changes
    // only the label's height finds the same value here and requests nothing more.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        const int needed = heightForWidth(width());
        if (needed != m_fittedHeight) {
            m_fittedHeight = needed;
            updateGeometry();
        }
    }

private:
    // Keeps the width QLabel asks for and replaces only the height, measured at the width the
    // label has now. Without a width there is nothing to measure, and QLabel's own hint stands.
    QSize fitted(QSize size) const {
        if (width() > 0)
            size.setHeight(heightForWidth(width()));
        return size;
    }
    int m_fittedHeight = -1;
};

} // namespace

QColor secondaryTextColor(const QPalette& palette) {
    return Drawing::withAlpha(palette.color(QPalette::WindowText), 0.6);
}

QColor tertiaryTextColor(const QPalette& palette) {
    return Drawing::withAlpha(palette.color(QPalette::WindowText), 0.42);
}

QLabel* settingsFooter(const QString& text, QWidget* parent) {
    auto* label = new WrappingLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    // Plain text keeps characters such as < in a note from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    label->setPalette(palette);
    return label;
}

SettingsCard::SettingsCard(QWidget* parent) : QFrame(parent), m_rows(new QVBoxLayout(this)) {
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one pixel pen is centred on its path, so the half pixel inset makes the border cover whole
    // pixels. In a card 100 wide the path runs from 0.5 to 99.5 and the stroke fills columns 0 and
    // 99; without the inset its outer half would be clipped.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bounds, cardRadius, cardRadius);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(QPen(Drawing::withAlpha(palette().color(QPalette::WindowText), 0.12), 1));
    painter.drawPath(path);

    // Hairlines between the rows that are shown, inset like the rows' text.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Drawing::withAlpha(palette().color(QPalette::WindowText), 0.09));
    bool first = true;
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        // Layout items that are not widgets return null here. isHidden() is true for a row that
        // was itself hidden, whereas isVisible() would also be false because of a hidden ancestor.
        if (!row || row->isHidden())
            continue;
        // A line sits on the top edge of each shown row except the first, so hiding the top row
        // also removes the line below it. In a card 520 wide it runs from x 12 to 507, which
        // leaves 12 pixels free on both sides.
        if (!first)
            painter.drawLine(12, row->y(), width() - 13, row->y());
        first = false;
    }
}

SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QWidget(parent), m_card(new SettingsCard(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Without a header text no label is created, and header() returns null.
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setTextFormat(Qt::PlainText);
        QFont font = m_header->font();
        font.setBold(true);
        m_header->setFont(font);
        m_header->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(m_header);
    }
    layout->addWidget(m_card);
}

QWidget* SettingsSection::addRow(const QString& label, QWidget* control) {
    auto* row = new QWidget(m_card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 5, 12, 5);
    layout->setSpacing(12);
    auto* text = new QLabel(label, row);
    text->setTextFormat(Qt::PlainText);
    text->setBuddy(control);
    control->setAccessibleName(label);
    layout->addWidget(text);
    // The stretch takes the spare width, which holds the control at the trailing edge.
    layout->addStretch(1);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    // A minimum, not a fixed height: with 5 pixels of margin above and below, content taller than
    // 24 makes the row grow past 34.
    row->setMinimumHeight(rowMinHeight);
    m_card->rows()->addWidget(row);
    return row;
}

// Returns the wrapping row, not the content. To remove the line from the card, hide that row;
// hiding the content alone would leave an empty row and its separator.
QWidget* SettingsSection::addRow(QWidget* content) {
    auto* row = new QWidget(m_card);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 5, 12, 5);
    layout->addWidget(content);
    row->setMinimumHeight(rowMinHeight);
    m_card->rows()->addWidget(row);
    return row;
}

void SettingsSection::setFooter(const QString& text) {
    // The label is created on the first call and lands below the card; later calls only replace
    // its text. An empty text leaves the label in the layout.
    if (!m_footer) {
        m_footer = settingsFooter(text, this);
        m_footer->setContentsMargins(4, 0, 4, 0);
        layout()->addWidget(m_footer);
    }
    m_footer->setText(text);
}

SettingsForm::SettingsForm(int height, QWidget* parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_content(new QWidget), m_height(height) {
    setFixedSize(paneWidth, height);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Rows shrink with a narrow window; where they cannot shrink further, the
    // pane scrolls sideways rather than cutting them off.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    m_sections = new QVBoxLayout(m_content);
    m_sections->setContentsMargins(20, 18, 20, 18);
    m_sections->setSpacing(18);
    // Has to follow the creation of the content's layout, as QScrollArea expects. It also gives
    // the so far parentless content widget its owner.
    m_scroll->setWidget(m_content);
}

SettingsSection* SettingsForm::addSection(const QString& header) {
    auto* section = new SettingsSection(header, m_content);
    m_sections->addWidget(section);
    return section;
}

QLabel* SettingsForm::addIntroduction(const QString& text) {
    QLabel* label = settingsFooter(text, m_content);
    label->setContentsMargins(4, 0, 4, 0);
    m_sections->addWidget(label);
    return label;
}

void SettingsForm::finishForm() {
    // Takes the spare height of a short pane so the sections stay together at the top; a section
    // added afterwards would land below this gap.
    m_sections->addStretch(1);
    // The search is recursive, so it reaches controls nested inside rows.
    for (QWidget* control : m_content->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSlider*>(control) ||
            qobject_cast<QAbstractSpinBox*>(control))
            passWheelToPane(control);
    }
}

// Reports the designed size even after the window has fixed the pane to a smaller one.
QSize SettingsForm::sizeHint() const {
    return {paneWidth, m_height};
}
