#include "Support/TabularLabel.h"

#include "Support/Drawing.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <cmath>

QSize TabularLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    return {int(std::ceil(Drawing::tabularWidth(font(), text()))) + m.left() + m.right(),
            QLabel::sizeHint().height()};
}

void TabularLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetricsF metrics(font());
    const QRectF box = contentsRect();
    const qreal width = Drawing::tabularWidth(font(), text());
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    qreal x = box.left();
    if (horizontal & Qt::AlignRight)
        x = box.right() + 1 - width;
    else if (horizontal & Qt::AlignHCenter)
        x = box.left() + (box.width() - width) / 2;
    const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
    Drawing::drawTabular(painter, QPointF(x, baseline), font(), text());
}
