/*
 * Exercises the window controller through a whole document's life: opening, editing, triggering
 * workflows, undoing, closing and being replaced. Much of it concerns when a document is reported,
 * either after a debounce or at once on a trigger, flush, close or replacement, with text still
 * being typed committed first. Tests clear the recorded reports after their setup, so the counts
 * cover just the step under test. Where work finishes on a later turn of the event loop, they poll
 * for it with a timeout.
 */
#include "EditorTestSupport.h"

#include "Editor/Model/Renderer.h"
#include "Editor/StyleControls.h"
#include "Editor/ToolbarView.h"
#include "support/QtPrinting.h"

#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTextEdit>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

void type(QWidget* widget, const QString& text) {
    QTest::keyClicks(widget, text);
}

} // namespace

TEST(EditorWindowControllerTest, OpeningReportsTheOldDocumentBeforeTheNewModel) {
    EditorWindowFixture f;
    const QUuid first = f.open();
    // Kept for comparing addresses; the second open replaces this model, so the pointer must not
    // be dereferenced after that.
    EditorState* firstState = &f.state();
    // The edit leaves a debounced report pending. Opening the next document has to deliver it
    // under the first id, or the change would be lost or credited to the wrong document.
    f.state().apply(QStringLiteral("Add"), [](auto& list) { list.push_back(rectangleAt({10, 10, 50, 40})); });
    f.reports.clear();
    EditorState* stateAtReport = nullptr;
    // The callback runs inside open(), so this captures which model the controller holds at the
    // moment of the report. It stays null if no report comes.
    f.onReport = [&] { stateAtReport = f.controller->state(); };

    const QRect frame = f.controller->window()->geometry();
    const QUuid second = f.open(QSize(200, 100));
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].id, first);
    EXPECT_EQ(f.reports[0].annotations.size(), 1u);
    EXPECT_EQ(stateAtReport, firstState) << "reported while the old model was still open";
    EXPECT_EQ(f.controller->historyID(), second);
    EXPECT_TRUE(f.state().document().annotations.empty());
    EXPECT_EQ(f.state().undoStack().count(), 0) << "a fresh undo history";
    EXPECT_EQ(f.controller->window()->geometry(), frame) << "the visible window keeps its frame";
}

TEST(EditorWindowControllerTest, OpeningCommitsTheTextBeingTyped) {
    EditorWindowFixture f;
    const QUuid first = f.open();
    f.canvas().beginTextEditing(QPointF(50, 50));
    type(f.canvas().textEditor(), QStringLiteral("Typed"));
    f.reports.clear();
    // Nothing commits the text explicitly here; open() itself must end the edit and put the text
    // into the first document before reporting it.
    f.open();
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].id, first);
    ASSERT_EQ(f.reports[0].annotations.size(), 1u);
    EXPECT_EQ(f.reports[0].annotations[0].text, QStringLiteral("Typed"));
}

TEST(EditorWindowControllerTest, EditsAreReportedOnceAfterTheLastOneSettles) {
    EditorWindowFixture f;
    const QUuid id = f.open();
    f.reports.clear();
    for (int i = 0; i < 10; ++i) {
        f.state().apply(QStringLiteral("Add"), [i](auto& list) {
            list.push_back(rectangleAt({10.0 + i, 10, 50, 40}));
        });
        // The gap has to stay shorter than the debounce, or a report would go out in the middle of
        // the burst.
        QTest::qWait(20);
    }
    EXPECT_TRUE(f.reports.empty()) << "nothing before the debounce settles";
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.reports.size() == size_t(1); }, 5000));
    EXPECT_EQ(f.reports[0].id, id);
    EXPECT_EQ(f.reports[0].annotations.size(), 10u);
    // Waiting a full debounce and some margin gives a surplus second report time to show up before
    // the count is checked again.
    QTest::qWait(EditorWindowController::debounceMs + 200);
    EXPECT_EQ(f.reports.size(), 1u) << "one report for the whole burst";
}

TEST(EditorWindowControllerTest, ATriggerReportsAtOnceAndTheDebounceAgainLater) {
    EditorWindowFixture f;
    f.useExecutor(copyOn(WorkflowTrigger::copyShortcut));
    f.open();
    f.reports.clear();
    f.state().apply(QStringLiteral("Add"), [](auto& list) { list.push_back(rectangleAt({10, 10, 50, 40})); });
    f.controller->copy();
    EXPECT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.copied.size(), 1u);
    // The debounced report still follows the immediate one, so a single edit reaches the receiver
    // twice and it has to cope with the repeat.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.reports.size() == size_t(2); }, 5000));
}

TEST(EditorWindowControllerTest, ATriggerWithAnOpenEditIncludesTheTypedText) {
    EditorWindowFixture f;
    f.useExecutor(copyOn(WorkflowTrigger::copyShortcut));
    f.open();
    f.canvas().beginTextEditing(QPointF(60, 60));
    type(f.canvas().textEditor(), QStringLiteral("Hello"));
    f.reports.clear();
    // Ctrl+C with nothing selected in the text is the editor's copy.
    QTextCursor cursor = f.canvas().textEditor()->textCursor();
    cursor.clearSelection();
    // textCursor() returns a copy, so clearing the selection has no effect on the widget until the
    // cursor is set back.
    f.canvas().textEditor()->setTextCursor(cursor);
    f.controller->copy();

    ASSERT_EQ(f.reports.size(), 1u);
    ASSERT_EQ(f.reports[0].annotations.size(), 1u);
    EXPECT_EQ(f.reports[0].annotations[0].text, QStringLiteral("Hello"));
    ASSERT_EQ(f.copied.size(), 1u);
    // Rendered after copy(), when the document already contains the committed text. Both images
    // are converted to one format because QImage treats different formats as unequal.
    const auto expected = Renderer::render(f.state().document(), false);
    ASSERT_TRUE(expected);
    EXPECT_EQ(f.copied[0].image.convertToFormat(QImage::Format_ARGB32),
              expected->image.convertToFormat(QImage::Format_ARGB32));
    // Guards the comparison above, which would also pass if the text were missing from both
    // images.
    EXPECT_NE(f.copied[0].image.convertToFormat(QImage::Format_ARGB32),
              filledImage(QSize(400, 300)).convertToFormat(QImage::Format_ARGB32))
        << "the text is in the image";
}

TEST(EditorWindowControllerTest, ImageBasedActionsApplyThePendingCropFirst) {
    EditorWindowFixture f;
    // The save trigger is mapped to the copy action, so save() leaves an image in the copied
    // vector whose size can be checked.
    f.useExecutor(copyOn(WorkflowTrigger::saveShortcut));
    const QRectF draft(20, 30, 100, 50);
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<QSize()> produced;
    };
    const Case cases[] = {
        {"pin", [&] { f.controller->pinImage(); }, [&] { return f.pinned.back().image.size(); }},
        {"workflow", [&] { f.controller->save(); }, [&] { return f.copied.back().image.size(); }},
        {"drag file",
         [&] {
             const auto url = f.editor().actions().makeDragFile();
             ASSERT_TRUE(url);
             // The file is read back from disk, so the size checked is that of the written image.
             // It goes into the pinned vector merely to reuse that recorder.
             f.pinned.push_back(CapturedImage{QImage(url->toLocalFile()), 1});
         },
         [&] { return f.pinned.back().image.size(); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a new uncropped 400 by 300 document, so a result of 100 by 50 can
        // come only from this round's draft.
        f.open();
        f.state().setTool(ToolKind::crop);
        f.state().setCropDraft(draft);
        c.act();
        EXPECT_EQ(c.produced(), QSize(100, 50)) << c.name;
        EXPECT_NE(f.state().tool(), ToolKind::crop) << c.name;
        // The draft must have become the document's own crop, not just have been applied to the
        // produced image.
        ASSERT_TRUE(f.state().document().cropRect) << c.name;
    }
}

TEST(EditorWindowControllerTest, ClosingThenReopeningInOneTurnKeepsTheNewDocument) {
    EditorWindowFixture f;
    f.open();
    f.controller->window()->close();
    // The close has scheduled its teardown but the event loop has not run yet. That teardown must
    // notice the new document and leave it alone; the wait below gives it the chance to run.
    const QUuid second = f.open(QSize(123, 45));
    QTest::qWait(50);
    ASSERT_TRUE(f.controller->hasDocument());
    EXPECT_EQ(f.state().document().image.size(), QSize(123, 45));
    EXPECT_EQ(f.controller->historyID(), second);
    EXPECT_TRUE(f.controller->window()->isVisible());

    // A plain close tears the document down on the next turn.
    f.controller->window()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.controller->hasDocument(); }, 5000));
    // With no document left there is nothing to raise, and the call says so by returning false.
    EXPECT_FALSE(f.controller->bringToFront());
}

TEST(EditorWindowControllerTest, ClosingCommitsTheEditAndReports) {
    EditorWindowFixture f;
    const QUuid id = f.open();
    f.canvas().beginTextEditing(QPointF(50, 50));
    type(f.canvas().textEditor(), QStringLiteral("Bye"));
    f.reports.clear();
    f.controller->window()->close();
    // No wait stands between the close and this check: the report has to be made during close()
    // itself, before the deferred teardown removes the document.
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_EQ(f.reports[0].id, id);
    ASSERT_EQ(f.reports[0].annotations.size(), 1u);
    EXPECT_EQ(f.reports[0].annotations[0].text, QStringLiteral("Bye"));
}

TEST(EditorWindowControllerTest, FlushDocumentReportsTheTypedTextAtOnce) {
    EditorWindowFixture f;
    f.open();
    f.canvas().beginTextEditing(QPointF(50, 50));
    type(f.canvas().textEditor(), QStringLiteral("Now"));
    f.reports.clear();
    // The check follows without running the event loop, so the flush has to commit the text and
    // report it synchronously.
    f.controller->flushDocument();
    ASSERT_EQ(f.reports.size(), 1u);
    ASSERT_EQ(f.reports[0].annotations.size(), 1u);
    EXPECT_EQ(f.reports[0].annotations[0].text, QStringLiteral("Now"));
    EXPECT_FALSE(f.canvas().isEditingText());
}

TEST(EditorWindowControllerTest, ADocumentWithoutHistoryIsNeverReported) {
    EditorWindowFixture f;
    // The fixture's open() creates an id each time, so the controller is called directly to pass
    // none. Flush, close and the debounce are then all given a chance to report.
    f.controller->open(CapturedImage{filledImage(QSize(100, 100)), 1}, std::nullopt, {}, std::nullopt);
    f.waitForLayout();
    f.state().apply(QStringLiteral("Add"), [](auto& list) { list.push_back(rectangleAt({10, 10, 50, 40})); });
    f.controller->flushDocument();
    f.controller->window()->close();
    QTest::qWait(EditorWindowController::debounceMs + 200);
    EXPECT_TRUE(f.reports.empty());
}

TEST(EditorWindowControllerTest, UndoWithAnOpenEditCommitsItFirst) {
    EditorWindowFixture f;
    f.open(QSize(400, 300), {textAt({40, 40}, QStringLiteral("Old"))});
    const QUuid id = f.state().document().annotations[0].id;
    f.canvas().beginTextEditing(f.state().document().annotations[0]);
    type(f.canvas().textEditor(), QStringLiteral("New"));
    // The open edit becomes an undo step of its own and that step is then undone, which takes the
    // text from "New" back to "Old". Undoing without the commit would act on an earlier step or
    // lose the typing.
    f.controller->undo();
    EXPECT_FALSE(f.canvas().isEditingText());
    ASSERT_EQ(f.state().document().annotations.size(), 1u) << "the edited text is never removed";
    EXPECT_EQ(f.state().document().annotations[0].id, id);
    EXPECT_EQ(f.state().document().annotations[0].text, QStringLiteral("Old"));
    f.controller->redo();
    // Exactly "New" also shows that typing into an existing text replaced it; otherwise "Old"
    // would still be part of the result.
    EXPECT_EQ(f.state().document().annotations[0].text, QStringLiteral("New"));

    // Ctrl+Z typed into the text reaches the window, not the text's own undo.
    f.canvas().beginTextEditing(QPointF(200, 200));
    QTest::keyClicks(f.canvas().textEditor(), QStringLiteral("Fresh"));
    // Qt sends ShortcutOverride to the focused widget before it tries shortcuts. Accepting it
    // would claim the key for the text editor, so leaving it unaccepted lets the window's undo
    // shortcut fire.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    QApplication::sendEvent(f.canvas().textEditor(), &override);
    EXPECT_FALSE(override.isAccepted());
}

TEST(EditorWindowControllerTest, InitialFrameFollowsTheImageAndTheScreen) {
    const QRect visible(0, 25, 1440, 875);
    const QRect small = EditorWindowController::frameFor(QSize(400, 200), visible, 2);
    EXPECT_EQ(small.size(), QSize(EditorWindowController::minimumSize.width(), 480));
    // The frame is centred in the visible area: 25 + (875 - 480) / 2 = 222.5, which rounds to 223.
    EXPECT_EQ(small.topLeft(), QPoint((1440 - EditorWindowController::minimumSize.width()) / 2, 223));
    const QRect large = EditorWindowController::frameFor(QSize(6000, 4000), visible, 2);
    // An image too big for the screen is held to 92 % of the visible width and 90 % of its height,
    // here 1325 by 788.
    EXPECT_EQ(large.size(), QSize(qRound(0.92 * 1440), qRound(0.90 * 875)));
}

TEST(EditorWindowControllerTest, PasteInsertsAClipboardImage) {
    EditorWindowFixture f;
    f.open();
    auto* mime = new QMimeData;
    mime->setImageData(filledImage(QSize(40, 30), Qt::blue));
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(mime);
    f.controller->paste();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.state().document().annotations.size() == 1u; }, 10000));
    EXPECT_EQ(f.state().document().annotations[0].kind, AnnotationKind::image);
    EXPECT_EQ(f.state().undoStack().undoText(), QStringLiteral("Insert Image"));

    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    f.controller->paste();
    EXPECT_EQ(f.state().document().annotations.size(), 1u);
}

TEST(EditorWindowControllerTest, CanvasKeysReachTheWorkflowAndTheConfirmation) {
    EditorWindowFixture f;
    PostActionRules rules = copyOn(WorkflowTrigger::enterKey);
    // copyOn() fills in a single trigger, so the Escape rule is added by hand.
    rules.storage.insert(WorkflowTriggers::toString(WorkflowTrigger::escapeKey),
                         {QStringLiteral("closeEditor")});
    f.useExecutor(rules);
    f.open();
    f.state().setTool(ToolKind::arrow);
    QTest::keyClick(&f.canvas(), Qt::Key_Return);
    EXPECT_EQ(f.copied.size(), 1u);
    QTest::mouseMove(&f.canvas(), f.at({10, 10}));
    // Tab copies the colour under the pointer, so the key must wait until the mouse move has
    // produced one. The image is plain white, hence #FFFFFF.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(f.state().hoverColor()); }, 5000));
    QTest::keyClick(&f.canvas(), Qt::Key_Tab);
    ASSERT_EQ(f.confirmations.size(), 1u);
    EXPECT_EQ(f.confirmations[0], QStringLiteral("Copied #FFFFFF"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("#FFFFFF"));
    // Escape comes last because it closes the window that the other keys need.
    QTest::keyClick(&f.canvas(), Qt::Key_Escape);
    EXPECT_FALSE(f.controller->window()->isVisible()) << "Escape ran the close action";
}

TEST(EditorWindowControllerTest, ANewDocumentClosesTheOldToolbarsMenusAndPopoversFirst) {
    // Each opener shows one popup of the toolbar; the zoom menu's runs its
    // own event loop until it closes.
    const std::vector<std::pair<const char*, std::function<void(ToolbarView&)>>> openers{
        {"zoom menu", [](ToolbarView& t) { emit t.zoomMenu()->pressed(); }},
        {"colour popover", [](ToolbarView& t) { t.styleControls()->colorButton()->click(); }},
        {"size popover", [](ToolbarView& t) { t.styleControls()->sizeButton()->click(); }},
    };
    for (const auto& [name, openPopup] : openers) {
        SCOPED_TRACE(name);
        EditorWindowFixture f;
        f.open();
        auto* toolbar = qobject_cast<ToolbarView*>(f.editor().toolbar());
        ASSERT_NE(toolbar, nullptr);
        QPointer<QWidget> oldToolbar(toolbar);
        bool replaced = false;
        QWidget* leftOpen = nullptr;
        // Queued before the popup is opened, because the zoom menu blocks inside its own event
        // loop and the replacement has to run from within it. For the popovers the timer fires in
        // the wait further down.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
            // Calls the controller directly, since the fixture's open() also processes events. The
            // popup check on the next line thus sees the state exactly as open() left it.
            f.controller->open(CapturedImage{filledImage(QSize(120, 80)), 1}, QUuid::createUuid());
            leftOpen = QApplication::activePopupWidget();
            replaced = true;
            // Should one stay open, the test still ends.
            QTimer::singleShot(1000, [] {
                if (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
            });
        });
        openPopup(*toolbar);
        ASSERT_TRUE(QTest::qWaitFor([&] { return replaced; }, 5000));
        EXPECT_EQ(leftOpen, nullptr) << "a popup of the replaced toolbar stayed open";
        // QPointer turns null when the widget is destroyed, so this waits until the replaced
        // toolbar is really gone, even if its deletion is deferred.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !oldToolbar; }, 5000));
        EXPECT_EQ(f.state().document().image.size(), QSize(120, 80));
    }
}
