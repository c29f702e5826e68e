/*
 * Checks how TextLayout measures, splits and draws text. The layouts are built with
 * TextLayout::attributed, measured against Qt's own font metrics or against other layouts, and
 * finally painted into an image whose rows are searched for ink. The suite installs a fixed font
 * first, because the sizes and the family name depend on it.
 */
#include "Editor/Model/TextLayout.h"

#include "RendererTestSupport.h"
#include "support/QtPrinting.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {
class TextLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useDejaVuSans(); }
    static QSizeF size(const QString& text, double fontSize = 20) {
        return TextLayout::attributed(text, fontSize, Qt::black).size();
    }
};
} // namespace

// The size is rounded to whole pixels and held between 1 and 4096. NaN needs its own care, since
// it compares false with both limits, and 1e300 has to be limited before it becomes an int, which
// could not hold it.
TEST_F(TextLayoutTest, FontIsSemiboldAtAPixelSizeOfAtLeastOne) {
    const QFont f = TextLayout::attributed("x", 24.4, Qt::red).font();
    EXPECT_EQ(f.pixelSize(), 24);
    EXPECT_EQ(f.weight(), QFont::DemiBold);
    EXPECT_EQ(f.family(), "DejaVu Sans");
    EXPECT_EQ(TextLayout::font(0).pixelSize(), 1);
    EXPECT_EQ(TextLayout::font(-5).pixelSize(), 1);
    EXPECT_EQ(TextLayout::font(std::numeric_limits<double>::quiet_NaN()).pixelSize(), 1);
    EXPECT_EQ(TextLayout::font(1e300).pixelSize(), 4096);
}

TEST_F(TextLayoutTest, OneLinePerParagraph) {
    const QFontMetricsF metrics(TextLayout::font(20));
    const QSizeF one = size("abc");
    const double line = one.height();
    EXPECT_NEAR(line, metrics.height() + metrics.leading(), 1.0);
    EXPECT_NEAR(one.width(), metrics.horizontalAdvance("abc"), 0.5);

    struct Case {
        const char* name;
        QString text;
        int lines;
        QString widest;
    };
    // A carriage return with its newline counts as one break, and the Unicode separators break
    // like newlines. The height must be the line count times the height of a single line, so
    // "abc\n\n\nabc" measures four lines. The width is that of the widest line laid out alone.
    const Case cases[] = {
        {"newline", "abc\nabcdef", 2, "abcdef"},
        {"carriage return and newline", "abcdef\r\nabc", 2, "abcdef"},
        {"line and paragraph separators", QString("a") + QChar(0x2028) + "abcdef" + QChar(0x2029) + "b", 3,
         "abcdef"},
        {"empty lines count", "abc\n\n\nabc", 4, "abc"},
        {"trailing newline opens a line", "abcdef\n", 2, "abcdef"},
        {"long lines never wrap", QString(400, 'w'), 1, QString(400, 'w')},
    };
    for (const Case& c : cases) {
        const TextLayout t = TextLayout::attributed(c.text, 20, Qt::black);
        EXPECT_NEAR(t.size().height(), c.lines * line, 0.01) << c.name;
        EXPECT_EQ(t.lineTops().size(), size_t(c.lines)) << c.name;
        EXPECT_NEAR(t.size().width(), size(c.widest).width(), 0.01) << c.name;
    }
}

TEST_F(TextLayoutTest, TrailingSpacesAreMeasured) {
    EXPECT_GT(size("abc  ").width(), size("abc").width() + 5);
    EXPECT_GT(size(" ").width(), 0);
    // Empty text still has the height of one line.
    EXPECT_NEAR(size("").height(), size(" ").height(), 0.01);
}

TEST_F(TextLayoutTest, DrawsEveryLineInItsColour) {
    const TextLayout t = TextLayout::attributed("HH\nHH", 20, QColor(0, 0, 255));
    // Leaves a margin of 10 on each side of the text, so ink drawn above its origin lands in rows
    // 0 to 9 and is caught.
    QImage image(t.size().toSize() + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    t.draw(painter, QPointF(10, 10));
    painter.end();

    // Counts the rows from top up to, but not including, bottom that hold at least one strongly
    // blue pixel. White fails on its red of 255, and so do faint letter edges.
    const auto inkRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                if (qBlue(p) > 200 && qRed(p) < 60) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    // Line tops are relative to the layout, so the drawing offset of 10 is added to find where the
    // second line starts in the image.
    const int mid = 10 + int(t.lineTops().at(1));
    EXPECT_EQ(inkRows(0, 10), 0);
    EXPECT_GT(inkRows(10, mid), 5);
    EXPECT_GT(inkRows(mid, image.height()), 5);
}
