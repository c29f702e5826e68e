// The toolbar on a screen of device pixel ratio 2.
#include "Editor/ToolbarView.h"

#include "Editor/ToolButton.h"
#include "Editor/ToolbarTestSupport.h"

#include <gtest/gtest.h>

using namespace toolbartest;

namespace {
// Read when the test's QApplication starts, before main's body runs.
const bool scaled = qputenv("QT_SCALE_FACTOR", "2");
} // namespace

TEST(ToolbarViewHiDpiTest, MinimumWidthFitsEveryContentAtTwoX) {
    ASSERT_TRUE(scaled);
    ToolbarFixture f(editorMinimumWidth(), QSize(2880, 1800), {rectangleAt({10, 10}, {200, 100})});
    ASSERT_EQ(f.toolbar->devicePixelRatio(), 2);
    EXPECT_EQ(f.toolbar->height(), ToolbarView::barHeight) << "sizes are logical pixels";
    for (double zoom : {1.0, 32.0}) {
        f.state().setZoom(zoom);
        for (ColorFormat format : ColorFormats::all) {
            f.state().setColorFormat(format);
            for (const Content& c : contents()) {
                c.set(f);
                QApplication::processEvents();
                const std::string what = std::string(c.name) + " " +
                                         ToolKinds::toString(f.state().tool()).toStdString() + " " +
                                         ColorFormats::toString(format).toStdString() + " at " +
                                         std::to_string(int(zoom * 100)) + "%";
                EXPECT_LE(f.toolbar->minimumSizeHint().width(), editorMinimumWidth()) << what;
                expectTidy(f.toolbar, what);
                expectLabelsShown(f.toolbar, what);
            }
        }
    }
}

// Icons are drawn from their vectors at the device resolution, not scaled up.
TEST(ToolbarViewHiDpiTest, IconsAreSharpAtTwoX) {
    ToolButton button(ToolKind::line, false, [] {});
    QImage sharp(button.size() * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::transparent);
    button.render(&sharp, QPoint(), QRegion(), QWidget::RenderFlags());

    QImage single(button.size(), QImage::Format_ARGB32_Premultiplied);
    single.fill(Qt::transparent);
    button.render(&single, QPoint(), QRegion(), QWidget::RenderFlags());
    const QImage blown = single.scaled(single.size() * 2);

    // Drawn at 2x, a stroke has proportionally fewer soft edge pixels
    // than the 1x drawing scaled up.
    auto softShare = [](const QImage& img) {
        int soft = 0, inked = 0;
        const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < argb.height(); ++y)
            for (int x = 0; x < argb.width(); ++x) {
                const int a = qAlpha(argb.pixel(x, y));
                inked += a > 0;
                soft += a > 0 && a < 180;
            }
        return double(soft) / std::max(1, inked);
    };
    EXPECT_LT(softShare(sharp), softShare(blown) - 0.05);
}
