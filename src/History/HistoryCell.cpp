/*
 * Shows one history entry as a hand-painted tile with a preview, a badge counting the annotations,
 * a title and a detail line, and handles hover, clicks, tooltips and a context menu. The
 * constructor formats the texts, and setPreview() can supply or replace the image later. Clicks
 * and menu items reach the owner through the callbacks, called with the entry's id; an empty
 * callback does nothing. cellHeight() and paintEvent() add up the same heights and gaps and must
 * change together.
 */
#include "History/HistoryCell.h"

#include "Support/Drawing.h"
#include "Support/RelativeDate.h"
#include "Support/Symbols.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int partsGap = 7;
constexpr int titlePixels = 12;
constexpr int detailPixels = 11;

// A menu whose items marked "destructive" read in red, as a warning.
class ContextMenu final : public QMenu {
protected:
    // The base call must come first, since it fills in the palette that is then overridden. The
    // Disabled group is left alone, so a disabled item keeps its usual colour.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override {
        QMenu::initStyleOption(option, action);
        if (!action->property("destructive").toBool())
            return;
        const bool dark = option->palette.color(QPalette::Window).lightnessF() < 0.5;
        const QColor red = dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
                option->palette.setColor(group, role, red);
        }
    }
};

} // namespace

HistoryCell::HistoryCell(const HistoryEntry& entry, std::optional<QSizeF> pixelSize, Callbacks callbacks,
                         QWidget* parent)
    : QWidget(parent), m_entry(entry), m_pixelSize(pixelSize), m_callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("HistoryCell"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // One reading of the clock serves both texts, so they cannot disagree when midnight passes
    // between them. The entry's date goes to local time because detail() compares calendar days.
    const QDateTime now = QDateTime::currentDateTime();
    m_title = RelativeDate::format(entry.date.toLocalTime(), now);
    m_detail = detail(entry.date.toLocalTime(), now, pixelSize);
    // Drawn by hand: what a screen reader says is what the cell shows.
    setAccessibleName(m_title);
    setAccessibleDescription(m_detail);
    setToolTip(QStringLiteral("Open in the editor"));
}

int HistoryCell::cellHeight() {
    const QFontMetrics title(Drawing::font(titlePixels, QFont::Medium));
    const QFontMetrics detail(Drawing::font(detailPixels, QFont::Normal));
    return previewHeight + partsGap + title.height() + 1 + detail.height();
}

QString HistoryCell::detail(const QDateTime& date, const QDateTime& now, std::optional<QSizeF> pixelSize) {
    const QLocale locale;
    QString text;
    // Hours and minutes: some locales' short form carries seconds too.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    const QString time = locale.toString(date.time(), timeFormat);
    if (date.date() == now.date()) {
        text = time;
    } else {
        // Day and short month in the locale's order, then the time.
        const QString pattern = locale.dateFormat(QLocale::ShortFormat);
        // Only the order of the first M and d matters: "M/d/yy" has them at 0 and 2 and gives "MMM
        // d", while "dd/MM/yyyy" gives "d MMM". The year is not shown.
        const bool monthFirst = pattern.indexOf(u'M') < pattern.indexOf(u'd');
        text = locale.toString(date.date(), monthFirst ? QStringLiteral("MMM d") : QStringLiteral("d MMM")) +
               QStringLiteral(", ") + time;
    }
    if (pixelSize) {
        text += QStringLiteral(" \u00B7 ") + QString::number(qint64(std::lround(pixelSize->width()))) +
                QStringLiteral(" \u00D7 ") + QString::number(qint64(std::lround(pixelSize->height())));
    }
    return text;
}

void HistoryCell::setPreview(const std::optional<QImage>& preview) {
    // No preview is stored as a null image, which paintEvent() skips, leaving just the frame.
    m_preview = preview.value_or(QImage());
    update();
}

QRectF HistoryCell::previewRect() const {
    // Inset by half a pixel so that a pen 1 wide covers whole pixels instead of blurring across
    // two.
    return QRectF(0.5, 0.5, width() - 1.0, previewHeight - 1.0);
}

QRectF HistoryCell::badgeRect() const {
    // The empty rectangle stands for no badge: painting skips it and the tooltip test never hits
    // it.
    if (m_entry.annotations.empty())
        return {};
    const QFont font = Drawing::font(10, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const QString count = QString::number(m_entry.annotations.size());
    const double icon = 10;
    // Left padding, icon, gap, number, right padding: a number 14 wide gives 6 + 10 + 3 + 14 + 6 =
    // 39. The icon and text offsets in paintEvent() repeat these parts.
    const double w = 6 + icon + 3 + metrics.horizontalAdvance(count) + 6;
    const double h = metrics.height() + 4;
    return QRectF(width() - 6 - w, 6, w, h);
}

void HistoryCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QPalette pal = palette();
    const QColor primary = pal.color(QPalette::WindowText);
    const QRectF frame = previewRect();
    constexpr double radius = 10;

    p.setPen(Qt::NoPen);
    p.setBrush(Drawing::faded(primary, 0.05));
    p.drawRoundedRect(frame, radius, radius);

    if (!m_preview.isNull()) {
        const QRectF room = QRectF(0, 0, width(), previewHeight).adjusted(8, 8, -8, -8);
        const QSizeF logical = QSizeF(m_preview.size()) / m_preview.devicePixelRatio();
        // Fits the preview into the tile's picture area less 8 on each side, enlarging small ones
        // too: 400 × 200 in a room of 160 × 100 becomes 160 × 80, centred with 10 above and below.
        QSizeF fitted = logical.scaled(room.size(), Qt::KeepAspectRatio);
        const QRectF target(room.center().x() - fitted.width() / 2, room.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.drawImage(target, m_preview);
    }

    if (m_hovered)
        p.setPen(QPen(pal.color(QPalette::Highlight), 2));
    else
        p.setPen(QPen(Drawing::faded(primary, 0.10), 1));
    p.setBrush(Qt::NoBrush);
    // The hover pen is 2 wide. Moving the outline in from 0.5 to 1 makes it cover 0 to 2;
    // otherwise its outer edge would fall outside the widget.
    const double inset = m_hovered ? 0.5 : 0;
    p.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius, radius);

    const QRectF badge = badgeRect();
    if (!badge.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal.color(QPalette::Window));
        p.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        const QFont font = Drawing::font(10, QFont::DemiBold);
        Symbols::draw(p, QStringLiteral("pencil"), QPointF(badge.x() + 11, badge.center().y()), 10, primary);
        p.setFont(font);
        p.setPen(primary);
        p.drawText(badge.adjusted(6 + 10 + 3, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(m_entry.annotations.size()));
    }

    const QFont titleFont = Drawing::font(titlePixels, QFont::Medium);
    const QFont detailFont = Drawing::font(detailPixels, QFont::Normal);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics detailMetrics(detailFont);
    double y = previewHeight + partsGap;
    p.setFont(titleFont);
    p.setPen(primary);
    p.drawText(QRectF(0, y, width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(m_title, Qt::ElideRight, width()));
    y += titleMetrics.height() + 1;
    p.setPen(pal.color(QPalette::PlaceholderText));
    // Tabular digits: times and sizes line up from tile to tile.
    Drawing::drawTabular(p, QPointF(0, y + detailMetrics.ascent()), detailFont,
                         Drawing::elidedTabular(detailFont, m_detail, width()));
}

void HistoryCell::enterEvent(QEnterEvent*) {
    m_hovered = true;
    update();
}

void HistoryCell::leaveEvent(QEvent*) {
    m_hovered = false;
    update();
}

void HistoryCell::mousePressEvent(QMouseEvent* event) {
    // Pressing another button clears the flag, so a right press during a left one cancels the
    // click.
    m_pressed = event->button() == Qt::LeftButton;
}

void HistoryCell::mouseReleaseEvent(QMouseEvent* event) {
    // The release must also land inside the cell, so dragging off before letting go opens nothing.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && m_callbacks.open)
        m_callbacks.open(m_entry.id);
}

bool HistoryCell::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const bool onBadge = badgeRect().contains(help->pos());
        QToolTip::showText(help->globalPos(),
                           onBadge ? QStringLiteral("Annotations") : QStringLiteral("Open in the editor"), this);
        // Returning true without calling the base keeps QWidget from showing the tooltip set in
        // the constructor over the badge's.
        return true;
    }
    return QWidget::event(event);
}

QMenu* HistoryCell::contextMenu() {
    // No parent is given, so the caller owns the menu and must see to its deletion.
    auto* menu = new ContextMenu;
    const QUuid id = m_entry.id;
    const auto call = [id](const std::function<void(const QUuid&)>& f) {
        // The callback and the id are copied into the lambda, so a menu item works without
        // reaching back into the cell.
        return [f, id] {
            if (f)
                f(id);
        };
    };
    menu->addAction(QStringLiteral("Open in Editor"), menu, call(m_callbacks.open));
    menu->addAction(QStringLiteral("Copy"), menu, call(m_callbacks.copy));
    menu->addAction(QStringLiteral("Pin to Screen"), menu, call(m_callbacks.pin));
    menu->addSeparator();
    menu->addAction(QStringLiteral("Show in File Manager"), menu, call(m_callbacks.reveal));
    menu->addAction(QStringLiteral("Delete"), menu, call(m_callbacks.remove))->setProperty("destructive", true);
    return menu;
}

void HistoryCell::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = contextMenu();
    // popup() returns at once, so the menu has to outlive this function and delete itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
