/*
 * Drives a canvas view inside an editor window with synthetic mouse and key events, then checks
 * the document, the tool state, the undo stack, the delegate calls and the grabbed pixels.
 * CanvasFixture opens an image with the given annotations, attaches a recording delegate and
 * focuses the canvas; tests that need a particular image use EditorWindowFixture directly.
 * Positions are written in image coordinates and go through at() to become canvas widget
 * positions. The pixel and scrolling tests fix the magnification before they measure, because
 * their expected values depend on it. Work the canvas finishes later, such as refilling its cached
 * base, is awaited with qWaitFor.
 */
#include "EditorTestSupport.h"

#include "Editor/Model/Renderer.h"
#include "support/QtPrinting.h"

#include <QClipboard>
#include <QScrollBar>
#include <QTextEdit>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Counts what the canvas hands on to its window. A counter that stays at zero shows that the
// canvas used the key itself.
struct RecordingDelegate final : CanvasViewDelegate {
    void canvasViewDidPressReturn(CanvasView&) override { ++returns; }
    void canvasViewDidPressEscape(CanvasView&) override { ++escapes; }
    void canvasViewDidCopyColor(CanvasView&, const QString& text) override { colors.push_back(text); }
    int returns = 0;
    int escapes = 0;
    std::vector<QString> colors;
};

struct CanvasFixture : EditorWindowFixture {
    explicit CanvasFixture(std::vector<Annotation> annotations = {}, QSize size = QSize(400, 300)) {
        open(size, std::move(annotations));
        canvas().setDelegate(&delegate);
        canvas().setFocus();
    }
    // Sends the press and the release straight to the canvas, so both are handled before this
    // returns and shortcut lookup is bypassed. Qt does not derive the text from the key here: a
    // caller testing letters or digits has to pass it.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, m, text);
        QApplication::sendEvent(&canvas(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, m, text);
        QApplication::sendEvent(&canvas(), &release);
    }
    // With release false the button stays down, so the caller can look at the state in mid-drag
    // and must send the release itself.
    void drag(QPointF from, QPointF to, bool release = true) {
        QTest::mousePress(&canvas(), Qt::LeftButton, {}, at(from));
        // A move event names no changed button, only the buttons still held. Without LeftButton in
        // that second argument it would describe a plain hover instead of a drag.
        QMouseEvent move(QEvent::MouseMove, at(to), canvas().mapToGlobal(at(to)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&canvas(), &move);
        if (release)
            QTest::mouseRelease(&canvas(), Qt::LeftButton, {}, at(to));
    }
    RecordingDelegate delegate;
};

// QImage equality also compares the pixel format, so both sides of a comparison go through this
// first.
QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The stages run on one canvas and depend on their order: each Escape may undo only the innermost
// thing, and the delegate hears of it only when nothing is left.
TEST(CanvasViewTest, EscapeStepsBackOneThingAtATime) {
    CanvasFixture f({rectangleAt({200, 150, 60, 40}, true)});
    f.state().setTool(ToolKind::rectangle);

    // 1. A drag in progress: the half-drawn rectangle goes, the tool stays.
    f.drag({20, 20}, {80, 80}, false);
    // The rectangle being drawn is already in the document during the drag: the given one plus the
    // draft makes two.
    EXPECT_EQ(f.state().document().annotations.size(), 2u);
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.state().document().annotations.size(), 1u);
    EXPECT_EQ(f.state().tool(), ToolKind::rectangle);
    // Escape ended the drag but not the button press, so the button is let go before the next
    // stage begins.
    QTest::mouseRelease(&f.canvas(), Qt::LeftButton, {}, f.at({80, 80}));

    // 2. An area selection.
    bool completed = false;
    f.canvas().beginAreaSelection([&](QRectF) { completed = true; });
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.canvas().router().transientTool(), nullptr);
    EXPECT_FALSE(completed);

    // 3. Cropping: back to the tool before, crop unchanged.
    f.state().setTool(ToolKind::crop);
    f.state().setCropDraft(QRectF(10, 10, 50, 50));
    f.key(Qt::Key_Escape);
    // Rectangle was the tool in use when crop was chosen, so that is where Escape leads back to.
    EXPECT_EQ(f.state().tool(), ToolKind::rectangle);
    EXPECT_FALSE(f.state().document().cropRect);

    // 4. A selection.
    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(f.state().document().annotations[0].id);
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.state().selectedID());
    // Four Escapes have been sent by now, and each was used up by the canvas.
    EXPECT_EQ(f.delegate.escapes, 0);

    // 5. Nothing left: the window's Escape trigger.
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.delegate.escapes, 1);
}

// The same action has two meanings. With a crop draft open the canvas applies it and keeps the key
// to itself; once the draft is gone the next press goes to the delegate. The main Return key and
// the keypad Enter key are each used once.
TEST(CanvasViewTest, ReturnAppliesACropOrRunsTheEnterTrigger) {
    CanvasFixture f;
    f.state().setTool(ToolKind::crop);
    f.state().setCropDraft(QRectF(10, 20, 100, 50));
    f.key(Qt::Key_Return);
    EXPECT_EQ(f.delegate.returns, 0);
    ASSERT_TRUE(f.state().document().cropRect);
    EXPECT_EQ(*f.state().document().cropRect, QRectF(10, 20, 100, 50));
    EXPECT_EQ(f.canvas().shownRect(), QRectF(10, 20, 100, 50)) << "only the crop is shown";
    f.key(Qt::Key_Enter);
    EXPECT_EQ(f.delegate.returns, 1);
}

TEST(CanvasViewTest, TabCopiesTheColourUnderThePointer) {
    QImage image = filledImage(QSize(100, 100), QColor(0x12, 0xAB, 0xEF));
    // The plain fixture is used because the image needs one known fill, whose channels 12, AB and
    // EF are distinct and so show up any swap in the copied text.
    EditorWindowFixture base;
    base.controller->open(CapturedImage{image, 1}, QUuid::createUuid(), {}, std::nullopt);
    base.waitForLayout();
    RecordingDelegate delegate;
    base.canvas().setDelegate(&delegate);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // Outside the image nothing is copied.
    base.state().updateHover(QPointF(-5, -5));
    QTest::keyClick(&base.canvas(), Qt::Key_Tab);
    EXPECT_TRUE(delegate.colors.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QTest::mouseMove(&base.canvas(), base.at({50, 50}));
    // The hover colour need not be there as soon as the pointer has moved, so wait for it;
    // pressing Tab too early could find no colour to copy.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(base.state().hoverColor()); }, 5000));
    QTest::keyClick(&base.canvas(), Qt::Key_Tab);
    ASSERT_EQ(delegate.colors.size(), 1u);
    EXPECT_EQ(delegate.colors[0], QStringLiteral("#12ABEF"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("#12ABEF"));
    EXPECT_TRUE(base.canvas().hasFocus()) << "Tab stays on the canvas";
}

TEST(CanvasViewTest, SpacePansTheNextGestureButNotTheOneInProgress) {
    // The image is far larger than the window, so at magnification 1 the horizontal bar has a
    // range to move in.
    CanvasFixture f({}, QSize(3000, 2000));
    f.editor().setMagnification(1);
    f.state().setTool(ToolKind::rectangle);
    QScrollBar* h = f.editor().scrollView()->horizontalScrollBar();
    h->setValue(500);

    // Space pressed during a drag: the drag stays a rectangle.
    f.drag({600, 100}, {700, 200}, false);
    // Only the press is sent, so Space stays held through the end of this drag and the whole of
    // the next one.
    QKeyEvent spaceDown(QEvent::KeyPress, Qt::Key_Space, {}, QStringLiteral(" "));
    QApplication::sendEvent(&f.canvas(), &spaceDown);
    QTest::mouseRelease(&f.canvas(), Qt::LeftButton, {}, f.at({700, 200}));
    EXPECT_EQ(f.state().document().annotations.size(), 1u);
    // The bar has not moved, so the drag in progress was not turned into a pan halfway.
    EXPECT_EQ(h->value(), 500);

    // The next press pans: the image follows the pointer.
    const QPoint start = f.at({800, 300});
    QTest::mousePress(&f.canvas(), Qt::LeftButton, {}, start);
    // Moving the pointer 100 px to the left pulls the image along, which raises the scroll value
    // by 100, from 500 to 600.
    const QPoint moved = start - QPoint(100, 0);
    QMouseEvent move(QEvent::MouseMove, moved, f.canvas().mapToGlobal(moved), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(&f.canvas(), &move);
    EXPECT_EQ(h->value(), 600);
    // The pan has moved the canvas under the pointer, so the old local position no longer fits.
    // Mapping the global position back gives the right one: the canvas went 100 px left, so the
    // pointer is over the local point start again.
    QTest::mouseRelease(&f.canvas(), Qt::LeftButton, {},
                        f.canvas().mapFromGlobal(move.globalPosition().toPoint()));
    // Still the one rectangle from the first drag: a panning gesture draws nothing, although
    // rectangle is the tool.
    EXPECT_EQ(f.state().document().annotations.size(), 1u);
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, {}, QStringLiteral(" "));
    QApplication::sendEvent(&f.canvas(), &spaceUp);
    EXPECT_FALSE(f.canvas().isSpaceDown());
}

TEST(CanvasViewTest, LettersPickToolsAndDigitsPickSizes) {
    CanvasFixture f;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        ToolKind expected;
    };
    f.state().setTool(ToolKind::select);
    // The rows share one canvas and run in order. Control, Alt and Meta with R must leave select
    // in place, so they come before the first row that changes the tool; Shift+R counts as a plain
    // R. Control+R carries the control character 0x12, since R is the 18th letter. The last row
    // returns to select.
    const Case cases[] = {
        {Qt::Key_R, Qt::ControlModifier, QStringLiteral("\x12"), ToolKind::select},
        {Qt::Key_R, Qt::AltModifier, QStringLiteral("r"), ToolKind::select},
        {Qt::Key_R, Qt::MetaModifier, QStringLiteral("r"), ToolKind::select},
        {Qt::Key_R, Qt::ShiftModifier, QStringLiteral("R"), ToolKind::rectangle},
        {Qt::Key_P, {}, QStringLiteral("p"), ToolKind::pencil},
        {Qt::Key_C, {}, QStringLiteral("c"), ToolKind::crop},
        {Qt::Key_V, {}, QStringLiteral("v"), ToolKind::select},
    };
    for (const Case& c : cases) {
        f.key(c.key, c.modifiers, c.text);
        EXPECT_EQ(f.state().tool(), c.expected) << c.text.toStdString() << " " << int(c.modifiers);
    }

    f.state().setTool(ToolKind::pencil);
    f.key(Qt::Key_3, {}, QStringLiteral("3"));
    // Digits count from 1 and sizeIndex from 0, so the key 3 gives index 2.
    EXPECT_EQ(f.state().style(ToolKind::pencil).sizeIndex, 2);
    const auto before = f.settings.settings().toolStyles;
    f.state().setTool(ToolKind::ruler);
    f.key(Qt::Key_5, {}, QStringLiteral("5"));
    // A digit leaves the ruler's style at its default.
    EXPECT_EQ(f.state().style(ToolKind::ruler), ToolKinds::defaultStyle(ToolKind::ruler));
    f.state().setTool(ToolKind::select);
    f.key(Qt::Key_4, {}, QStringLiteral("4"));
    // With select active and nothing selected a digit has nothing to resize. The count also covers
    // the picks above: choosing a tool or a size for later drawing is not an undo step.
    EXPECT_EQ(f.state().undoStack().count(), 0);

    // An auto-repeated letter changes nothing.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, {}, QStringLiteral("a"), true);
    QApplication::sendEvent(&f.canvas(), &repeat);
    EXPECT_EQ(f.state().tool(), ToolKind::select);
}

TEST(CanvasViewTest, DeleteRemovesTheSelection) {
    CanvasFixture f({rectangleAt({20, 20, 60, 40}, true)});
    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(f.state().document().annotations[0].id);
    f.key(Qt::Key_Backspace);
    EXPECT_TRUE(f.state().document().annotations.empty());
    // The key was Backspace, but the undo entry is named after the action.
    EXPECT_EQ(f.state().undoStack().undoText(), QStringLiteral("Delete"));
}

TEST(CanvasViewTest, APressNearAnOutlineGrabsItAndTheMiddleDrawsANewOne) {
    CanvasFixture f({rectangleAt({100, 100, 200, 150}, false, 4)});
    // Both presses use the drawing tool, not select: where the press lands decides between moving
    // and drawing.
    f.state().setTool(ToolKind::rectangle);
    const QUuid id = f.state().document().annotations[0].id;
    // 3 points outside the outline's middle: grabbed and moved.
    f.drag({97 - 2, 150}, {107 - 2, 160});
    ASSERT_EQ(f.state().document().annotations.size(), 1u);
    // The pointer goes from (95, 150) to (105, 160), so the corner at (100, 100) shifts by the
    // same 10 and 10.
    EXPECT_EQ(f.state().document().annotations[0].points[0], QPointF(110, 110));
    EXPECT_EQ(f.state().selectedID(), id);
    // In the middle: a new rectangle, the selection cleared first.
    f.drag({200, 170}, {240, 200});
    EXPECT_EQ(f.state().document().annotations.size(), 2u);
    // This holds whether the new rectangle is selected or nothing is; only the old selection is
    // ruled out.
    EXPECT_NE(f.state().selectedID(), std::optional<QUuid>(id));
}

// The cached base plus the live part must draw exactly what export renders,
// before, during and after a drag in the middle of the stack.
TEST(CanvasViewTest, TheCachedBaseDrawsWhatTheRendererRenders) {
    // Eight rectangles step down the diagonal. Each is 40 by 25 and the next starts 45 further
    // right and 30 lower, so none overlap, and the last ends at (375, 255), inside the 400 by 300
    // image.
    std::vector<Annotation> list;
    for (int i = 0; i < 8; ++i)
        list.push_back(rectangleAt({20.0 + i * 45, 20.0 + i * 30, 40, 25}, i % 2 == 1, 3));
    CanvasFixture f(list);
    f.editor().setMagnification(1);
    // Folds the whole stack in at once, so the drag starts from a full cache that includes the
    // annotation about to move.
    f.canvas().consolidateBase();
    EXPECT_EQ(f.canvas().cachedAnnotationCount(), 8);
    f.state().setTool(ToolKind::select);

    // An ASSERT in a lambda leaves only the lambda, so a failed render is reported and the test
    // goes on. Magnification 1 lets the grab and the render be compared pixel by pixel.
    const auto matches = [&](const char* when) {
        const QImage shown = argb(f.canvas().grab().toImage());
        const auto expected = Renderer::render(f.state().document(), false);
        ASSERT_TRUE(expected);
        EXPECT_EQ(shown, argb(expected->image)) << when;
    };
    // Annotation 3 spans (155, 110) to (195, 135), and the press at (175, 122) hits its middle.
    // The button stays down for the checks that follow.
    f.drag({20 + 3 * 45 + 20, 20 + 3 * 30 + 12}, {200, 150}, false);
    f.state().setSelectedID(std::nullopt); // the outline is not exported
    // Makes sure the drag really moved the annotation; otherwise a stale cache would draw the
    // right picture by chance.
    EXPECT_NE(f.state().document().annotations[3].points[0], list[3].points[0]);
    matches("first frame, before any base fits");
    // The base holds a run from the bottom of the stack. With annotation 3 moving, only 0, 1 and 2
    // can be in it, hence a count of 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas().cachedAnnotationCount() == 3; }, 5000))
        << "the base below the dragged annotation";
    matches("frames from the base below the drag");
    QTest::mouseRelease(&f.canvas(), Qt::LeftButton, {}, f.at({200, 150}));
    f.state().setSelectedID(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.canvas().cachedAnnotationCount() == 8; }, 5000))
        << "a quiet moment folds the whole stack in again";
    matches("after the drag");
}

// Zoomed in, what settles into the cached base looks as it did while being
// drawn: strokes stay smooth at the zoom, and only the image's own pixels
// (and what the effects make of them) grow into blocks.
TEST(CanvasViewTest, ZoomedInSettledAnnotationsLookAsWhileDrawing) {
    // Neighbouring pixels get different colours, so a shift or a blend in the enlarged image
    // changes the comparison.
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x * 13 + y * 29) % 256));
    }
    const auto shape = [](AnnotationKind kind, QPointF from, QPointF to, double width) {
        Annotation a;
        a.kind = kind;
        a.color = RGBAColor(0.1, 0.3, 0.9, 1);
        a.lineWidth = width;
        a.points = {from, to};
        return a;
    };
    // The spotlight ends what the base may hold; everything below it is cached.
    const std::vector<Annotation> list{
        shape(AnnotationKind::blur, {2, 2}, {18, 12}, 3),
        shape(AnnotationKind::pixelate, {20, 2}, {34, 12}, 4),
        shape(AnnotationKind::erase, {36.5, 2.5}, {46, 10}, 0),
        shape(AnnotationKind::line, {3, 28}, {46, 15}, 2.5),
        shape(AnnotationKind::spotlight, {4, 16}, {22, 30}, 0),
    };
    for (const double zoom : {4.0, 8.0}) {
        SCOPED_TRACE(zoom);
        EditorWindowFixture f;
        f.controller->open(CapturedImage{image, 1}, QUuid::createUuid(), list, std::nullopt);
        f.waitForLayout();
        f.editor().setMagnification(zoom);
        // The block arithmetic below relies on the exact zoom, so stop here if the editor settled
        // on another one.
        ASSERT_EQ(f.canvas().magnification(), zoom);
        CanvasView& canvas = f.canvas();

        // A line drawn with the tool, seen in the middle of its drag.
        f.state().setTool(ToolKind::line);
        QTest::mousePress(&canvas, Qt::LeftButton, {}, f.at({5, 4}));
        const QPoint to = f.at({31, 20});
        QMouseEvent move(QEvent::MouseMove, to, canvas.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&canvas, &move);
        // Clears the selection in mid-drag, and again after the release, so that selection marks
        // cannot make the two grabs differ.
        f.state().setSelectedID(std::nullopt);
        const QImage drawing = argb(canvas.grab().toImage());
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
        f.state().setSelectedID(std::nullopt);

        canvas.consolidateBase();
        // The document now holds six annotations, the five given and the drawn line on top. The
        // spotlight has index 4, so the base stops at the four below it.
        ASSERT_EQ(canvas.cachedAnnotationCount(), 4);
        const QImage settled = argb(canvas.grab().toImage());
        EXPECT_EQ(settled, drawing);

        // The cached line's edge is antialiased inside each image pixel, not
        // one colour per zoom x zoom block (the grid lines at 8x lie on the
        // block borders, left out here).
        const int block = int(zoom);
        int smoothPixels = 0;
        // The cached line crosses this window from about y 19 at x 32 to about y 15 at x 45. The
        // window lies right of the spotlight, which ends at x 22, and of the drawn line's end at x
        // 31.
        for (int py = 13; py < 24; ++py) {
            for (int px = 32; px < 46; ++px) {
                // An empty rectangle at the image pixel gives the top left corner of its block in
                // the widget.
                const QPoint corner = canvas.widgetRect(QRectF(px, py, 0, 0)).topLeft().toPoint();
                const QRgb first = settled.pixel(corner + QPoint(1, 1));
                bool uniform = true;
                // Compares the inside of the block only, one pixel in from each border: offsets 1
                // to 2 at zoom 4 and 1 to 6 at zoom 8.
                for (int dy = 1; dy < block - 1 && uniform; ++dy) {
                    for (int dx = 1; dx < block - 1 && uniform; ++dx)
                        uniform = settled.pixel(corner + QPoint(dx, dy)) == first;
                }
                smoothPixels += uniform ? 0 : 1;
            }
        }
        // The window covers 14 by 11 image pixels. A cache drawn at image size and then enlarged
        // would leave each block in one colour and count 0.
        EXPECT_GE(smoothPixels, 10);
    }
}

TEST(CanvasViewTest, DrawingShowsCheckerboardOnlyBehindTransparency) {
    EditorWindowFixture f;
    f.controller->open(CapturedImage{filledImage(QSize(64, 64), Qt::transparent, QImage::Format_ARGB32), 1},
                       QUuid::createUuid(), {}, std::nullopt);
    f.waitForLayout();
    f.editor().setMagnification(1);
    const QImage transparent = argb(f.canvas().grab().toImage());
    const double ppp = f.canvas().pixelsPerPoint();
    // A checkerboard square is 8 points wide, so its size in grabbed pixels depends on the pixel
    // ratio. Sampling one pixel past each border gives grey at (0, 0), white one square to the
    // right, and grey again diagonally below.
    const int side = int(8 * ppp);
    EXPECT_EQ(transparent.pixel(1, 1), qRgb(219, 219, 219));
    EXPECT_EQ(transparent.pixel(side + 1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(transparent.pixel(side + 1, side + 1), qRgb(219, 219, 219));

    f.open(QSize(64, 64));
    f.editor().setMagnification(1);
    const QImage opaque = argb(f.canvas().grab().toImage());
    // This same pixel was grey above, so white here means that the image covers the board.
    EXPECT_EQ(opaque.pixel(1, 1), qRgb(255, 255, 255));
}

TEST(CanvasViewTest, TheEditedTextAndItsSelectionAreNotDrawn) {
    CanvasFixture f({textAt({20, 20}, QStringLiteral("Hidden"), 30)});
    f.editor().setMagnification(1);
    const QImage with = argb(f.canvas().grab().toImage());
    f.canvas().beginTextEditing(f.state().document().annotations[0]);
    // grab() also renders child widgets, so the inline editor would put the text back into the
    // picture.
    f.canvas().textEditor()->hide();
    const QImage without = argb(f.canvas().grab().toImage());
    // Shows that the text was visible before editing, without which the next check would prove
    // little.
    EXPECT_NE(with, without);
    EXPECT_EQ(without, argb(filledImage(QSize(400, 300))));
}

// A drag begun in the grey margin beside the image draws for every drag tool,
// from the nearest point of the image; a plain click there places nothing and
// gives the canvas the keys, and so does a drag with the tools that place by
// a click, unless another tool stands in for them meanwhile.
TEST(CanvasViewTest, ADragBegunBesideTheImageDrawsWithEveryDragTool) {
    // Sends events to the scroll area's viewport, because a press beside the image does not land
    // on the canvas. Positions are therefore viewport coordinates, taken from the canvas geometry.
    struct Margin {
        CanvasFixture& f;
        QWidget* viewport() { return f.editor().scrollView()->viewport(); }
        void send(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            // The buttons argument is the state after the event, so a press passes LeftButton and
            // a release passes none.
            QMouseEvent event(type, at, viewport()->mapToGlobal(at),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
            QApplication::sendEvent(viewport(), &event);
        }
        // From 30 px left of the image, level with its middle, to its middle.
        void drag() {
            const QRect canvas = f.canvas().geometry();
            // The start is 20 px above the middle and the end 20 px below it, so the shape has a
            // height as well as a width.
            const QPoint from(canvas.left() - 30, canvas.center().y() - 20);
            const QPoint to = canvas.center() + QPoint(30, 20);
            send(QEvent::MouseButtonPress, from, Qt::LeftButton);
            for (int i = 1; i <= 4; ++i)
                send(QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, to, Qt::NoButton);
        }
        void click() {
            const QPoint at(f.canvas().geometry().left() - 30, f.canvas().geometry().center().y());
            send(QEvent::MouseButtonPress, at, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        }
    };

    for (const ToolKind tool : ToolKinds::all) {
        const std::optional<AnnotationKind> kind = ToolKinds::annotationKind(tool);
        // Skips tools that make no annotation, and the two that place by a click; crop, text and
        // counter are tried further down.
        if (!kind || tool == ToolKind::text || tool == ToolKind::counter)
            continue;
        SCOPED_TRACE(ToolKinds::toString(tool).toStdString());
        CanvasFixture f({}, QSize(200, 120));
        // The drag starts 30 px left of the image, so a narrower margin could put the press
        // outside the viewport.
        ASSERT_GT(f.canvas().geometry().left(), 40) << "the image must leave a margin";
        f.state().setTool(tool);
        Margin{f}.drag();
        ASSERT_EQ(f.state().document().annotations.size(), 1u);
        const Annotation& drawn = f.state().document().annotations.front();
        EXPECT_EQ(drawn.kind, *kind);
        // It starts at the image's left edge.
        EXPECT_NEAR(drawn.points.front().x(), 0, 1);
    }

    // A crop and a "Text from Area" rectangle, from the edge.
    {
        CanvasFixture f({}, QSize(200, 120));
        f.state().setTool(ToolKind::crop);
        Margin{f}.drag();
        ASSERT_TRUE(f.state().cropDraft());
        EXPECT_NEAR(f.state().cropDraft()->left(), 0, 1);
        std::optional<QRectF> area;
        // Rectangle is chosen on purpose: if the area selection did not take over the drag, an
        // annotation would appear and the last check would fail.
        f.state().setTool(ToolKind::rectangle);
        f.canvas().beginAreaSelection([&](QRectF r) { area = r; });
        Margin{f}.drag();
        ASSERT_TRUE(area);
        EXPECT_NEAR(area->left(), 0, 1);
        // The drag ends right of the image's middle, so the area is wider than half of the 200.
        EXPECT_GT(area->width(), 100);
        EXPECT_TRUE(f.state().document().annotations.empty());
    }

    // A click beside the image with the text and counter tools: nothing.
    for (const ToolKind tool : {ToolKind::text, ToolKind::counter, ToolKind::rectangle}) {
        CanvasFixture f({}, QSize(200, 120));
        f.state().setTool(tool);
        // The fixture has already focused the canvas, so focus is moved away first; otherwise the
        // check after the click would pass without the click doing anything.
        f.editor().scrollView()->setFocus();
        Margin{f}.click();
        EXPECT_TRUE(f.state().document().annotations.empty());
        EXPECT_FALSE(f.canvas().isEditingText());
        EXPECT_TRUE(f.canvas().hasFocus());
        // Nor a drag with them: they place by a click on the image.
        if (tool != ToolKind::rectangle) {
            Margin{f}.drag();
            EXPECT_TRUE(f.state().document().annotations.empty());
            EXPECT_FALSE(f.canvas().isEditingText());
            // "Text from Area" chosen while they are the tool selects from
            // the edge all the same, and places nothing either.
            std::optional<QRectF> area;
            f.canvas().beginAreaSelection([&](QRectF r) { area = r; });
            Margin{f}.drag();
            ASSERT_TRUE(area);
            EXPECT_NEAR(area->left(), 0, 1);
            EXPECT_TRUE(f.state().document().annotations.empty());
            EXPECT_FALSE(f.canvas().isEditingText());
        }
    }
}
