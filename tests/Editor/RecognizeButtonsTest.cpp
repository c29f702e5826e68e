/*
 * Checks the pair of text recognition buttons: their wording, how hiding labels changes the
 * widths, and that a click runs the callback belonging to that button.
 */
#include "Editor/RecognizeButtons.h"

#include "Editor/ToolbarTestSupport.h"

#include <gtest/gtest.h>

TEST(RecognizeButtonsTest, LabelsTooltipsAndActions) {
    toolbartest::useKnownFont();
    int area = 0, image = 0;
    ToolbarActions actions;
    actions.recognizeArea = [&] { ++area; };
    actions.recognizeImage = [&] { ++image; };
    RecognizeButtons buttons(actions, true);
    EXPECT_EQ(buttons.areaButton()->text(), QStringLiteral("Text from Area"));
    EXPECT_EQ(buttons.areaButton()->toolTip(), QStringLiteral("Drag a rectangle over text or a QR code to copy it"));
    EXPECT_EQ(buttons.imageButton()->text(), QStringLiteral("All Text"));
    EXPECT_EQ(buttons.imageButton()->toolTip(),
              QStringLiteral("Copy all text or QR codes in the image (Ctrl+Shift+O)"));
    EXPECT_EQ(buttons.height(), 26);

    const int labelled = buttons.sizeHint().width();
    buttons.setLabelsBoth(false);
    EXPECT_EQ(buttons.imageButton()->width(), 30) << "icon only, 30 wide";
    EXPECT_TRUE(buttons.areaButton()->isLabelShown()) << "the area label stays";
    EXPECT_LT(buttons.sizeHint().width(), labelled);
    // The row's hint is the sum of the area button's own width, 1, and the icon-only width of 30,
    // so a changed gap fails here even if both buttons are right.
    EXPECT_EQ(buttons.sizeHint().width(), buttons.areaButton()->width() + 1 + 30);

    QTest::mouseClick(buttons.areaButton(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(buttons.imageButton(), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(area, 1);
    EXPECT_EQ(image, 1);

    // No callback is assigned here, so these two clicks pass if the buttons cope with an absent
    // action.
    RecognizeButtons empty(ToolbarActions{}, false);
    empty.areaButton()->click();
    empty.imageButton()->click();
}
