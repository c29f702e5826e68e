/*
 * Checks how the custom colour dialog acts on the editor: colours tried out in it leave no trace
 * in the undo stack or the recent colours until it is accepted, and it does not outlive its
 * document. The first test opens it directly for a selected annotation, the second through the
 * toolbar's colour button.
 */
#include "EditorTestSupport.h"

#include "Editor/CustomColorDialog.h"
#include "Editor/StyleControls.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

TEST(CustomColorDialogTest, OneConfirmedChangeIsOneStepAndOneRecentColour) {
    EditorWindowFixture f;
    f.open(QSize(200, 100), {rectangleAt({10, 10, 50, 40})});
    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(f.state().document().annotations[0].id);
    QColorDialog* dialog = CustomColorDialog::open(f.state(), f.controller->window());
    EXPECT_FALSE(dialog->isModal());
    // Dragging through the dialog's colours.
    for (int i = 0; i < 20; ++i)
        dialog->setCurrentColor(QColor(i * 10, 40, 200));
    EXPECT_EQ(f.state().undoStack().count(), 0);
    EXPECT_TRUE(f.state().recentColors().empty());
    dialog->accept();
    EXPECT_EQ(f.state().undoStack().count(), 1);
    EXPECT_EQ(f.state().undoStack().undoText(), QStringLiteral("Change Color"));
    ASSERT_EQ(f.state().recentColors().size(), 1u);
    EXPECT_EQ(f.state().recentColors()[0], RGBAColor(QColor(190, 40, 200)));
    EXPECT_EQ(f.state().document().annotations[0].color, RGBAColor(QColor(190, 40, 200)));
}

// Opened from the colour popover's well, the dialog goes with the document
// it was opened for: when another replaces it and when the editor closes.
TEST(CustomColorDialogTest, ClosesWithItsDocumentAndItsEditor) {
    // Each case ends the document in its own way, with the dialog still open and unconfirmed.
    const struct {
        const char* what;
        std::function<void(EditorWindowFixture&)> end;
    } cases[] = {
        {"another document", [](EditorWindowFixture& f) { f.open(); }},
        {"the editor closes", [](EditorWindowFixture& f) { f.controller->window()->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EditorWindowFixture f;
        f.open();
        f.state().setTool(ToolKind::arrow);
        // Lets the toolbar catch up with the new tool before its colour button is looked up.
        QApplication::processEvents();
        auto* button = f.controller->window()->findChild<ColorButton*>();
        ASSERT_NE(button, nullptr);
        button->openColorDialog();
        // A QPointer turns null if the dialog is deleted, so the wait below can accept either a
        // hidden or a deleted dialog.
        QPointer<QColorDialog> dialog = button->colorDialog();
        ASSERT_TRUE(dialog && dialog->isVisible());

        c.end(f);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog || !dialog->isVisible(); }, 2000));
        // Closing this way is not a confirmation, so no recent colour is stored.
        EXPECT_TRUE(f.settings.settings().recentColors.isEmpty());
    }
}
