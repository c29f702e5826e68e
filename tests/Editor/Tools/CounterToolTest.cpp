/*
 * Places numbered badges with the counter tool and checks their texts, positions and undo steps.
 * The number comes from the badges present in the document at the press, not from a running count,
 * so undoing, escaping and deleting all influence what comes next. A press on an existing badge
 * moves it instead of adding one.
 */
#include "Editor/Tools/CounterTool.h"

#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

QStringList numbers(const EditorFixture& f) {
    QStringList texts;
    for (const Annotation& a : f.annotations())
        texts << a.text;
    return texts;
}

} // namespace

TEST(CounterToolTest, ClicksPlaceTheNextNumberAsOneStepEach) {
    EditorFixture f;
    f.state->setTool(ToolKind::counter);
    for (double x : {50.0, 100.0, 150.0})
        f.canvas->gesture({{x, 50}});
    EXPECT_EQ(numbers(f), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(f.undoCount(), 3);
    EXPECT_EQ(f.undoText(), QStringLiteral("Add Counter"));
    EXPECT_EQ(f.annotations()[0].fontSize, 13);

    f.state->undoStack().undo();
    // The undo freed the 3, so it is given out again, and the new step takes the place of the
    // undone one.
    f.canvas->gesture({{200, 50}});
    EXPECT_EQ(numbers(f), (QStringList{"1", "2", "3"}));

    // Escape mid-drag removes the badge; the next one takes the same number.
    f.canvas->press({250, 50});
    f.canvas->drag({260, 80});
    f.canvas->escape();
    EXPECT_EQ(f.annotations().size(), 3u);
    EXPECT_EQ(f.undoCount(), 3);
    f.canvas->gesture({{50, 200}, {150, 200}, {250, 200}});
    EXPECT_EQ(numbers(f).last(), QStringLiteral("4"));
    EXPECT_EQ(f.annotations().back().points, std::vector<QPointF>{QPointF(250, 200)})
        << "placed at the release";
    EXPECT_EQ(f.undoCount(), 4);
}

TEST(CounterToolTest, NumbersFollowTheLargestBadgeAndPressesOnBadgesMoveThem) {
    EditorFixture f(QSize(400, 300), 1,
                    {makeCounter("1", {50, 50}), makeCounter("2", {100, 50}), makeCounter("7", {150, 50})});
    f.state->setTool(ToolKind::select);
    f.state->setSelectedID(f.annotations()[1].id);
    f.state->deleteSelected();
    f.state->setTool(ToolKind::counter);
    // With the 2 deleted, 1 and 7 remain: the next number is 7 + 1, and the gap stays open.
    f.canvas->gesture({{300, 200}});
    EXPECT_EQ(numbers(f), (QStringList{"1", "7", "8"}));

    f.canvas->gesture({{50, 50}, {60, 80}});
    EXPECT_EQ(f.annotations()[0].points, std::vector<QPointF>{QPointF(60, 80)});
    EXPECT_EQ(f.annotations().size(), 3u);
    EXPECT_EQ(f.undoText(), QStringLiteral("Move"));
}
