/*
 * Runs one countdown from start to finish on a real X display split into two monitors side by
 * side. The pointer is parked in the right half before the count begins, so the panel's centre
 * shows which screen was chosen. The same object then gets a second request while busy and a run
 * from zero once idle, so the steps depend on their order.
 */
#include "Capture/CountdownHUD.h"
#include "Platform/X11Connection.h"

#include "Capture/X11TestSupport.h"
#include "support/QtPrinting.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using x11test::runTool;

TEST(CountdownHUDX11, CountsDownOnTheDisplayUnderThePointerThenCompletes) {
    ASSERT_TRUE(X11Connection::available()) << "tests labelled x11 need a real X server";
    runTool("xrandr", {"--setmonitor", "CountLeft", "960/254x1080/286+0+0", "screen"});
    runTool("xrandr", {"--setmonitor", "CountRight", "960/254x1080/286+960+0", "none"});
    // The result is kept and asserted last, after the monitors are deleted, so a miss here does
    // not itself leave them defined.
    const bool two = QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }, 5000);
    runTool("xdotool", {"mousemove", "1500", "300"});

    CountdownHUD hud;
    std::vector<int> shown;
    QObject::connect(&hud, &CountdownHUD::valueChanged, [&](int v) { shown.push_back(v); });
    int completions = 0, second = 0;
    bool panelGoneAtCompletion = false;
    hud.run(3, [&] {
        ++completions;
        panelGoneAtCompletion = hud.panel() == nullptr;
    });
    EXPECT_EQ(hud.value(), 3);
    ASSERT_TRUE(hud.panel());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(hud.panel()));
    const QRect frame = hud.panel()->geometry();
    EXPECT_EQ(frame.size(), QSize(180, 180));
    if (two) {
        EXPECT_EQ(frame.center(), QRect(960, 0, 960, 1080).center());
    }
    EXPECT_TRUE(hud.panel()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A dark circle with a white number in it, clear outside.
    const QImage look = hud.panel()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Counts bright opaque pixels in the middle 60 x 60 of the 180 x 180 panel, so the exact shape
    // of the digit does not matter.
    int white = 0;
    for (int y = 60; y < 120; ++y)
        for (int x = 60; x < 120; ++x)
            white += qGray(look.pixel(x, y)) > 200 && qAlpha(look.pixel(x, y)) == 255;
    EXPECT_GT(white, 50);
    // Left of the counted square but still inside the circle.
    EXPECT_LT(qGray(look.pixel(40, 90)), 80);
    EXPECT_EQ(qAlpha(look.pixel(2, 2)), 0);

    // A second request while counting completes at once and changes nothing.
    hud.run(5, [&] { ++second; });
    EXPECT_EQ(second, 1);
    EXPECT_EQ(hud.value(), 3);

    ASSERT_TRUE(QTest::qWaitFor([&] { return completions > 0; }, 6000));
    EXPECT_EQ(shown, std::vector<int>({3, 2, 1}));
    EXPECT_TRUE(panelGoneAtCompletion);
    EXPECT_EQ(hud.value(), 1);
    // Leaves time for a second completion to show itself.
    QTest::qWait(100);
    EXPECT_EQ(completions, 1);

    // Once idle again, a countdown of nothing shows its panel only briefly.
    int zero = 0;
    hud.run(0, [&] { ++zero; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return zero == 1; }, 2000));

    runTool("xrandr", {"--delmonitor", "CountLeft"});
    runTool("xrandr", {"--delmonitor", "CountRight"});
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, 5000));
    ASSERT_TRUE(two) << "Qt did not pick up the second monitor";
}
