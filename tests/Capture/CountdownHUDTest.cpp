#include "Capture/CountdownHUD.h"

#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QWidget>

#include <gtest/gtest.h>

// The number's digits are tabular: "10" and "80" take the same width, so the
// centred number's last digit stands where it stood, in a font whose own
// digits differ.
TEST(CountdownHUD, TheNumbersDigitsKeepTheirPlaces) {
    const std::optional<QFont> proportional = fontWithProportionalDigits(64);
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    ScopedAppFont font(*proportional);
    std::vector<int> ends;
    for (int seconds : {10, 80}) {
        CountdownHUD hud;
        hud.run(seconds, {});
        ASSERT_TRUE(hud.panel());
        const QImage look = hud.panel()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The white of the number, on the dark circle.
        int last = -1;
        for (int x = 0; x < look.width(); ++x)
            for (int y = 0; y < look.height(); ++y)
                if (qAlpha(look.pixel(x, y)) == 255 && qGray(look.pixel(x, y)) > 128)
                    last = x;
        ASSERT_GE(last, 0) << seconds;
        ends.push_back(last);
    }
    EXPECT_EQ(ends[0], ends[1]) << "the last digit moved";
}
