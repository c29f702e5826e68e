/*
 * Checks the Reset, Cancel and Apply buttons that the toolbar shows while crop is the active tool.
 * Each test sets a crop draft in the editor state, clicks a button and reads the result from the
 * document, the current tool and the undo stack. The draft stays apart from the document's
 * cropRect until Apply, and the controls are fetched after crop is chosen.
 */
#include "Editor/CropControls.h"

#include "Editor/ToolbarViewStyle.h"
#include "Editor/ToolbarTestSupport.h"
#include "support/QtPrinting.h"

#include <gtest/gtest.h>

using namespace toolbartest;

namespace {

// Pencil is chosen before crop so that there is a known tool to return to when cropping ends.
struct CropFixture : ToolbarFixture {
    CropFixture() : ToolbarFixture(1300, QSize(400, 300)) {
        state().setTool(ToolKind::pencil);
        state().setTool(ToolKind::crop);
        crop = toolbar->cropControls();
    }
    // Belongs to the toolbar and is usable only while cropping lasts: after Cancel, cropControls()
    // returns null.
    CropControls* crop = nullptr;
};

} // namespace

TEST(CropControlsTest, ButtonsTextsAndTooltips) {
    CropFixture f;
    ASSERT_NE(f.crop, nullptr);
    EXPECT_EQ(f.crop->resetButton()->text(), QStringLiteral("Reset"));
    EXPECT_EQ(f.crop->resetButton()->toolTip(), QStringLiteral("Use the whole image"));
    EXPECT_EQ(f.crop->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(f.crop->cancelButton()->toolTip(), QStringLiteral("Cancel (Esc)"));
    EXPECT_EQ(f.crop->applyButton()->text(), QStringLiteral("Apply"));
    EXPECT_EQ(f.crop->applyButton()->toolTip(), QStringLiteral("Apply (Return)"));
    const int x1 = f.crop->resetButton()->geometry().right();
    const int x2 = f.crop->cancelButton()->geometry().left();
    // QRect::right() is the last pixel inside, so the gap needs the extra minus 1: with a right of
    // 99 and a left of 106, 6 pixels lie between.
    EXPECT_EQ(x2 - x1 - 1, 6);
}

TEST(CropControlsTest, CancelStoresNothing) {
    CropFixture f;
    f.state().setCropDraft(QRectF(10, 20, 100, 50));
    clickMargin(f.crop->cancelButton());
    EXPECT_FALSE(f.state().document().cropRect);
    EXPECT_EQ(f.state().tool(), ToolKind::pencil) << "back to the tool used before";
    EXPECT_FALSE(f.state().cropDraft());
    EXPECT_EQ(f.editor.undoCount(), 0);
    EXPECT_EQ(f.toolbar->cropControls(), nullptr);
}

TEST(CropControlsTest, ApplyStoresTheRectAsOneUndoStep) {
    CropFixture f;
    f.state().setCropDraft(QRectF(10, 20, 100, 50));
    clickMargin(f.crop->applyButton());
    EXPECT_EQ(f.state().document().cropRect, QRectF(10, 20, 100, 50));
    EXPECT_EQ(f.state().tool(), ToolKind::pencil);
    EXPECT_EQ(f.editor.undoCount(), 1);
    EXPECT_EQ(f.editor.undoText(), QStringLiteral("Crop"));
}

TEST(CropControlsTest, ResetCoversTheWholeImageAndApplyingItRemovesTheCrop) {
    EditorFixture editor(QSize(400, 300), 1, {}, QRectF(10, 10, 50, 50));
    ToolbarView toolbar(*editor.state, ToolbarActions{});
    toolbar.resize(1300, ToolbarView::barHeight);
    editor.state->setTool(ToolKind::crop);
    CropControls* crop = toolbar.cropControls();
    ASSERT_NE(crop, nullptr);
    // Choosing crop starts the draft from the stored crop, not from the whole image.
    EXPECT_EQ(editor.state->cropDraft(), QRectF(10, 10, 50, 50));
    clickMargin(crop->resetButton());
    EXPECT_EQ(editor.state->cropDraft(), QRectF(0, 0, 400, 300));
    // A second Reset must leave the draft as it is.
    clickMargin(crop->resetButton());
    EXPECT_EQ(editor.state->cropDraft(), QRectF(0, 0, 400, 300));
    clickMargin(crop->applyButton());
    // A draft that covers the whole image is stored as no crop at all, not as a 400 by 300
    // rectangle.
    EXPECT_FALSE(editor.state->document().cropRect);
}

TEST(CropControlsTest, LabelsShowInTheNarrowestToolbar) {
    ToolbarFixture f(editorMinimumWidth(), QSize(400, 300));
    f.state().setColorFormat(ColorFormat::rgb);
    f.state().setTool(ToolKind::crop);
    // Lets pending layout work finish, so the labels are measured at their final sizes.
    QApplication::processEvents();
    CropControls* crop = f.toolbar->cropControls();
    ASSERT_NE(crop, nullptr);
    expectLabelsShown(f.toolbar, "crop");
    f.state().setCropDraft(QRectF(0, 0, 40, 40));
    // Applying also shows that the button can still be clicked at this width.
    clickMargin(crop->applyButton());
    EXPECT_EQ(f.state().document().cropRect, QRectF(0, 0, 40, 40));
}
