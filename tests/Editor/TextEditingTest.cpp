/*
 * Tests typing text directly on the canvas. A click with the text tool, or beginTextEditing(),
 * puts a QTextEdit over the image; keys go to that overlay, and Return, Escape or a click
 * elsewhere ends the edit. The outcome is then read from the document's annotations and the undo
 * stack: text is added, replaced or deleted as one step, and an edit that changes nothing leaves
 * no step.
 */
#include "EditorTestSupport.h"

#include "support/QtPrinting.h"

#include <QClipboard>
#include <QTextEdit>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// Opens the window before choosing the tool, as the tool is set on the state of the opened editor.
struct TextFixture : EditorWindowFixture {
    explicit TextFixture(std::vector<Annotation> annotations = {}) {
        open(QSize(400, 300), std::move(annotations));
        state().setTool(ToolKind::text);
    }
    // Hides the base fixture's editor(). In tests that use EditorWindowFixture directly, that name
    // gives the object that takes setMagnification(), not the text overlay.
    QTextEdit* editor() { return canvas().textEditor(); }
    // Takes a position in image coordinates; at() turns it into the point on the canvas widget.
    void click(QPointF image) { QTest::mouseClick(&canvas(), Qt::LeftButton, {}, at(image)); }
    const std::vector<Annotation>& annotations() { return state().document().annotations; }
};

} // namespace

TEST(TextEditingTest, ReturnAddsTheTrimmedTextAsOneStep) {
    TextFixture f;
    f.click({100, 100});
    ASSERT_TRUE(f.editor());
    EXPECT_TRUE(f.editor()->hasFocus());
    // The spaces on both sides are there to be trimmed: "  word  " is stored as "word".
    QTest::keyClicks(f.editor(), QStringLiteral("  word  "));
    QTest::keyClick(f.editor(), Qt::Key_Return);
    EXPECT_FALSE(f.canvas().isEditingText());
    ASSERT_EQ(f.annotations().size(), 1u);
    EXPECT_EQ(f.annotations()[0].text, QStringLiteral("word"));
    EXPECT_EQ(f.annotations()[0].kind, AnnotationKind::text);
    EXPECT_EQ(f.state().undoStack().count(), 1);
    EXPECT_EQ(f.state().undoStack().undoText(), QStringLiteral("Add Text"));
    // Focus has to return to the canvas, or the next keys would not reach it.
    EXPECT_TRUE(f.canvas().hasFocus());

    // Nothing typed: nothing added, no step.
    f.click({200, 200});
    QTest::keyClick(f.editor(), Qt::Key_Return);
    EXPECT_EQ(f.annotations().size(), 1u);
    EXPECT_EQ(f.state().undoStack().count(), 1);
}

TEST(TextEditingTest, ShiftReturnBreaksTheLineAndEscapeKeepsTheText) {
    TextFixture f;
    f.click({100, 100});
    QTest::keyClicks(f.editor(), QStringLiteral("one"));
    // Measured while there is one line, for comparison after the line break.
    const int height = f.editor()->height();
    QTest::keyClick(f.editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(f.canvas().isEditingText());
    EXPECT_GT(f.editor()->height(), height) << "the overlay grows with its text";
    QTest::keyClicks(f.editor(), QStringLiteral("two"));
    // Escape ends the edit like Return does and does not discard what was typed.
    QTest::keyClick(f.editor(), Qt::Key_Escape);
    EXPECT_FALSE(f.canvas().isEditingText());
    ASSERT_EQ(f.annotations().size(), 1u);
    EXPECT_EQ(f.annotations()[0].text, QStringLiteral("one\ntwo"));
}

TEST(TextEditingTest, EditingAnExistingTextReplacesDeletesOrLeavesIt) {
    TextFixture f({textAt({50, 50}, QStringLiteral("Old"))});
    // A copy, not a reference, because the edits below change the list of annotations.
    const Annotation old = f.annotations()[0];

    // Unchanged: no step.
    f.canvas().beginTextEditing(old);
    EXPECT_EQ(f.state().editingID(), old.id);
    // Since the whole text is selected on entry, typing replaces it and a single Backspace empties
    // it; the next two cases depend on this.
    EXPECT_EQ(f.editor()->textCursor().selectedText(), QStringLiteral("Old")) << "all selected";
    QTest::keyClick(f.editor(), Qt::Key_Return);
    EXPECT_EQ(f.state().undoStack().count(), 0);
    EXPECT_FALSE(f.state().editingID());

    // Typing replaces the selected text.
    f.canvas().beginTextEditing(f.annotations()[0]);
    QTest::keyClicks(f.editor(), QStringLiteral("New"));
    QTest::keyClick(f.editor(), Qt::Key_Return);
    EXPECT_EQ(f.annotations()[0].text, QStringLiteral("New"));
    EXPECT_EQ(f.state().undoStack().undoText(), QStringLiteral("Edit Text"));

    // Erased: removed, and undo brings it back.
    f.canvas().beginTextEditing(f.annotations()[0]);
    QTest::keyClick(f.editor(), Qt::Key_Backspace);
    QTest::keyClick(f.editor(), Qt::Key_Return);
    // Committing an emptied text deletes the annotation instead of keeping one with no text.
    EXPECT_TRUE(f.annotations().empty());
    EXPECT_EQ(f.state().undoStack().undoText(), QStringLiteral("Delete Text"));
    f.state().undoStack().undo();
    ASSERT_EQ(f.annotations().size(), 1u);
    EXPECT_EQ(f.annotations()[0].text, QStringLiteral("New"));

    // A text without points cannot be edited in place.
    Annotation pointless = textAt({0, 0}, QStringLiteral("x"));
    pointless.points.clear();
    f.canvas().beginTextEditing(pointless);
    EXPECT_FALSE(f.canvas().isEditingText());
}

TEST(TextEditingTest, AClickOnTheCanvasOnlyCommits) {
    TextFixture f;
    f.click({100, 100});
    QTest::keyClicks(f.editor(), QStringLiteral("first"));
    // This click lands outside the overlay and is used up by the commit, so the same click has to
    // be repeated to start a new text.
    f.click({300, 200});
    EXPECT_FALSE(f.canvas().isEditingText()) << "that click started nothing";
    ASSERT_EQ(f.annotations().size(), 1u);
    f.click({300, 200});
    EXPECT_TRUE(f.canvas().isEditingText()) << "the next click works normally";
}

TEST(TextEditingTest, CtrlCWithASelectionCopiesTheTextNotTheImage) {
    EditorWindowFixture f;
    // The executor runs a copy on the copy shortcut and is installed before the window opens. An
    // image copied by mistake would show up in f.copied.
    f.useExecutor(copyOn(WorkflowTrigger::copyShortcut));
    f.open();
    f.canvas().beginTextEditing(QPointF(50, 50));
    QTest::keyClicks(f.canvas().textEditor(), QStringLiteral("hello"));
    f.canvas().textEditor()->selectAll();
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it
    // makes the key arrive as a normal key press, so the window's Copy shortcut does not fire. It
    // is sent by hand here so that the accepted flag can be read.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(f.canvas().textEditor(), &override);
    EXPECT_TRUE(override.isAccepted()) << "the text answers Copy itself";
    QTest::keyClick(f.canvas().textEditor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_TRUE(f.canvas().isEditingText());
    EXPECT_TRUE(f.copied.empty());

    // Without a selection, Copy is the editor's.
    QTextCursor cursor = f.canvas().textEditor()->textCursor();
    // textCursor() returns a copy, so clearing its selection has no effect on the overlay until it
    // is set back.
    cursor.clearSelection();
    f.canvas().textEditor()->setTextCursor(cursor);
    QKeyEvent second(QEvent::ShortcutOverride, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(f.canvas().textEditor(), &second);
    // Left unaccepted, the key remains available to the editor's own Copy shortcut.
    EXPECT_FALSE(second.isAccepted());
}

TEST(TextEditingTest, ANewTextTakesTheToolSizeTimesTheDocumentScale) {
    EditorWindowFixture f;
    AppSettings s;
    ToolStyle style = ToolKinds::defaultStyle(ToolKind::text);
    style.sizeIndex = 4;
    s.toolStyles.insert(QStringLiteral("text"), style);
    f.settings.setSettings(s);
    // The settings are stored before opening so that the new state picks them up. The last
    // argument is the document scale: size index 4 stands for 42 points, and 42 × 2 gives a font
    // size of 84.
    f.open(QSize(800, 600), {}, std::nullopt, 2);
    f.editor().setMagnification(1);
    // The stored point ends up left of the click at x = 100: 0.4 × 84 = 33.6 rounds to 34, giving
    // 66.
    f.canvas().beginTextEditing(QPointF(100, 100));
    QTest::keyClicks(f.canvas().textEditor(), QStringLiteral("Big"));
    // 42 points on screen at magnification 1: 84 image pixels shown at
    // 84 / pixels-per-point widget pixels.
    EXPECT_EQ(f.canvas().textEditor()->font().pixelSize(), qRound(84 / f.canvas().pixelsPerPoint()));
    f.canvas().commitTextEditing();
    ASSERT_EQ(f.state().document().annotations.size(), 1u);
    EXPECT_EQ(f.state().document().annotations[0].fontSize, 84);
    // The first line is centred on the click; the text starts at its x.
    EXPECT_EQ(f.state().document().annotations[0].points[0].x(), 100 - std::round(0.4 * 84));
}

TEST(TextEditingTest, TheInsertionPointTakesTheTextColour) {
    TextFixture f;
    // Two different colours are tried, so an insertion point with a fixed colour cannot pass both
    // rounds.
    for (const RGBAColor& colour : {RGBAColor::red(), RGBAColor(QColor(30, 200, 60))}) {
        // Set before the click, so that the new text starts with this colour.
        f.state().setColor(colour);
        f.click({100, 100});
        ASSERT_TRUE(f.editor());
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.editor()->hasFocus(); }, 5000));
        // Nothing typed: the blinking insertion point is all the overlay draws.
        int caret = 0, other = 0;
        // The insertion point blinks, and a single picture could fall into its dark phase. The
        // overlay is therefore grabbed repeatedly, for up to three seconds, until something is
        // drawn.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage shot =
                    f.editor()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < shot.height(); ++y) {
                    for (int x = 0; x < shot.width(); ++x) {
                        const QColor c = QColor::fromRgba(shot.pixel(x, y));
                        // Skips the transparent background and faint pixels, whose colour would
                        // not be reliable.
                        if (c.alpha() >= 128)
                            (c.rgb() == colour.qColor().rgb() ? caret : other) += 1;
                    }
                }
                return caret + other > 0;
            },
            3000))
            << "the overlay drew nothing";
        EXPECT_GT(caret, 0) << "no insertion point in the text's colour";
        EXPECT_EQ(other, 0) << "an insertion point in another colour";
        // Ends the empty edit. If it stayed open, the click of the next round would just commit it
        // and open no new overlay.
        QTest::keyClick(f.editor(), Qt::Key_Escape);
    }
}
