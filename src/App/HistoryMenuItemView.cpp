/*
 * Lays out, colours and paints one menu row, and turns a mouse release on it into closing the
 * menus and running a callback. Highlighting has two sources, the pointer's enter and leave events
 * and the menu's active action, and isHighlighted() merges them for both the background and the
 * text colours. The child labels draw the thumbnail and texts over the background and frame that
 * paintEvent() puts down first. A row also works without a menu; setMenuItem() adds the keyboard
 * side.
 */
#include "App/HistoryMenuItemView.h"

#include "Support/TabularLabel.h"

#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {

// In a 300 px row the text starts at 14 + 64 + 10 = 88 and may run to 286, which leaves it 198 px.
constexpr int edge = 14;     // leading and trailing margin
constexpr int gap = 10;      // thumbnail to text
constexpr int titleLift = 1; // the title ends 1 px below the centre line
constexpr int detailDrop = 2; // the detail starts 2 px below it

} // namespace

HistoryMenuItemView::HistoryMenuItemView(const std::optional<QImage>& image, const QString& title,
                                         const QString& detail, std::function<void()> onSelect,
                                         QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_imageView(new QLabel(this)),
      m_title(new QLabel(this)), m_detail(new TabularLabel(this)) {
    resize(rowWidth, rowHeight);
    setMinimumSize(rowWidth, rowHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);

    m_imageView->setFixedSize(thumbnailWidth, thumbnailHeight);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setAutoFillBackground(false);
    if (image)
        setImage(*image);

    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setText(title);
    m_title->setTextFormat(Qt::PlainText);

    QFont detailFont = font();
    detailFont.setPixelSize(11);
    detailFont.setWeight(QFont::Normal);
    m_detail->setFont(detailFont);
    m_detail->setText(detail);
    m_detail->setTextFormat(Qt::PlainText);

    // The labels cover much of the row; this lets a release over them go to the row itself.
    for (QLabel* label : {m_title, m_detail})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes after the fonts and texts, because the label sizes are taken from their size hints.
    layoutLabels();
    updateColors();
}

void HistoryMenuItemView::setMenuItem(QMenu* menu, QAction* item) {
    m_menu = menu;
    m_item = item;
    if (menu)
        connect(menu, &QMenu::hovered, this, [this] {
            // Another item becoming active also lands here, so the row that loses the cursor is
            // recoloured too.
            updateColors();
            update();
        });
}

void HistoryMenuItemView::setImage(const QImage& image) {
    if (image.isNull())
        return;
    // Fitted proportionally, up or down.
    const qreal dpr = devicePixelRatioF();
    // The target is in device pixels and 1 px short of the label on each side: at a ratio of 2 it
    // is 124 x 76, and a 1920 x 1080 image becomes 124 x 70, shown as 62 x 35.
    QImage fitted = image.scaled(QSize(thumbnailWidth - 2, thumbnailHeight - 2) * dpr, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(dpr);
    m_imageView->setPixmap(QPixmap::fromImage(fitted));
}

bool HistoryMenuItemView::isHighlighted() const {
    if (m_menu && m_item && m_menu->activeAction() == m_item)
        return true;
    return m_hovered;
}

void HistoryMenuItemView::layoutLabels() {
    // At a height of 52 the centre is 26: the thumbnail spans 6 to 46, the title's box ends at 27
    // and the detail's begins at 28.
    const int centre = height() / 2;
    m_imageView->move(edge, centre - thumbnailHeight / 2);
    const int left = edge + thumbnailWidth + gap;
    // The trailing edges are upper bounds: long texts are cut 14 px before the edge.
    const int maxWidth = std::max(0, width() - edge - left);
    const QSize title = m_title->sizeHint();
    m_title->setGeometry(left, centre + titleLift - title.height(), std::min(title.width(), maxWidth),
                         title.height());
    const QSize detail = m_detail->sizeHint();
    m_detail->setGeometry(left, centre + detailDrop, std::min(detail.width(), maxWidth), detail.height());
}

void HistoryMenuItemView::resizeEvent(QResizeEvent*) {
    layoutLabels();
}

void HistoryMenuItemView::updateColors() {
    const bool lit = isHighlighted();
    const QPalette base = palette();
    QColor titleColor = lit ? base.color(QPalette::HighlightedText) : base.color(QPalette::WindowText);
    QColor detailColor = base.color(QPalette::HighlightedText);
    if (lit) {
        detailColor.setAlphaF(0.8);
    } else {
        detailColor = base.color(QPalette::WindowText);
        detailColor.setAlphaF(0.55);
    }
    for (auto [label, color] : {std::pair{m_title, titleColor}, std::pair{m_detail, detailColor}}) {
        QPalette p = label->palette();
        // paintEvent() calls this too, and setting a palette schedules a repaint, so setting it
        // unconditionally would repaint without end.
        if (p.color(QPalette::WindowText) != color) {
            p.setColor(QPalette::WindowText, color);
            label->setPalette(p);
        }
    }
}

void HistoryMenuItemView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isHighlighted()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(5, 1, -5, -1), 6, 6);
        p.fillPath(path, palette().color(QPalette::Highlight));
    }
    // The thumbnail's frame: a rounded, bordered placeholder even without an image.
    const QRectF frame = QRectF(m_imageView->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.2);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(frame, 5, 5);
    // Brings the texts in line with the background just painted, should the highlight or palette
    // have changed without another caller running.
    updateColors();
}

void HistoryMenuItemView::enterEvent(QEnterEvent*) {
    m_hovered = true;
    updateColors();
    update();
}

void HistoryMenuItemView::leaveEvent(QEvent*) {
    m_hovered = false;
    updateColors();
    update();
}

void HistoryMenuItemView::mouseReleaseEvent(QMouseEvent*) {
    // The menu goes first, then the capture opens.
    if (m_menu) {
        // Climbs from a submenu to the outermost menu, since closing the submenu alone would leave
        // its parents open.
        QMenu* top = m_menu;
        while (auto* parentMenu = qobject_cast<QMenu*>(top->parentWidget()))
            top = parentMenu;
        top->close();
        m_menu->close();
    }
    if (m_onSelect)
        m_onSelect();
}
