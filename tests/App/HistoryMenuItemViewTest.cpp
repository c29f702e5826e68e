/*
 * Checks the history menu's row widget by building it with fixed texts and reading its child
 * labels, instead of comparing screenshots. Layout tests compare label geometry with a 300 by 52
 * pixel row, behaviour tests send it hover events or a real click inside a popup, and the last
 * test measures painted pixels. Geometry and colours are read only after the row is shown or
 * repainted.
 */
#include "App/HistoryMenuItemView.h"

#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

TEST(HistoryMenuItemView, RowGeometry) {
    HistoryMenuItemView row(std::nullopt, "5 Minutes Ago", "10:00  \u00b7  3024 \u00d7 1964", [] {});
    row.show();
    EXPECT_EQ(row.size(), QSize(300, 52));
    const QRect image = row.imageView()->geometry();
    // The thumbnail is centred vertically: the 52 px row has its centre at 26, and half of the 40
    // px height is 20, so the top lies at 6.
    EXPECT_EQ(image, QRect(14, 26 - 20, 64, 40));
    // Text starts 10 px after the thumbnail; the title ends 1 px below the
    // centre line, the detail starts 2 px below it.
    EXPECT_EQ(row.titleLabel()->x(), 14 + 64 + 10);
    EXPECT_EQ(row.detailLabel()->x(), 14 + 64 + 10);
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge itself,
    // here 27.
    EXPECT_EQ(row.titleLabel()->geometry().bottom() + 1, 26 + 1);
    EXPECT_EQ(row.detailLabel()->y(), 26 + 2);
    // No thumbnail: the framed placeholder stays empty.
    EXPECT_TRUE(row.imageView()->pixmap().isNull());
}

TEST(HistoryMenuItemView, LongTextsStopBeforeTheTrailingMargin) {
    const QString long_ = QString("Very long title ").repeated(10);
    HistoryMenuItemView row(std::nullopt, long_, long_, [] {});
    row.show();
    // The limit is 286. Both labels get the 160-character text, so neither line may rely on the
    // other being short.
    EXPECT_LE(row.titleLabel()->geometry().right() + 1, 300 - 14);
    EXPECT_LE(row.detailLabel()->geometry().right() + 1, 300 - 14);
}

TEST(HistoryMenuItemView, ThumbnailIsFittedInsideItsFrame) {
    QImage wide(320, 80, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::blue);
    HistoryMenuItemView row(wide, "Now", "", [] {});
    const QPixmap shown = row.imageView()->pixmap();
    ASSERT_FALSE(shown.isNull());
    const QSizeF logical = shown.deviceIndependentSize();
    EXPECT_LE(logical.width(), 64);
    EXPECT_LE(logical.height(), 40);
    // A 320 by 80 image is 4:1, so fitting it to the 64 px width gives a height of 16. The
    // tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(logical.width() / logical.height(), 4.0, 0.3);
}

TEST(HistoryMenuItemView, HighlightFollowsThePointerAndColoursFollowIt) {
    HistoryMenuItemView row(std::nullopt, "Now", "10:00", [] {});
    row.show();
    const QColor plain = row.titleLabel()->palette().color(QPalette::WindowText);
    EXPECT_FALSE(row.isHighlighted());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.isHighlighted());
    // The text colour is read after a forced paint, because repaint() paints at once where
    // update() would only schedule it.
    row.repaint();
    EXPECT_EQ(row.titleLabel()->palette().color(QPalette::WindowText), row.palette().color(QPalette::HighlightedText));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    row.repaint();
    EXPECT_FALSE(row.isHighlighted());
    EXPECT_EQ(row.titleLabel()->palette().color(QPalette::WindowText), plain);
}

TEST(HistoryMenuItemView, AClickClosesTheMenuThenSelects) {
    QMenu menu;
    bool menuVisibleAtSelect = true;
    int selected = 0;
    auto* action = new QWidgetAction(&menu);
    // Records the menu's visibility at the moment of the callback, which is how the order of
    // closing and selecting is seen.
    auto* row = new HistoryMenuItemView(std::nullopt, "Now", "", [&] {
        ++selected;
        menuVisibleAtSelect = menu.isVisible();
    });
    row->setMenuItem(&menu, action);
    // The action takes ownership of the row and is itself a child of the menu, so destroying the
    // menu frees both.
    action->setDefaultWidget(row);
    menu.addAction(action);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(menuVisibleAtSelect);
}

// The detail line's digits are tabular: rows of captures taken at the same
// minute end their details at the same place.
TEST(HistoryMenuItemView, DetailsLineUpWhateverTheirDigits) {
    const std::optional<QFont> proportional = fontWithProportionalDigits(11);
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    ScopedAppFont font(*proportional);
    QList<int> ends;
    for (const char* size : {"111 \u00d7 111", "881 \u00d7 881"}) {
        HistoryMenuItemView row(std::nullopt, "Now", QString("10:00  \u00b7  ") + QString::fromUtf8(size),
                                [] {});
        row.show();
        const QRect detail = row.detailLabel()->geometry();
        const QImage image = row.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Mirrored: the row's free trailing end is where the background is read.
        const QImage line = image.copy(0, detail.top(), image.width(), detail.height()).mirrored(true, false);
        // After mirroring, the first ink column is the gap between the detail's end and the row's
        // right edge. Equal gaps mean both texts end at the same place.
        ends.append(inkColumns(line).first);
    }
    EXPECT_GT(ends[0], 0);
    EXPECT_NEAR(ends[0], ends[1], 1);
}
