/*
 * Measures and paints a label's text through the Drawing helpers, so that the size hint and the
 * painted line use the same digit widths.
 */
#include "Support/TabularLabel.h"

#include "Support/Drawing.h"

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
    // Resolves leading and trailing alignment for right-to-left layouts, then drops the vertical
    // part.
    const Qt::Alignment horizontal = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    Drawing::drawTabular(painter, QRectF(contentsRect()), horizontal | Qt::AlignVCenter, font(), text());
}
