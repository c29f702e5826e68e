#pragma once

#include <QLabel>

// A one-line label whose digits are tabular (see Drawing::drawTabular): a
// number keeps its width as it changes, and columns of numbers line up. Only
// the label's horizontal alignment is honoured; the line is centred
// vertically and clipped when it is too long.
class TabularLabel final : public QLabel {
public:
    using QLabel::QLabel;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
