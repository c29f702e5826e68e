/*
 * Checks the editor's state object without a window: tools and styles, selection, the crop draft,
 * undo history, gestures, counters, hover colour and inserted images. Edits reach the document
 * either in one go through apply() or as a gesture, where a begin takes a snapshot, mutations
 * follow and a commit or cancel ends it. The tests compare the document, the undo stack and the
 * settings store after each path, since one setter may touch all three. Inserted images are
 * encoded in the background, so those tests wait for the annotation to arrive.
 */
#include "Editor/EditorState.h"

#include "Editor/Model/EffectCache.h"
#include "Editor/Tools/FakeCanvas.h"
#include "support/QtPrinting.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

const RGBAColor blue(0, 0, 1, 1);
const RGBAColor teal(0.1, 0.5, 0.5, 1);

AppSettings withLastTool(std::optional<QString> tool) {
    AppSettings s;
    s.lastTool = tool;
    return s;
}

} // namespace

TEST(EditorStateTest, StartsWithTheStoredToolAndStyles) {
    struct Case {
        std::optional<QString> stored;
        ToolKind expected;
    };
    // Pan and crop are valid tools but not ones to start in, so they fall back to the arrow, as a
    // missing value does.
    const Case cases[] = {
        {QStringLiteral("select"), ToolKind::select}, {QStringLiteral("text"), ToolKind::text},
        {QStringLiteral("pan"), ToolKind::arrow},     {QStringLiteral("crop"), ToolKind::arrow},
        {QStringLiteral("Arrow"), ToolKind::arrow},   {std::nullopt, ToolKind::arrow}};
    EditorFixture f;
    for (const Case& c : cases) {
        f.settings.setSettings(withLastTool(c.stored));
        f.reopen();
        EXPECT_EQ(f.state->tool(), c.expected) << c.stored.value_or("none").toStdString();
        // The fallback lives in the state alone: with "pan" stored the editor opens with the
        // arrow, yet the store still says "pan".
        EXPECT_EQ(f.settings.settings().lastTool, c.stored) << "opening stores nothing new";
    }

    AppSettings s;
    ToolStyle stored;
    stored.color = blue;
    stored.sizeIndex = 3;
    s.toolStyles.insert(QStringLiteral("rectangle"), stored);
    // A second key that differs in its capital letter and holds a default style. The lookup has to
    // match case exactly, or this entry could replace the stored blue one.
    s.toolStyles.insert(QStringLiteral("Rectangle"), ToolStyle());
    s.recentColors = {teal};
    s.colorFormat = ColorFormat::hsl;
    f.settings.setSettings(s);
    f.reopen();
    EXPECT_EQ(f.state->style(ToolKind::rectangle), stored);
    EXPECT_EQ(f.state->style(ToolKind::ruler), ToolKinds::defaultStyle(ToolKind::ruler));
    EXPECT_EQ(f.state->recentColors(), std::vector<RGBAColor>{teal});
    EXPECT_EQ(f.state->colorFormat(), ColorFormat::hsl);
}

TEST(EditorStateTest, ToolChangesRememberTheToolAndManageCropMode) {
    EditorFixture f(QSize(200, 100), 1, {makeShape(AnnotationKind::arrow, {{10, 10}, {50, 50}})},
                    QRectF(10, 10, 50, 40));
    const QUuid arrow = f.annotations()[0].id;

    f.state->setTool(ToolKind::select);
    f.state->setSelectedID(arrow);
    f.state->setTool(ToolKind::select);
    EXPECT_EQ(f.state->selectedID(), arrow) << "assigning the current tool changes nothing";
    f.state->setTool(ToolKind::text);
    EXPECT_EQ(f.settings.settings().lastTool, QStringLiteral("text"));
    EXPECT_FALSE(f.state->selectedID());

    f.state->setTool(ToolKind::pan);
    // Pan and crop are passing modes and are not remembered, so the text tool chosen before them
    // stays the stored one.
    EXPECT_EQ(f.settings.settings().lastTool, QStringLiteral("text"));
    f.state->setTool(ToolKind::crop);
    EXPECT_EQ(f.settings.settings().lastTool, QStringLiteral("text"));
    // Entering crop mode starts the draft from the stored crop and widens the display to the whole
    // image, so the crop can be enlarged again.
    EXPECT_EQ(f.state->cropDraft(), QRectF(10, 10, 50, 40));
    EXPECT_EQ(f.state->displayRect(), QRectF(0, 0, 200, 100));

    f.state->setCropDraft(QRectF(0, 0, 20, 20));
    f.state->setTool(ToolKind::arrow);
    // Choosing another tool drops the draft without applying it. The document keeps its old crop,
    // the display shrinks back to it and no undo step appears.
    EXPECT_FALSE(f.state->cropDraft());
    EXPECT_EQ(f.state->document().cropRect, QRectF(10, 10, 50, 40));
    EXPECT_EQ(f.state->displayRect(), QRectF(10, 10, 50, 40));
    EXPECT_EQ(f.undoCount(), 0);
}

TEST(EditorStateTest, StyleSettersRestyleTheSelectionOrTheToolStyle) {
    // Each case starts from a rectangle, an image and a highlighter at scale 2.
    enum class Selection { none, rectangle, image, highlighter };
    struct Case {
        const char* name;
        ToolKind tool;
        Selection selection;
        std::function<void(EditorState&)> change;
        QString undoName; // empty: no undo step
        std::optional<ToolKind> changedStyleOf;
    };
    const auto size = [](int i) { return [i](EditorState& s) { s.setSizeIndex(i); }; };
    // Size indexes run from 0 to 4 here: 4 is taken, while 5 and -1 are ignored rather than
    // clamped. The style that changes belongs to the selected annotation's kind, not to the active
    // tool, as the first row shows with the arrow tool and a rectangle. The highlighter row
    // changes its tool's style without leaving an undo step.
    const Case cases[] = {
        {"size of a selected rectangle", ToolKind::arrow, Selection::rectangle, size(4), "Change Size",
         ToolKind::rectangle},
        {"size index above the table", ToolKind::arrow, Selection::rectangle, size(5), "", std::nullopt},
        {"negative size index", ToolKind::pencil, Selection::none, size(-1), "", std::nullopt},
        {"size for a tool without sizes", ToolKind::ruler, Selection::none, size(2), "", std::nullopt},
        {"size with an image selected", ToolKind::select, Selection::image, size(2), "", std::nullopt},
        {"size of a tool, nothing selected", ToolKind::pencil, Selection::none, size(2), "",
         ToolKind::pencil},
        {"size of a selected highlighter", ToolKind::select, Selection::highlighter, size(3), "",
         ToolKind::highlighter},
        {"colour with the pan tool", ToolKind::pan, Selection::none, [](EditorState& s) { s.setColor(blue); },
         "", std::nullopt},
        {"fill of a selected rectangle", ToolKind::select, Selection::rectangle,
         [](EditorState& s) { s.setFilled(true); }, "Change Fill", ToolKind::rectangle},
        {"corners of a selected rectangle", ToolKind::select, Selection::rectangle,
         [](EditorState& s) { s.setRounded(true); }, "Change Corners", ToolKind::rectangle},
        {"colour of a selected rectangle", ToolKind::select, Selection::rectangle,
         [](EditorState& s) { s.setColor(blue); }, "Change Color", ToolKind::rectangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Annotation rect = makeShape(AnnotationKind::rectangle, {{10, 10}, {60, 60}}, false, 7);
        rect.color = teal;
        Annotation image = makeShape(AnnotationKind::image, {{100, 100}, {150, 150}});
        Annotation band = makeShape(AnnotationKind::highlighter, {{0, 200}, {90, 200}}, false, 40);
        EditorFixture f(QSize(400, 300), 2, {rect, image, band});
        f.state->setTool(c.tool);
        // Indexed by the Selection value, so the order must match the enum: none, rectangle,
        // image, highlighter.
        const std::optional<QUuid> ids[] = {std::nullopt, rect.id, image.id, band.id};
        // The selection comes after setTool(), because a change of tool clears it.
        f.state->setSelectedID(ids[int(c.selection)]);
        const auto stylesBefore = f.settings.settings().toolStyles;

        c.change(*f.state);

        EXPECT_EQ(f.undoCount(), c.undoName.isEmpty() ? 0 : 1);
        if (!c.undoName.isEmpty()) {
            EXPECT_EQ(f.undoText(), c.undoName);
        }
        const auto styles = f.settings.settings().toolStyles;
        if (c.changedStyleOf) {
            // One entry in all: the styles start out empty here, so a setter that also stored the
            // active tool's style would make two.
            EXPECT_EQ(styles.size(), 1);
            EXPECT_EQ(styles.value(ToolKinds::toString(*c.changedStyleOf)),
                      f.state->style(*c.changedStyleOf));
        } else {
            EXPECT_EQ(styles, stylesBefore);
        }
    }

    // The selected rectangle's whole style moves to the rectangle tool.
    Annotation rect = makeShape(AnnotationKind::rectangle, {{10, 10}, {60, 60}}, false, 7);
    rect.color = teal;
    EditorFixture f(QSize(400, 300), 2, {rect});
    f.state->setSelectedID(rect.id);
    EXPECT_EQ(f.state->currentStyle().sizeIndex, 1) << "7 px at scale 2 is nearest to 3.5 points";
    f.state->setSizeIndex(4);
    // Index 4 stands for 12 points, which at scale 2 makes 24 pixels. Widths in the document are
    // pixels, whereas the style holds an index.
    EXPECT_EQ(f.annotations()[0].lineWidth, 24);
    // The size alone was set, yet the tool also takes the rectangle's teal: the setter starts from
    // the selected annotation's style, not from the tool's own.
    EXPECT_EQ(f.state->style(ToolKind::rectangle).color, teal);
    EXPECT_EQ(f.state->style(ToolKind::rectangle).sizeIndex, 4);
    EXPECT_EQ(f.state->style(ToolKind::arrow), ToolKinds::defaultStyle(ToolKind::arrow));
    f.state->undoStack().undo();
    EXPECT_EQ(f.annotations()[0].lineWidth, 7);
}

TEST(EditorStateTest, RecentColoursKeepFiveNonPaletteColoursNewestFirst) {
    EditorFixture f;
    // With the pan tool and no selection a colour has no style or annotation to change, which
    // leaves the recent list as the sole effect and the undo count at zero.
    f.state->setTool(ToolKind::pan);
    std::vector<RGBAColor> chosen;
    for (int i = 1; i <= 6; ++i)
        chosen.push_back(RGBAColor(i / 10.0, 0.2, 0.3, 1));
    for (const RGBAColor& c : chosen)
        f.state->setColor(c);
    f.state->setColor(RGBAColor::palette()[2]);
    // Six colours go in and the first one drops off the end. The palette colour chosen last is
    // left out, as it can be picked from the palette anyway.
    EXPECT_EQ(f.state->recentColors(),
              (std::vector<RGBAColor>{chosen[5], chosen[4], chosen[3], chosen[2], chosen[1]}));
    f.state->setColor(chosen[3]);
    // Choosing a listed colour again moves it to the front instead of adding a duplicate:
    // chosen[3] leaves the third place and the others keep their order.
    const std::vector<RGBAColor> expected{chosen[3], chosen[5], chosen[4], chosen[2], chosen[1]};
    EXPECT_EQ(f.state->recentColors(), expected);
    EXPECT_EQ(f.settings.settings().recentColors, QList<RGBAColor>(expected.begin(), expected.end()));
    EXPECT_EQ(f.undoCount(), 0);
}

TEST(EditorStateTest, LookupsAndColourFormat) {
    const Annotation below = makeShape(AnnotationKind::rectangle, {{0, 0}, {50, 50}}, true);
    const Annotation above = makeShape(AnnotationKind::ellipse, {{20, 20}, {70, 70}}, true);
    EditorFixture f(QSize(400, 300), 1, {below, above});
    // The point lies in both shapes. It is about 21 from the ellipse's centre (45, 45), whose
    // radius is 25, so the later annotation, drawn on top, has to win. The next point, (5, 5), is
    // in the rectangle alone.
    EXPECT_EQ(f.state->annotation(QPointF(30, 30), 0)->id, above.id);
    EXPECT_EQ(f.state->annotation(QPointF(5, 5), 0)->id, below.id);
    EXPECT_FALSE(f.state->annotation(QPointF(200, 200), 5));

    f.state->setSelectedID(QUuid::createUuid());
    EXPECT_FALSE(f.state->selected()) << "an id no annotation carries selects nothing";

    QSignalSpy stored(&f.settings, &SettingsStore::settingsChanged);
    f.state->setColorFormat(ColorFormat::rgb);
    f.state->setColorFormat(ColorFormat::rgb);
    EXPECT_EQ(stored.count(), 2) << "every assignment writes through the store";
    EXPECT_EQ(f.settings.settings().colorFormat, ColorFormat::rgb);
}

TEST(EditorStateTest, UndoRestoresWholeSnapshotsAndRedoAlternates) {
    EditorFixture f(QSize(200, 100));
    f.state->apply(QStringLiteral("Nothing"), [](std::vector<Annotation>&) {});
    EXPECT_EQ(f.undoCount(), 0) << "an edit that changes nothing leaves no step";

    const Annotation rect = makeShape(AnnotationKind::rectangle, {{10, 10}, {40, 40}});
    f.state->apply(QStringLiteral("Add Rectangle"), [&](auto& list) { list.push_back(rect); });
    f.state->setTool(ToolKind::select);
    f.state->setSelectedID(rect.id);

    QUndoStack& stack = f.state->undoStack();
    stack.undo();
    EXPECT_TRUE(f.annotations().empty());
    // A snapshot holds no selection: undo clears it, and the redo below brings the annotation back
    // under its old id but unselected.
    EXPECT_FALSE(f.state->selectedID());
    stack.redo();
    ASSERT_EQ(f.annotations().size(), 1u);
    EXPECT_EQ(f.annotations()[0].id, rect.id);
    EXPECT_EQ(f.undoText(), QStringLiteral("Add Rectangle"));
    EXPECT_FALSE(f.state->selectedID());
    stack.undo();
    stack.redo();
    stack.undo();
    EXPECT_TRUE(f.annotations().empty());
    // Undo and redo move within the history and add nothing to it. An undone step still counts
    // until a new edit replaces it.
    EXPECT_EQ(stack.count(), 1);

    // Crop steps restore the crop together with the annotations.
    stack.redo();
    f.state->setTool(ToolKind::crop);
    f.state->setCropDraft(QRectF(5, 5, 50, 50));
    f.state->applyCrop();
    // applyCrop() has left crop mode, so the second crop has to enter it again before a draft can
    // be set.
    f.state->setTool(ToolKind::crop);
    f.state->setCropDraft(QRectF(0, 0, 20, 20));
    f.state->applyCrop();
    stack.undo();
    EXPECT_EQ(f.state->document().cropRect, QRectF(5, 5, 50, 50));
    // Goes back past the first crop, to no crop at all. The rectangle was added one step earlier
    // and must stay.
    stack.undo();
    EXPECT_FALSE(f.state->document().cropRect);
    EXPECT_EQ(f.annotations().size(), 1u);
}

TEST(EditorStateTest, GesturesCommitOnlyRealChangesAndCancelRestores) {
    const Annotation rect = makeShape(AnnotationKind::rectangle, {{10, 10}, {40, 40}});
    EditorFixture f(QSize(200, 100), 1, {rect});
    // Changes the annotations without touching the history; it is the commit that turns such
    // changes into a step.
    const auto move = [&](double dx) {
        f.state->mutateAnnotations([dx](auto& list) { list[0] = list[0].translated(QSizeF(dx, 0)); });
    };

    // The commit compares the result with the snapshot from the begin: 10 + 5 - 5 is 10 again, so
    // nothing is recorded.
    f.state->beginInteractiveChange();
    move(5);
    move(-5);
    f.state->commitInteractiveChange(QStringLiteral("Move"));
    EXPECT_EQ(f.undoCount(), 0) << "a drag that ends where it began";

    f.state->beginInteractiveChange();
    move(5);
    f.state->cancelInteractiveChange();
    EXPECT_EQ(f.annotations()[0], rect);
    f.state->commitInteractiveChange(QStringLiteral("Move"));
    EXPECT_EQ(f.undoCount(), 0) << "commit after cancel does nothing";

    // A begin during an open gesture takes a new snapshot. The corner goes from 10 to 15, is saved
    // there, and goes on to 20, so undo returns it to 15 and not to 10.
    f.state->beginInteractiveChange();
    move(5);
    f.state->beginInteractiveChange();
    move(5);
    f.state->commitInteractiveChange(QStringLiteral("Move"));
    f.state->undoStack().undo();
    EXPECT_EQ(f.annotations()[0].points[0], QPointF(15, 10)) << "the second begin is the base";
}

// A one-shot edit or an undo that arrives mid-gesture ends the gesture first,
// so the history never holds the gesture's stale snapshot.
TEST(EditorStateTest, EditsDuringAGestureCancelItFirst) {
    struct Case {
        const char* name;
        std::function<void(EditorFixture&)> edit;
        size_t annotationsAfter;
        int undoStepsAfter;
    };
    // The numbers are the annotations left and the steps in the history. The undo row keeps one
    // step because the undone one can still be redone. The others add a second step on top of "Add
    // Rectangle".
    const Case cases[] = {
        {"undo", [](EditorFixture& f) { f.state->undoStack().undo(); }, 0, 1},
        {"delete", [](EditorFixture& f) { f.state->deleteSelected(); }, 0, 2},
        {"colour", [](EditorFixture& f) { f.state->setColor(blue); }, 1, 2},
        {"insert image",
         [](EditorFixture& f) {
             QImage picture(10, 10, QImage::Format_RGB32);
             picture.fill(Qt::black);
             f.state->insertImage({picture, 1});
             // It arrives once encoded, while the gesture still goes on.
             ASSERT_TRUE(QTest::qWaitFor([&] { return f.annotations().size() == 2u; }, 10000));
         },
         2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(QSize(200, 100));
        f.state->setTool(ToolKind::select);
        const Annotation rect = makeShape(AnnotationKind::rectangle, {{10, 10}, {40, 40}}, true);
        f.state->apply(QStringLiteral("Add Rectangle"), [&](auto& list) { list.push_back(rect); });
        f.canvas->press({20, 20});
        f.canvas->drag({60, 20});
        // Proves that a gesture is under way before the edit: the pointer moved 40 to the right,
        // and the corner went from 10 to 50.
        ASSERT_EQ(f.annotations()[0].points[0], QPointF(50, 10));

        c.edit(f);
        EXPECT_FALSE(f.state->isInteracting());
        // The mouse button is still down as far as the canvas knows, so more movement and a
        // release follow. With the gesture over they must neither move the rectangle nor add a
        // step.
        f.canvas->drag({90, 20});
        f.canvas->release({90, 20});
        EXPECT_EQ(f.annotations().size(), c.annotationsAfter);
        if (!f.annotations().empty()) {
            EXPECT_EQ(f.annotations()[0].points[0], QPointF(10, 10)) << "the move was cancelled, not resumed";
        }
        EXPECT_EQ(f.undoCount(), c.undoStepsAfter);
        // Walking the whole history back ends at the empty document.
        while (f.state->undoStack().canUndo())
            f.state->undoStack().undo();
        EXPECT_TRUE(f.annotations().empty());
    }
}

TEST(EditorStateTest, NewAnnotationsTakeTheirToolsStyle) {
    struct Case {
        AnnotationKind kind;
        double lineWidth;
        double fontSize;
        RGBAColor color;
    };
    const RGBAColor rulerColor = ToolKinds::defaultStyle(ToolKind::ruler).color;
    const RGBAColor highlighterColor = ToolKinds::defaultStyle(ToolKind::highlighter).color;
    // Widths and font sizes are in pixels at scale 2, so the arrow's 7 is 3.5 points. The ruler
    // and the highlighter have default colours of their own, while the other kinds listed start
    // out red.
    const Case cases[] = {
        {AnnotationKind::ruler, 4, 0, rulerColor},
        {AnnotationKind::blur, 16, 0, RGBAColor::red()},
        {AnnotationKind::pixelate, 18, 0, RGBAColor::red()},
        {AnnotationKind::erase, 4, 0, RGBAColor::red()},
        {AnnotationKind::highlighter, 32, 0, highlighterColor},
        {AnnotationKind::arrow, 7, 0, RGBAColor::red()},
        {AnnotationKind::text, 4, 34, RGBAColor::red()},
        {AnnotationKind::counter, 4, 26, RGBAColor::red()},
    };
    EditorFixture f(QSize(100, 100), 2, {makeCounter("1"), makeCounter("2"), makeCounter("7")});
    for (const Case& c : cases) {
        const Annotation a = f.state->makeAnnotation(c.kind, {{1, 2}, {3, 4}});
        SCOPED_TRACE(AnnotationKinds::toString(c.kind).toStdString());
        EXPECT_EQ(a.lineWidth, c.lineWidth);
        EXPECT_EQ(a.fontSize, c.fontSize);
        EXPECT_EQ(a.color, c.color);
        EXPECT_EQ(a.points, (std::vector<QPointF>{{1, 2}, {3, 4}}));
        // The highest counter in the document is 7, so the new one reads 8. Other kinds get no
        // text. makeAnnotation() does not add its result to the document, so the number does not
        // climb during the loop.
        EXPECT_EQ(a.text, c.kind == AnnotationKind::counter ? QStringLiteral("8") : QString());
    }
}

TEST(EditorStateTest, NextCounterNumberReadsDecimalTexts) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::vector<QString> texts;
        std::int64_t next;
    };
    // The result is the largest readable number plus one, or 1 if none can be read. "007" counts
    // as 7 and gives 8. Negative numbers count too, so -5 and -9 give -4 rather than 1. Bare
    // signs, fractions and digits of other scripts are skipped. The last row shows that the
    // smallest 64-bit value is still read.
    const Case cases[] = {
        {{}, 1},
        {{"1", "2", "7"}, 8},
        {{"3", "abc", "+5", "-2", "007", " 4"}, 8},
        {{"-5", "-9"}, -4},
        {{"", "+", "-", "1.5", "٣"}, 1},
        {{"9223372036854775806"}, max},
        {{"9223372036854775807", "3"}, max}, // no successor: the largest repeats, never wraps
        {{"9223372036854775808", "3"}, 4},   // beyond 64 bits: skipped
        {{"-9223372036854775808"}, std::numeric_limits<std::int64_t>::min() + 1},
    };
    for (const Case& c : cases) {
        std::vector<Annotation> counters;
        for (const QString& t : c.texts)
            counters.push_back(makeCounter(t));
        EditorFixture f(QSize(50, 50), 1, counters);
        EXPECT_EQ(f.state->nextCounterNumber(), c.next)
            << QStringList(c.texts.begin(), c.texts.end()).join(',').toStdString();
    }
}

TEST(EditorStateTest, ApplyCropMakesOneStepAndLeavesCropMode) {
    struct Case {
        const char* name;
        std::optional<QRectF> before;
        std::optional<QRectF> draft; // none: resetCropDraft()
        std::optional<QRectF> after;
        bool undoStep;
        bool leavesCropMode;
    };
    // Drafts are rounded outwards and clipped. In the first row the right edge 10.4 + 99.2 = 109.6
    // becomes 110 and the bottom 59.7 becomes 60, giving 100 by 50 from (10, 10). A draft covering
    // the whole image means no crop, which is a step only if there was one. The draft at x = 200
    // touches the image's edge and is clipped to no width, which removes the crop; one wholly
    // outside is refused and crop mode goes on.
    const Case cases[] = {
        {"integral outwards", std::nullopt, QRectF(10.4, 10.6, 99.2, 49.1), QRectF(10, 10, 100, 50), true,
         true},
        {"whole image without crop", std::nullopt, QRectF(-5, -5, 300, 300), std::nullopt, false, true},
        {"whole image removes crop", QRectF(10, 10, 20, 20), QRectF(0, 0, 200, 100), std::nullopt, true,
         true},
        {"reset removes crop", QRectF(10, 10, 20, 20), std::nullopt, std::nullopt, true, true},
        {"clipped to the image", std::nullopt, QRectF(150, 50, 100, 100), QRectF(150, 50, 50, 50), true,
         true},
        {"too thin removes crop", QRectF(10, 10, 20, 20), QRectF(200, 0, 10, 50), std::nullopt, true, true},
        {"outside the image", QRectF(10, 10, 20, 20), QRectF(300, 300, 10, 10), QRectF(10, 10, 20, 20), false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFixture f(QSize(200, 100), 1, {}, c.before);
        // Sets the tool that leaving crop mode has to return to.
        f.state->setTool(ToolKind::rectangle);
        f.state->setTool(ToolKind::crop);
        if (c.draft)
            f.state->setCropDraft(c.draft);
        else
            f.state->resetCropDraft();
        f.state->applyCrop();
        EXPECT_EQ(f.state->document().cropRect, c.after);
        EXPECT_EQ(f.undoCount(), c.undoStep ? 1 : 0);
        if (c.undoStep) {
            EXPECT_EQ(f.undoText(), QStringLiteral("Crop"));
        }
        EXPECT_EQ(f.state->tool(), c.leavesCropMode ? ToolKind::rectangle : ToolKind::crop);
        if (!c.leavesCropMode) {
            // After a refused draft, cancelling is the way out: it restores the earlier tool and
            // leaves the stored crop as it was.
            f.state->cancelCrop();
            EXPECT_EQ(f.state->tool(), ToolKind::rectangle);
            EXPECT_EQ(f.state->document().cropRect, c.before);
        }
    }
}

TEST(EditorStateTest, DeleteSelectedRemovesTheSelectionAsOneStep) {
    const Annotation a = makeShape(AnnotationKind::line, {{0, 0}, {9, 9}});
    const Annotation b = makeShape(AnnotationKind::arrow, {{0, 0}, {9, 9}});
    EditorFixture f(QSize(50, 50), 1, {a, b});
    // With nothing selected, deleting is a no-op and leaves no empty step in the history.
    f.state->deleteSelected();
    EXPECT_EQ(f.annotations().size(), 2u);
    EXPECT_EQ(f.undoCount(), 0);
    f.state->setTool(ToolKind::select);
    f.state->setSelectedID(a.id);
    f.state->deleteSelected();
    ASSERT_EQ(f.annotations().size(), 1u);
    EXPECT_EQ(f.annotations()[0].id, b.id);
    EXPECT_FALSE(f.state->selectedID());
    EXPECT_EQ(f.undoText(), QStringLiteral("Delete"));
}

TEST(EditorStateTest, HoverColourTruncatesAndPublishesOnlyChanges) {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(QColor(255, 59, 48));
    image.setPixel(0, 0, qRgb(0, 0, 255));
    EditorFixture f(image.size(), 1, {}, std::nullopt, image);
    QSignalSpy published(f.state.get(), &EditorState::hoverColorChanged);

    // Truncation turns -0.5 into 0, so this reads the blue pixel at (0, 0). Rounding down would
    // give -1, which is outside the image.
    f.state->updateHover(QPointF(-0.5, 0.7));
    EXPECT_EQ(f.state->hoverColorString(), QStringLiteral("#0000FF"));
    for (double x : {5.0, 6.5, 12.0, 19.9})
        f.state->updateHover(QPointF(x, 5));
    EXPECT_EQ(f.state->hoverColorString(), QStringLiteral("#FF3B30"));
    // Blue once and red once: the four positions share a colour, so the last three publish
    // nothing.
    EXPECT_EQ(published.count(), 2);
    // The image is 20 pixels wide, so x = 20 is just past its last column. The colour is cleared,
    // which is the third signal; the call without a point finds it cleared already and adds none.
    f.state->updateHover(QPointF(20, 5));
    EXPECT_FALSE(f.state->hoverColor());
    f.state->updateHover(std::nullopt);
    EXPECT_EQ(published.count(), 3);
}

TEST(EditorStateTest, SmartErasePatchesTakeTheColourAroundThemWhenPlacedOrMoved) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary and ends with this statement, so it no longer holds the image
    // when the fixture receives it.
    QPainter(&image).fillRect(0, 0, 100, 100, QColor(0, 0, 255));
    EditorFixture f(image.size(), 1, {}, std::nullopt, image);
    const RGBAColor white(1, 1, 1, 1);

    Annotation patch = f.state->makeAnnotation(AnnotationKind::erase, {{20, 20}, {40, 40}});
    // The patch takes its colour from the image as it enters the document. It lies in the blue
    // left half; the move by 120 below puts it at x 140 to 160, in the white half, and the commit
    // samples again.
    f.state->apply(QStringLiteral("Add Smart Erase"), [&](auto& list) { list.push_back(patch); });
    EXPECT_EQ(f.annotations()[0].color, blue);

    f.state->beginInteractiveChange();
    f.state->mutateAnnotations([](auto& list) { list[0] = list[0].translated(QSizeF(120, 0)); });
    f.state->commitInteractiveChange(QStringLiteral("Move"));
    EXPECT_EQ(f.annotations()[0].color, white);

    f.state->undoStack().undo();
    EXPECT_EQ(f.annotations()[0].color, blue) << "undo restores the saved colour";

    // A patch whose points stay keeps its colour through other edits.
    f.state->apply(QStringLiteral("Paint"), [](auto& list) { list[0].color = teal; });
    EXPECT_EQ(f.annotations()[0].color, teal);
}

TEST(EditorStateTest, InsertedImagesFitSeventyPercentAndAreSelected) {
    struct Case {
        QSize image;
        double imageScale;
        std::optional<QRectF> crop;
        QPointF topLeft, bottomRight;
    };
    // The size is the picture's pixels times 2, the document's scale, divided by its own scale,
    // centred in the visible area. In the second row 400 by 300 becomes 800 by 600 around (1000,
    // 500). In the third row 4000 is cut to 70% of 2000, so 1400 by 350. In the last row the crop
    // counts instead of the image: 70% of its height of 100 gives 70 by 70 around (200, 150).
    const Case cases[] = {
        {{400, 300}, 2, std::nullopt, {800, 350}, {1200, 650}},
        {{400, 300}, 1, std::nullopt, {600, 200}, {1400, 800}},
        {{4000, 1000}, 2, std::nullopt, {300, 325}, {1700, 675}},
        {{100, 100}, 2, QRectF(100, 100, 200, 100), {165, 115}, {235, 185}},
    };
    for (const Case& c : cases) {
        EditorFixture f(QSize(2000, 1000), 2, {}, c.crop);
        QImage picture(c.image, QImage::Format_RGB32);
        picture.fill(Qt::green);
        f.state->insertImage({picture, c.imageScale});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.annotations().empty(); }, 10000));
        ASSERT_EQ(f.annotations().size(), 1u);
        const Annotation& a = f.annotations()[0];
        EXPECT_EQ(a.kind, AnnotationKind::image);
        EXPECT_EQ(a.points, (std::vector<QPointF>{c.topLeft, c.bottomRight}));
        EXPECT_EQ(a.color, RGBAColor::black());
        EXPECT_EQ(a.lineWidth, 0);
        ASSERT_TRUE(a.imageData);
        // Fitting changes the corner points alone; the stored data keeps the picture's full pixel
        // size.
        EXPECT_EQ(QImage::fromData(*a.imageData).size(), c.image);
        EXPECT_EQ(f.state->tool(), ToolKind::select);
        EXPECT_EQ(f.state->selectedID(), a.id);
        EXPECT_EQ(f.undoText(), QStringLiteral("Insert Image"));
    }

    EditorFixture f;
    // A null image is dropped: no annotation and no undo step.
    f.state->insertImage({QImage(), 1});
    EXPECT_TRUE(f.annotations().empty());
    EXPECT_EQ(f.undoCount(), 0);
}

// A photo of the pixel budget takes seconds to encode as PNG: the GUI thread
// neither encodes it nor decodes it again for the canvas. Images arrive in
// the order they were inserted, whichever is encoded first.
TEST(EditorStateTest, InsertedImagesAreEncodedOffTheGuiThreadAndKeptDecoded) {
    EditorFixture f(QSize(2000, 1000));
    QImage large(2400, 1800, QImage::Format_RGB32);
    // Random pixels hardly compress, which makes the large picture slow to encode and lets the
    // small one overtake it. The fixed seed gives the same picture in each run.
    QRandomGenerator random(7);
    for (int y = 0; y < large.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(large.scanLine(y));
        for (int x = 0; x < large.width(); ++x)
            row[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QImage small(30, 20, QImage::Format_RGB32);
    small.fill(Qt::green);
    f.state->insertImage({large, 1});
    f.state->insertImage({small, 1});
    EXPECT_TRUE(f.annotations().empty()) << "encoded within the call";

    ASSERT_TRUE(QTest::qWaitFor([&] { return f.annotations().size() == 2u; }, 20000));
    const QSize sizes[] = {large.size(), small.size()};
    // The large picture was inserted first and must come first, although the small one is likely
    // to be encoded sooner.
    for (size_t i = 0; i < 2; ++i) {
        const Annotation& a = f.annotations()[i];
        ASSERT_TRUE(a.imageData);
        EXPECT_EQ(QImage::fromData(*a.imageData).size(), sizes[i]);
        EXPECT_TRUE(EffectCache::hasDecoded(*a.imageData, a.id)) << "the canvas would decode it";
    }
    // The last arrival ends up selected, and the two insertions are separate steps that can be
    // undone one by one.
    EXPECT_EQ(f.state->selectedID(), f.annotations()[1].id);
    EXPECT_EQ(f.undoCount(), 2);
}
