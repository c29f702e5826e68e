#include "Support/Drawing.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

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
