/*
 * Checks through hit and miss counts that blurred and pixelated patches and decoded pictures are
 * computed once and then reused. A patch depends on the base image's identity, its area and its
 * strength; a decoded picture on its data and the annotation's identifier. The cache is shared by
 * the whole process, so each test starts by clearing it. The last tests cover its two limits, the
 * number of entries and the bytes held.
 */
#include "Editor/Model/EffectCache.h"
#include "Editor/Model/Renderer.h"

#include "support/FlatPng.h"
#include "support/QtPrinting.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class EffectCacheTest : public ::testing::Test {
protected:
    // Entries and counts would otherwise carry over from the test before, and the absolute counts
    // expected below would be wrong.
    void SetUp() override { EffectCache::clear(); }
};

Annotation effect(AnnotationKind kind, QRectF area, double size) {
    Annotation a;
    a.kind = kind;
    a.points = {area.topLeft(), area.bottomRight()};
    a.lineWidth = size;
    return a;
}

// The canvas is thrown away and its pixels are never read; drawing serves only to make the
// renderer ask the cache.
void redraw(const Document& d) {
    QImage canvas(d.image.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    Renderer::draw(d.annotations, d.image, d.scale, p);
}

QByteArray png(const QColor& color) {
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

TEST_F(EffectCacheTest, RedrawsReuseThePatchesOfTheirBaseImage) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    Document d{image,
               1,
               {effect(AnnotationKind::blur, QRectF(10, 10, 50, 50), 6),
                effect(AnnotationKind::pixelate, QRectF(100, 10, 50, 50), 8)},
               {}};
    redraw(d);
    EXPECT_EQ(EffectCache::statistics().misses, 2);
    EXPECT_EQ(EffectCache::statistics().hits, 0);
    redraw(d);
    (void)Renderer::render(d, false);
    EXPECT_EQ(EffectCache::statistics().misses, 2) << "computed once";
    // Two effects in each of two passes, the redraw and the full render, give 2 * 2 = 4 hits. Both
    // ways of drawing thus share the same patches.
    EXPECT_EQ(EffectCache::statistics().hits, 4);

    struct Change {
        const char* name;
        Document document;
    };
    Document moved = d, resized = d, restyled = d, otherImage = d;
    moved.annotations[0] = moved.annotations[0].translated(QSizeF(1, 0));
    // Dragging the right edge to 170 widens the area from 50 to 70 pixels.
    resized.annotations[1] = resized.annotations[1].resized(AnnotationHandle::right, QPointF(170, 30));
    restyled.annotations[0].lineWidth = 7;
    otherImage.image = image.copy(); // equal pixels, another image
    for (const Change& c :
         {Change{"moved", moved}, Change{"resized", resized}, Change{"restyled", restyled}}) {
        const auto before = EffectCache::statistics();
        redraw(c.document);
        // One of the two effects changed, so one patch is computed and the other still comes from
        // the cache.
        EXPECT_EQ(EffectCache::statistics().misses, before.misses + 1) << c.name;
    }
    const auto before = EffectCache::statistics();
    redraw(otherImage);
    // Both patches belong to the old image, so both are computed again.
    EXPECT_EQ(EffectCache::statistics().misses, before.misses + 2);
}

TEST_F(EffectCacheTest, PicturesAreDecodedOncePerDataAndAnnotation) {
    const QByteArray red = png(Qt::red), blue = png(Qt::blue);
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const auto first = EffectCache::decoded(red, a);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(3, 3));
    EXPECT_EQ(first->pixel(1, 1), qRgb(255, 0, 0));
    ASSERT_TRUE(EffectCache::decoded(red, a));
    EXPECT_EQ(EffectCache::statistics().hits, 1);
    ASSERT_TRUE(EffectCache::decoded(red, b)) << "same data, another annotation";
    ASSERT_TRUE(EffectCache::decoded(blue, a)) << "same annotation, new data";
    EXPECT_EQ(EffectCache::decoded(blue, a)->pixel(0, 0), qRgb(0, 0, 255));
    // The three misses are red with a, red with b, and blue with a. The other two requests were
    // repeats.
    EXPECT_EQ(EffectCache::statistics().misses, 3);

    // Failures are not kept: the next attempt tries again.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(EffectCache::decoded(QByteArray("\x89PNG broken"), a));
    // Both broken attempts count as misses, 3 + 2 = 5, but add no entry, so three remain.
    EXPECT_EQ(EffectCache::statistics().misses, 5);
    EXPECT_EQ(EffectCache::statistics().entries, 3);
}

TEST_F(EffectCacheTest, KeepsTheMostRecentEntriesWithinItsLimit) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // Every i gives a different rectangle: x runs from 0 to 49 and the height grows by one after
    // each round, so 0 has height 10 and 50 has x = 0 again with height 11. The ten surplus
    // entries push out the first ten.
    for (int i = 0; i < EffectCache::countLimit + 10; ++i)
        ASSERT_TRUE(EffectCache::pixelated(image, QRect(i % 50, 0, 10, 10 + i / 50), 2));
    EXPECT_EQ(EffectCache::statistics().entries, EffectCache::countLimit);
    // The first request below repeats the last rectangle of the loop. Its fixed height of 11
    // matches only while i / 50 is 1 there, that is for a limit from 41 to 90.
    const auto before = EffectCache::statistics();
    (void)EffectCache::pixelated(image, QRect((EffectCache::countLimit + 9) % 50, 0, 10, 11), 2);
    EXPECT_EQ(EffectCache::statistics().hits, before.hits + 1);
    (void)EffectCache::pixelated(image, QRect(0, 0, 10, 10), 2);
    EXPECT_EQ(EffectCache::statistics().misses, before.misses + 1) << "the oldest went first";
}

// A pasted photo of some hundred megapixels decodes to more than the budget:
// it is kept, alone, instead of being decoded again at every frame.
TEST_F(EffectCacheTest, APictureLargerThanTheBudgetIsDecodedOnce) {
    // Uses the same identifier as the large picture, so the two entries differ by their data
    // alone.
    const QByteArray small = png(Qt::red);
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(EffectCache::decoded(small, id));
    // 8300 x 8300 pixels, four bytes each: 263 MiB.
    const QByteArray huge = flatPng(8300, 8300, qRgb(10, 200, 30), qRgb(0, 0, 0));
    // Ensures that the picture still exceeds the budget if that constant is raised; otherwise the
    // test would pass without reaching the case.
    ASSERT_GT(qint64(8300) * 8300 * 4, EffectCache::byteBudget);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(EffectCache::decoded(huge, id));
    // The first pass decodes and the second finds the entry, although it alone is over the budget.
    EXPECT_EQ(EffectCache::statistics().hits, 1);
    EXPECT_EQ(EffectCache::statistics().entries, 1) << "kept alone";
    EXPECT_TRUE(EffectCache::hasDecoded(huge, id));
    // The small picture had to give way, since nothing else fits beside an entry that is already
    // too large.
    EXPECT_FALSE(EffectCache::hasDecoded(small, id));
}
