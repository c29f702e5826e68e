#include "Selector/MagnifierView.h"

#include "support/QtPrinting.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Every pixel its own colour: red from the column, green from the row.
QImage gradient(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, qRgb(x * 8 % 256, y * 8 % 256, 0x40));
    return img;
}

QImage draw(const MagnifierView& view) {
    QImage out(MagnifierView::viewSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    view.render(p);
    return out;
}

// The colour in the middle of cell (i, j) of the loupe.
QRgb cell(const QImage& out, int i, int j) {
    return out.pixel(i * MagnifierView::cellSize + 4, j * MagnifierView::cellSize + 4) | 0xff000000;
}

} // namespace

TEST(MagnifierView, CellsShowThePixelsAroundTheCentre) {
    const QImage image = gradient(QSize(30, 20));
    MagnifierView view(image);
    struct Case {
        QPoint centre;
        const char* name;
    };
    for (const Case& c :
         {Case{{10, 10}, "inside"}, Case{{0, 0}, "top-left corner"}, Case{{29, 19}, "last pixel"}}) {
        view.setCenterPixel(c.centre);
        const QImage out = draw(view);
        for (int j = 1; j < MagnifierView::cells - 1; ++j) {
            for (int i = 1; i < MagnifierView::cells - 1; ++i) {
                const QPoint px = c.centre + QPoint(i - 7, j - 7);
                const QRgb want = image.valid(px) ? image.pixel(px) : qRgb(0, 0, 0);
                ASSERT_EQ(cell(out, i, j), want) << c.name << " cell " << i << "," << j;
            }
        }
    }
}

TEST(MagnifierView, LabelNamesTheCentreColour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    image.setPixel(3, 4, qRgb(255, 0, 0));
    MagnifierView view(image);
    view.setCenterPixel({3, 4});
    ASSERT_TRUE(view.centerColor());
    EXPECT_EQ(MagnifierView::hexText(*view.centerColor()), "#FF0000");
    EXPECT_EQ(MagnifierView::hexText(qRgb(0x0a, 0xbc, 0x01)), "#0ABC01");

    // The swatch left of the text shows the colour; the frame marks the centre cell.
    const QImage out = draw(view);
    const int labelMid = MagnifierView::viewSize.height() - MagnifierView::labelHeight / 2;
    int redRun = 0;
    for (int x = 0; x < out.width() / 2; ++x)
        redRun += (out.pixel(x, labelMid) | 0xff000000) == qRgb(255, 0, 0);
    EXPECT_GE(redRun, 6);
    EXPECT_EQ(out.pixel(7 * 8 - 1, 60) | 0xff000000, qRgb(255, 255, 255));

    // Off the image: no colour and no label.
    view.setCenterPixel({8, 0});
    EXPECT_FALSE(view.centerColor());
    const QImage none = draw(view);
    EXPECT_EQ(qAlpha(none.pixel(60, labelMid)), 0);
}
