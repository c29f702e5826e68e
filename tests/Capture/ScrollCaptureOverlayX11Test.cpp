#include "Capture/CaptureService.h"
#include "Capture/ScrollCaptureOverlay.h"
#include "Capture/X11TestSupport.h"
#include "Platform/X11Connection.h"
#include "support/QtPrinting.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

using namespace x11test;

namespace {

// The border shows on screen just outside the area, yet a capture of the area
// neither sees it nor has to take it down: it is masked to its ring.
TEST(ScrollCaptureOverlayX11, BorderStaysOutOfTheAreaAndUp) {
    ASSERT_TRUE(X11Connection::available());
    CaptureService service;
    PatternWindow page(pattern(QSize(300, 200), 3));
    page.move(400, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(200);
    const QRectF area(QRectF(page.mapToGlobal(QPoint(0, 0)), QSizeF(page.size())));

    ScrollCaptureOverlay overlay;
    overlay.show(area, [] {});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.border()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.bar()));
    QTest::qWait(200);

    bool synchronous = false;
    std::optional<CaptureResult<CapturedImage>> region;
    service.captureRegion(area, [&](CaptureResult<CapturedImage> r) { region.emplace(std::move(r)); });
    synchronous = region.has_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return region.has_value(); }, 3000));
    ASSERT_TRUE(*region);
    EXPECT_TRUE(synchronous) << "a panel was taken down for the grab";
    EXPECT_TRUE(samePixels((*region)->image, page.image));

    // Dashes of the accent colour in the ring 2 to 4 pixels outside the area,
    // as the whole display shows it.
    auto snap = service.captureDisplay(area.center());
    ASSERT_TRUE(snap);
    const auto crop = snap->crop(area.adjusted(-4, -4, 4, 4).translated(-snap->cgFrame.topLeft()));
    ASSERT_TRUE(crop);
    const QImage img = crop->convertToFormat(QImage::Format_RGB32);
    const QRgb accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    int dashes = 0, gaps = 0;
    for (int x = 4; x < img.width() - 4; ++x) {
        const QRgb top = img.pixel(x, 0) | 0xff000000;
        (top == (accent | 0xff000000) ? dashes : gaps) += 1;
    }
    EXPECT_GT(dashes, 0);
    EXPECT_GT(gaps, 0);
    overlay.hide();
}

} // namespace
