#include "Selector/SelectorLayers.h"

#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr QRgb base = 0xff808080;    // mid grey: the veil and both guide colours show on it
const QRectF bounds(0, 0, 200, 120); // logical

struct State {
    std::optional<QPointF> cursor;
    std::optional<QRectF> selection, highlight;
    std::optional<QString> label;
};

// The layers drawn into an image of the display's device pixels.
QImage render(double scale, const State& state, std::optional<RGBAColor> guide = std::nullopt,
              SelectorLayers* keep = nullptr) {
    QImage snapshot((bounds.size() * scale).toSize(), QImage::Format_RGB32);
    snapshot.fill(base);
    SelectorLayers local(scale, guide);
    SelectorLayers& layers = keep ? *keep : local;
    layers.install(snapshot, bounds);
    layers.update(bounds, state.cursor, state.selection, state.highlight, state.label);
    QImage out(snapshot.size(), QImage::Format_RGB32);
    out.setDevicePixelRatio(scale);
    QPainter p(&out);
    layers.paint(p, bounds.toAlignedRect());
    return out;
}

int grayAt(const QImage& img, int x, int y) {
    return qGreen(img.pixel(x, y));
}

bool isBase(const QImage& img, int x, int y) {
    return (img.pixel(x, y) & 0xffffff) == (base & 0xffffff);
}

} // namespace

TEST(SelectorLayers, VeilLeavesTheHoleClear) {
    const int veiled = int(0x80 * (1 - SelectorLayers::veilAlpha) + 0.5);
    // Nothing selected or hovered: the screen shows undimmed.
    const QImage plain = render(1, {});
    for (QPoint p : {QPoint(0, 0), QPoint(100, 60), QPoint(199, 119)})
        EXPECT_TRUE(isBase(plain, p.x(), p.y()));

    const QImage selected = render(1, {std::nullopt, QRectF(50, 30, 60, 40), std::nullopt, std::nullopt});
    EXPECT_NEAR(grayAt(selected, 5, 5), veiled, 1);
    EXPECT_NEAR(grayAt(selected, 190, 110), veiled, 1);
    EXPECT_TRUE(isBase(selected, 80, 50));
    EXPECT_TRUE(isBase(selected, 50, 30));  // the hole's first pixel
    EXPECT_TRUE(isBase(selected, 109, 69)); // and its last
    // A white line hugs the selection and a dark one lies outside it.
    EXPECT_EQ(grayAt(selected, 49, 50), 255);
    EXPECT_LT(grayAt(selected, 48, 50), veiled);

    // A hovered window: the rest is veiled and the window has a 2-pixel accent
    // outline inside its frame.
    const QImage hovered = render(1, {std::nullopt, std::nullopt, QRectF(20, 20, 80, 60), std::nullopt});
    EXPECT_NEAR(grayAt(hovered, 10, 10), veiled, 1);
    EXPECT_FALSE(isBase(hovered, 20, 50));
    EXPECT_FALSE(isBase(hovered, 21, 50));
    EXPECT_EQ(hovered.pixel(20, 50), hovered.pixel(21, 50));
    EXPECT_NE(hovered.pixel(22, 50), hovered.pixel(20, 50));
}

TEST(SelectorLayers, GuidesSitOnDevicePixels) {
    struct Case {
        double scale;
        QPointF cursor;
        int row, column;         // device pixels the guides cover
        int rowBefore, rowAfter; // untouched neighbours
    };
    const Case cases[] = {
        {1, QPointF(40, 30), 30, 40, 29, 31}, // half a pixel off: exactly row 30
        {2, QPointF(40, 30), 59, 79, 57, 61}, // on the point: device rows 59 and 60
    };
    for (const Case& c : cases) {
        const QImage img = render(c.scale, {c.cursor, std::nullopt, std::nullopt, std::nullopt});
        int changed = 0;
        for (int x = 0; x < img.width(); ++x)
            changed += !isBase(img, x, c.row);
        EXPECT_EQ(changed, img.width()) << "scale " << c.scale;
        if (c.scale == 2) {
            for (int x = 0; x < img.width(); ++x)
                ASSERT_FALSE(isBase(img, x, c.row + 1)) << x;
        }
        EXPECT_TRUE(isBase(img, 5, c.rowBefore)) << "scale " << c.scale;
        EXPECT_TRUE(isBase(img, 5, c.rowAfter)) << "scale " << c.scale;
        EXPECT_FALSE(isBase(img, c.column, 5)) << "scale " << c.scale;
        EXPECT_TRUE(isBase(img, c.column - (c.scale == 2 ? 2 : 1), 5)) << "scale " << c.scale;
    }

    // Automatic guides: white with black dashes 4 on, 4 off; a custom colour: one solid line.
    const QImage automatic = render(1, {QPointF(0, 30), std::nullopt, std::nullopt, std::nullopt});
    std::vector<int> dashes;
    for (int x = 20; x < 36; ++x)
        dashes.push_back(grayAt(automatic, x, 30) > 0x80 ? 1 : 0);
    EXPECT_EQ(dashes, std::vector<int>({1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
    const QImage custom =
        render(1, {QPointF(0, 30), std::nullopt, std::nullopt, std::nullopt}, RGBAColor{1, 0, 0, 1});
    for (int x = 20; x < 36; ++x)
        ASSERT_EQ(custom.pixel(x, 30) & 0xffffff, 0xff0000u) << x;
}

TEST(SelectorLayers, LabelStaysOnTheDisplay) {
    SelectorLayers layers(1, std::nullopt);
    QImage snapshot(bounds.size().toSize(), QImage::Format_RGB32);
    snapshot.fill(base);
    layers.install(snapshot, bounds);
    const QString text = QStringLiteral("60 \u00D7 20");
    layers.update(bounds, std::nullopt, QRectF(0, 0, 1, 1), std::nullopt, text);
    const QSizeF box = layers.labelFrame()->size();

    struct Case {
        const char* name;
        QRectF selection;
        QPointF origin;
    };
    const Case cases[] = {
        {"below, right-aligned", QRectF(100, 10, 60, 20), QPointF(160 - box.width(), 38)},
        {"touching the bottom: inside, above its edge", QRectF(100, 60, 60, 60),
         QPointF(160 - box.width(), 120 - box.height() - 8)},
        {"near the right edge: pulled 8 inside", QRectF(150, 10, 50, 20), QPointF(200 - box.width() - 8, 38)},
        {"narrow at the left: kept 8 inside", QRectF(0, 0, 4, 10), QPointF(8, 18)},
    };
    for (const Case& c : cases) {
        layers.update(bounds, std::nullopt, c.selection, std::nullopt, text);
        ASSERT_TRUE(layers.labelFrame()) << c.name;
        EXPECT_EQ(layers.labelFrame()->topLeft(), c.origin) << c.name;
        EXPECT_EQ(layers.labelFrame()->size(), box) << c.name;
    }
    // The box is the text plus padding, and the label goes with the selection.
    EXPECT_EQ(box.height() - std::ceil(QFontMetricsF(layers.labelFont()).height()), 8);
    layers.update(bounds, std::nullopt, std::nullopt, std::nullopt, text);
    EXPECT_FALSE(layers.labelFrame());
}

// The size label's digits are tabular: while a drag changes the numbers its
// box keeps its size, in a font whose own digits differ, and the text still
// shows within its padding.
TEST(SelectorLayers, LabelKeepsItsSizeAsTheNumbersChange) {
    const std::optional<QFont> proportional = fontWithProportionalDigits(12);
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    ScopedAppFont font(*proportional);
    for (double scale : {1.0, 2.0}) {
        std::optional<QSizeF> first;
        for (const QString& text : {QStringLiteral("1111 \u00D7 1111"), QStringLiteral("8888 \u00D7 8888")}) {
            SCOPED_TRACE(text.toStdString() + " at " + std::to_string(scale));
            SelectorLayers layers(scale, std::nullopt);
            const QImage out = render(scale, {std::nullopt, QRectF(20, 10, 100, 40), std::nullopt, text},
                                      std::nullopt, &layers);
            const QRectF box = *layers.labelFrame();
            if (!first)
                first = box.size();
            EXPECT_EQ(box.size(), *first);
            // The white text inside the box.
            int left = out.width(), right = -1, top = out.height(), bottom = -1;
            const QRect device((box.topLeft() * scale).toPoint(), (box.size() * scale).toSize());
            for (int y = device.top(); y <= device.bottom(); ++y)
                for (int x = device.left(); x <= device.right(); ++x)
                    if (grayAt(out, x, y) > 200) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            ASSERT_GE(right, left);
            const QSizeF padding = SelectorLayers::labelPadding * scale;
            EXPECT_GE(left, device.left() + padding.width() - 1);
            EXPECT_LE(right, device.right() - padding.width() + 1);
            EXPECT_GE(top, device.top() + padding.height());
            EXPECT_LE(bottom, device.bottom() - padding.height());
        }
    }
}

TEST(SelectorLayers, UpdatesRepaintOnlyWhatChanged) {
    SelectorLayers layers(1, std::nullopt);
    QImage snapshot(QSize(1000, 800), QImage::Format_RGB32);
    const QRectF big(0, 0, 1000, 800);
    layers.install(snapshot, big);
    const QRectF sel(100, 100, 600, 500);
    EXPECT_EQ(layers.update(big, std::nullopt, sel, std::nullopt, QStringLiteral("a")).boundingRect(),
              big.toRect()); // the veil appears everywhere
    EXPECT_TRUE(layers.update(big, std::nullopt, sel, std::nullopt, QStringLiteral("a")).isEmpty());

    // Growing the selection repaints its moving edges and the label, not its inside.
    const QRegion grown =
        layers.update(big, std::nullopt, sel.adjusted(0, 0, 5, 5), std::nullopt, QStringLiteral("b"));
    EXPECT_TRUE(grown.contains(QPoint(703, 300)));
    EXPECT_TRUE(grown.contains(QPoint(300, 603)));
    EXPECT_FALSE(grown.contains(QPoint(400, 350)));
    EXPECT_FALSE(grown.contains(QPoint(50, 50)));

    // A moving pointer repaints two thin strips.
    layers.update(big, QPointF(10, 10), sel, std::nullopt, QStringLiteral("b"));
    const QRegion moved = layers.update(big, QPointF(500, 400), sel, std::nullopt, QStringLiteral("b"));
    EXPECT_TRUE(moved.contains(QPoint(900, 400)));
    EXPECT_TRUE(moved.contains(QPoint(10, 700)));
    EXPECT_FALSE(moved.contains(QPoint(300, 300)));
    EXPECT_LT(moved.rectCount(), 12);
}

TEST(SelectorLayers, PartialRepaintMatchesAFullOne) {
    // Painting only the returned region over the previous picture gives what a
    // full paint of the new state gives.
    SelectorLayers layers(2, std::nullopt);
    const State first{QPointF(30, 40), QRectF(20, 20, 100.5, 60), std::nullopt,
                      QStringLiteral("201 \u00D7 120")};
    QImage screen = render(2, first, std::nullopt, &layers);
    const State second{QPointF(70.5, 45), QRectF(24, 20, 130, 70.5), std::nullopt,
                       QStringLiteral("260 \u00D7 141")};
    const QRegion dirty =
        layers.update(bounds, second.cursor, second.selection, second.highlight, second.label);
    {
        QPainter p(&screen);
        p.setClipRegion(dirty);
        for (const QRect& r : dirty)
            layers.paint(p, r);
    }
    const QImage full = render(2, second);
    // Blending in pieces may round one step apart.
    int differing = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            const QRgb a = screen.pixel(x, y), b = full.pixel(x, y);
            const bool close = std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
                               std::abs(qBlue(a) - qBlue(b)) <= 2;
            if (!close && differing++ < 10)
                ADD_FAILURE() << "differs at " << x << "," << y;
        }
    }
    EXPECT_EQ(differing, 0);
}
