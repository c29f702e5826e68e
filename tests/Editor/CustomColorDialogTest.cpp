#include "EditorTestSupport.h"

#include "Editor/CustomColorDialog.h"
#include "support/QtPrinting.h"

#include <QColorDialog>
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

TEST(CustomColorDialogTest, ADialogThatOutlivesItsDocumentDoesNothing) {
    EditorWindowFixture f;
    f.open();
    QPointer<QColorDialog> dialog = CustomColorDialog::open(f.state(), nullptr);
    f.open();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    dialog->setCurrentColor(QColor(1, 2, 3));
    dialog->accept();
    EXPECT_TRUE(f.state().recentColors().empty());
    EXPECT_TRUE(f.settings.settings().recentColors.isEmpty());
}
