#include "Support/Drawing.h"

#include "support/QtPrinting.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

// A tabular line cut to a width: kept whole when it fits, else cut at its
// end with an ellipsis and never wider than the room.
TEST(Drawing, ElidedTabularFitsItsWidth) {
    const QFont font = Drawing::font(11, QFont::Normal);
    const QString text = QStringLiteral("Mar 14, 15:00 \u00B7 1920 \u00D7 1080");
    const qreal whole = Drawing::tabularWidth(font, text);
    EXPECT_EQ(Drawing::elidedTabular(font, text, whole), text);
    for (qreal width : {whole - 1, whole / 2, qreal(12)}) {
        const QString cut = Drawing::elidedTabular(font, text, width);
        EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << width;
        EXPECT_TRUE(text.startsWith(cut.chopped(1))) << width;
        EXPECT_LE(Drawing::tabularWidth(font, cut), width) << width;
    }
    EXPECT_EQ(Drawing::elidedTabular(font, text, 0), QString());
}

// Placed in a box, a line in a font whose digits are all as wide anyway lands
// where QPainter::drawText puts it, whatever the alignment.
TEST(Drawing, TabularLineInABoxSitsWhereQtPutsIt) {
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    const QString text = QStringLiteral("1440 \u00D7 900 \u00B7 100%");
    const QRectF box(12, 9, 170, 41);
    // The bounding rectangle of the ink.
    const auto ink = [](const std::function<void(QPainter&)>& draw) {
        QImage image(200, 60, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        draw(painter);
        painter.end();
        QRect bounds;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    bounds |= QRect(x, y, 1, 1);
        return bounds;
    };
    const Qt::Alignment alignments[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignCenter,
                                        Qt::AlignRight | Qt::AlignBottom, Qt::AlignLeft | Qt::AlignVCenter,
                                        Qt::AlignHCenter | Qt::AlignTop};
    for (const Qt::Alignment alignment : alignments) {
        SCOPED_TRACE(int(alignment));
        const QRect ours = ink([&](QPainter& p) { Drawing::drawTabular(p, box, alignment, font, text); });
        const QRect qt = ink([&](QPainter& p) {
            p.setFont(font);
            p.drawText(box, int(alignment), text);
        });
        ASSERT_FALSE(qt.isEmpty());
        EXPECT_NEAR(ours.left(), qt.left(), 1);
        EXPECT_NEAR(ours.right(), qt.right(), 1);
        EXPECT_EQ(ours.top(), qt.top());
        EXPECT_EQ(ours.bottom(), qt.bottom());
    }
}
