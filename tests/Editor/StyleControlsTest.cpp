/*
 * Drives the colour, size and toggle controls of the toolbar through clicks, key presses and the
 * colour dialog, then reads the result back from the editor state. A test first sets the tool, and
 * the selection if it needs one, because these decide which controls exist; then it fetches the
 * controls and acts on them. With an annotation selected, a change lands in the document as an
 * undo step. With nothing selected, it changes the style remembered for the tool and leaves the
 * undo stack alone. Custom colours also enter the recent list, while palette colours stay out of
 * it.
 */
#include "Editor/StyleControls.h"

#include "Editor/IconButton.h"
#include "Editor/ToolbarViewStyle.h"
#include "Editor/ToolbarTestSupport.h"
#include "support/QtPrinting.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace toolbartest;

namespace {

// Built from 8-bit components, so it still compares equal after the round trip through the
// dialog's QColor.
const RGBAColor custom1(QColor(26, 51, 77));

// EXPECT_NE records a failure but does not stop, so a null pointer is still returned. A test that
// wants to end cleanly in that case needs its own ASSERT.
StyleControls* controls(ToolbarFixture& f) {
    StyleControls* c = f.toolbar->styleControls();
    EXPECT_NE(c, nullptr);
    return c;
}

// The palette grid cells, then the recent ones, in the popover's order.
std::vector<QAbstractButton*> swatchCells(QWidget* popover) {
    std::vector<QAbstractButton*> cells;
    for (QAbstractButton* b : popover->findChildren<QAbstractButton*>()) {
        // A swatch is recognised by its 26 by 26 size alone. Another button of that size in the
        // popover would be collected too and would shift the indices the tests rely on.
        if (b->size() == QSize(26, 26))
            cells.push_back(b);
    }
    return cells;
}

// Looks the cell up by object name with a zero-based index: index 0 finds "size.0", whose tooltip
// reads "Size 1 (1)". The result is null if there is no such cell.
QAbstractButton* sizeCell(QWidget* popover, int index) {
    return popover->findChild<QAbstractButton*>(QStringLiteral("size.") + QString::number(index));
}

// Picks a colour the way a user does: open the dialog, choose, confirm. The ASSERT needs a void
// function and leaves just this helper, so the calling test runs on after a failure.
void pickCustom(StyleControls* c, const RGBAColor& color) {
    c->colorButton()->openColorDialog();
    QColorDialog* dialog = c->colorButton()->colorDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->setCurrentColor(color.qColor());
    // Accepting is what confirms the colour; the undo counts in the tests are per confirmed
    // colour.
    dialog->accept();
}

} // namespace

TEST(StyleControlsTest, WhichControlsShowPerTool) {
    // The toggles are given as tooltips in display order, so the comparison catches a wrong order
    // as well as a missing or extra toggle.
    struct Case {
        ToolKind tool;
        bool color;
        bool size;
        QStringList toggles;
    };
    const Case cases[] = {
        {ToolKind::arrow, true, true, {}},
        {ToolKind::rectangle, true, true, {"Fill", "Rounded Corners"}},
        {ToolKind::ellipse, true, true, {"Fill"}},
        {ToolKind::line, true, true, {}},
        {ToolKind::pencil, true, true, {}},
        {ToolKind::text, true, true, {"Text Background"}},
        {ToolKind::highlighter, true, true, {}},
        {ToolKind::counter, true, true, {}},
        {ToolKind::blur, false, true, {}},
        {ToolKind::pixelate, false, true, {}},
        {ToolKind::erase, false, false, {}},
        {ToolKind::spotlight, false, false, {}},
        {ToolKind::ruler, true, false, {}},
    };
    ToolbarFixture f;
    for (const Case& c : cases) {
        f.state().setTool(c.tool);
        // Fetched again after the tool change, so that no pointer to the previous tool's controls
        // is used.
        StyleControls* s = controls(f);
        ASSERT_NE(s, nullptr);
        const std::string name = ToolKinds::toString(c.tool).toStdString();
        EXPECT_EQ(s->colorButton() != nullptr, c.color) << name;
        EXPECT_EQ(s->sizeButton() != nullptr, c.size) << name;
        QStringList tips;
        for (IconButton* t : s->toggles())
            tips << t->toolTip();
        EXPECT_EQ(tips, c.toggles) << name;
    }
}

// The rectangle starts filled and with square corners, so one toggle is switched off and the other
// on. The same two button pointers serve from start to end, which requires the controls to refresh
// in place after an edit or an undo instead of being rebuilt.
TEST(StyleControlsTest, TogglesFollowTheSelectedAnnotation) {
    Annotation rect = makeShape(AnnotationKind::rectangle, {{10, 10}, {80, 60}}, true, 4);
    // The id is set before the fixture receives the annotation; otherwise the selection below
    // would not match the one in the document.
    rect.id = QUuid::createUuid();
    ToolbarFixture f(1100, QSize(400, 300), {rect});
    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(rect.id);
    StyleControls* s = controls(f);
    ASSERT_EQ(s->toggles().size(), 2u);
    IconButton* fill = s->toggles()[0];
    IconButton* corners = s->toggles()[1];
    EXPECT_TRUE(fill->isOn());
    EXPECT_EQ(fill->symbol(), QStringLiteral("rectangle.fill"));
    EXPECT_FALSE(corners->isOn());
    EXPECT_EQ(corners->symbol(), QStringLiteral("app"));

    clickMargin(fill);
    EXPECT_FALSE(f.state().document().annotations[0].hasBackground);
    EXPECT_FALSE(fill->isOn());
    EXPECT_EQ(fill->symbol(), QStringLiteral("rectangle"));
    EXPECT_EQ(f.editor.undoText(), QStringLiteral("Change Fill"));

    clickMargin(corners);
    // The rounded flag is optional, and an unset one counts as not rounded.
    EXPECT_TRUE(f.state().document().annotations[0].rounded.value_or(false));
    EXPECT_TRUE(corners->isOn());
    EXPECT_EQ(f.editor.undoText(), QStringLiteral("Change Corners"));

    // An undo shows the earlier style at once.
    f.state().undoStack().undo();
    EXPECT_FALSE(corners->isOn());
}

TEST(StyleControlsTest, TextBackgroundToggle) {
    ToolbarFixture f;
    f.state().setTool(ToolKind::text);
    IconButton* background = controls(f)->toggles().at(0);
    EXPECT_EQ(background->symbol(), QStringLiteral("a.square"));
    clickMargin(background);
    // With nothing selected the toggle writes to the text tool's own style, so that is where the
    // flag is read.
    EXPECT_TRUE(f.state().style(ToolKind::text).filled);
    EXPECT_EQ(background->symbol(), QStringLiteral("a.square.fill"));
    EXPECT_EQ(f.editor.undoCount(), 0) << "nothing selected, no undo step";
}

TEST(StyleControlsTest, PaletteColoursNeverEnterRecentColours) {
    ToolbarFixture f;
    f.state().setTool(ToolKind::arrow);
    ColorButton* button = controls(f)->colorButton();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Color"));

    // A choice closes the popover, so each round opens it again and collects fresh cells. The
    // first cells follow the palette's order, which lets i index both.
    for (size_t i = 0; i < RGBAColor::palette().size(); ++i) {
        clickMargin(button);
        ASSERT_TRUE(button->isOpen());
        const auto cells = swatchCells(button->popover());
        // The expected count grows along with the recent list, so a palette colour that slipped
        // into that list would still pass here. The two checks after the loop catch it, in the
        // state and in the settings.
        ASSERT_EQ(cells.size(), RGBAColor::palette().size() + f.state().recentColors().size());
        cells[i]->click();
        EXPECT_FALSE(button->isOpen()) << "a choice closes the popover";
        EXPECT_EQ(f.state().style(ToolKind::arrow).color, RGBAColor::palette()[i]);
    }
    EXPECT_TRUE(f.state().recentColors().empty());
    EXPECT_TRUE(f.editor.settings.settings().recentColors.isEmpty());
}

TEST(StyleControlsTest, CustomColoursEnterRecentNewestFirstFiveAtMost) {
    Annotation arrow = makeShape(AnnotationKind::arrow, {{10, 10}, {80, 60}});
    arrow.id = QUuid::createUuid();
    ToolbarFixture f(1100, QSize(400, 300), {arrow});
    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(arrow.id);
    StyleControls* s = controls(f);

    std::vector<RGBAColor> picked;
    // Six colours with red values 0, 25, 50, 75, 100 and 125 are picked, one more than the recent
    // list holds.
    for (int i = 0; i < 6; ++i) {
        // What the panel reports: 8-bit sRGB components.
        const RGBAColor c(QColor(25 * i, 128, 64));
        pickCustom(s, c);
        // Inserting at the front builds the expected order, newest first. Cut to five, it holds
        // the reds 125, 100, 75, 50 and 25; the 0 from the first pick is gone.
        picked.insert(picked.begin(), c);
        EXPECT_EQ(f.state().document().annotations[0].color, c);
        EXPECT_EQ(f.editor.undoCount(), i + 1) << "one undo step per confirmed colour";
    }
    picked.resize(5);
    EXPECT_EQ(f.state().recentColors(), picked) << "the sixth pushes the oldest out";

    // Re-picking a recent colour moves it to the front without a duplicate.
    const RGBAColor again = picked[3];
    // This is the fourth entry, red 50. It has to move to the front while the size stays at five.
    pickCustom(s, again);
    EXPECT_EQ(f.state().recentColors().front(), again);
    EXPECT_EQ(f.state().recentColors().size(), 5u);

    // The popover shows them under "Recent", newest first, the current one ringed.
    clickMargin(s->colorButton());
    QWidget* popover = s->colorButton()->popover();
    ASSERT_NE(popover, nullptr);
    bool caption = false;
    for (QLabel* l : popover->findChildren<QLabel*>())
        caption = caption || l->text() == QStringLiteral("Recent");
    EXPECT_TRUE(caption);
    const auto cells = swatchCells(popover);
    // Ten palette cells come first and five recent ones follow, so index 10 is the newest recent
    // colour.
    ASSERT_EQ(cells.size(), 15u);
    // The annotation already has this colour, so the click must leave it as it is. A different
    // order of cells would change it.
    cells[10]->click();
    EXPECT_EQ(f.state().document().annotations[0].color, again);
}

TEST(StyleControlsTest, ColourDialogIsNonModalWithoutAlphaAndOutlivesTheControls) {
    ToolbarFixture f;
    f.state().setTool(ToolKind::pencil);
    ColorButton* button = controls(f)->colorButton();
    button->openColorDialog();
    // A QPointer turns null when its dialog is destroyed, so the later ASSERT_TRUE(dialog) proves
    // that the panel survived the tool change. A raw pointer would dangle unnoticed.
    QPointer<QColorDialog> dialog = button->colorDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_FALSE(dialog->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_EQ(dialog->currentColor(), f.state().style(ToolKind::pencil).color.qColor());

    // The user switches tools with the panel open: its colour goes to the new tool.
    f.state().setTool(ToolKind::line);
    // Lets events queued by the tool change run before the dialog is checked.
    QApplication::processEvents();
    ASSERT_TRUE(dialog);
    dialog->setCurrentColor(custom1.qColor());
    dialog->accept();
    EXPECT_EQ(f.state().style(ToolKind::line).color, custom1);

    // Opening it again keeps one panel.
    button = controls(f)->colorButton();
    button->openColorDialog();
    QApplication::processEvents();
    int shown = 0;
    // Hidden dialogs may remain as children of the window; what counts is that a single one is
    // visible.
    for (QColorDialog* d : f.window->findChildren<QColorDialog*>())
        shown += d->isVisible();
    EXPECT_EQ(shown, 1);
}

TEST(StyleControlsTest, PopoverClosesOnEscapeAndOnAClickElsewhere) {
    ToolbarFixture f;
    f.state().setTool(ToolKind::arrow);
    ColorButton* button = controls(f)->colorButton();
    clickMargin(button);
    ASSERT_TRUE(button->isOpen());
    QTest::keyClick(button->popover(), Qt::Key_Escape);
    // Keeps running the event loop until the popover has closed or the time is up, since closing
    // may take a few events. A second click on the button must close it at once, so that case
    // further down uses a plain check.
    QTRY_VERIFY(!button->isOpen());

    clickMargin(button);
    ASSERT_TRUE(button->isOpen());
    // A press far from the popover, delivered as the window system would.
    QTest::mouseClick(f.window->windowHandle(), Qt::LeftButton, {}, QPoint(600, 300));
    QTRY_VERIFY(!button->isOpen());
    // Dismissing the popover is not a choice: the colour is still the tool's default.
    EXPECT_EQ(f.state().style(ToolKind::arrow).color, ToolKinds::defaultStyle(ToolKind::arrow).color);

    // Clicking the button again while open only closes it.
    clickMargin(button);
    ASSERT_TRUE(button->isOpen());
    clickMargin(button);
    EXPECT_FALSE(button->isOpen());
}

TEST(StyleControlsTest, SizeCellsAndDigitsGiveTheSameSizeIndex) {
    Annotation pencil = makeShape(AnnotationKind::pencil, {{10, 10}, {80, 60}});
    pencil.id = QUuid::createUuid();
    ToolbarFixture f(1100, QSize(400, 300), {pencil});
    f.state().setTool(ToolKind::pencil);
    SizeButton* button = controls(f)->sizeButton();
    EXPECT_EQ(button->toolTip(), QStringLiteral("Size (1\u20135)"));

    // For i = 2, the cell "size.2" is labelled "Size 3 (3)", and the digit 3 asks the model for 3
    // − 1 = 2. Both routes must end at index 2.
    for (int i = 0; i < 5; ++i) {
        clickMargin(button);
        ASSERT_TRUE(button->isOpen());
        QAbstractButton* cell = sizeCell(button->popover(), i);
        ASSERT_NE(cell, nullptr);
        const QString digit = QString::number(i + 1);
        EXPECT_EQ(cell->toolTip(), QStringLiteral("Size ") + digit + QStringLiteral(" (") + digit + ")");
        cell->click();
        EXPECT_FALSE(button->isOpen());
        const int fromPopover = f.state().style(ToolKind::pencil).sizeIndex;
        // The digit key on the canvas asks the model for digit − 1.
        f.state().setSizeIndex((i + 2) % 5);
        // The line before moved the size to (i + 2) % 5, which differs from i for 0 to 4. Without
        // that step this call would change nothing and the comparison would prove nothing.
        f.state().setSizeIndex(digit.toInt() - 1);
        EXPECT_EQ(f.state().style(ToolKind::pencil).sizeIndex, fromPopover);
        EXPECT_EQ(fromPopover, i);
    }
    EXPECT_EQ(f.editor.undoCount(), 0) << "nothing selected: only the remembered size";

    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(pencil.id);
    button = controls(f)->sizeButton();
    const double before = f.state().document().annotations[0].lineWidth;
    // Two places on, wrapping within 0 to 4, so the chosen size differs from the current one and
    // the line width has to change.
    const int other = (f.state().currentStyle().sizeIndex + 2) % 5;
    clickMargin(button);
    sizeCell(button->popover(), other)->click();
    EXPECT_EQ(f.state().currentStyle().sizeIndex, other);
    EXPECT_NE(f.state().document().annotations[0].lineWidth, before);
    EXPECT_EQ(f.editor.undoText(), QStringLiteral("Change Size"));
    f.state().undoStack().undo();
    EXPECT_EQ(f.state().document().annotations[0].lineWidth, before);
}

TEST(StyleControlsTest, OutOfRangeSizeHighlightsNoCell) {
    AppSettings s;
    ToolStyle odd;
    // The cells cover indices 0 to 4, so 9 matches none of them.
    odd.sizeIndex = 9;
    s.toolStyles.insert(QStringLiteral("arrow"), odd);
    ToolbarFixture f;
    f.editor.settings.setSettings(s);
    f.editor.reopen();
    // A separate toolbar is built after the settings are replaced and the editor is reopened, so
    // it works on the state as it is from then on.
    ToolbarView toolbar(f.state(), ToolbarActions{});
    toolbar.resize(1100, ToolbarView::barHeight);
    toolbar.show();
    f.state().setTool(ToolKind::arrow);
    SizeButton* button = toolbar.styleControls()->sizeButton();
    clickMargin(button);
    ASSERT_TRUE(button->isOpen());
    // Only the current entry has a background: none of them here.
    for (int i = 0; i < 5; ++i) {
        const QImage img = sizeCell(button->popover(), i)->grab().toImage();
        // Compares a point near the cell's left edge, at mid-height, with the popover's own
        // corner. A highlighted cell would have its background there and differ in alpha.
        EXPECT_EQ(qAlpha(img.pixel(2, 14)), qAlpha(button->popover()->grab().toImage().pixel(2, 2)))
            << "cell " << i;
    }
    button->popover()->close();
}

TEST(StyleControlsTest, SwatchRingOnlyForAnExactMatch) {
    ToolbarFixture f;
    f.state().setTool(ToolKind::arrow);
    f.state().setColor(RGBAColor::palette()[5]);
    ColorButton* button = controls(f)->colorButton();
    // Opens the popover, returns the indices of the cells that show a ring, and closes it again.
    // It reads rendered pixels, so it tests what is drawn and not a flag.
    auto ringed = [&] {
        clickMargin(button);
        std::vector<int> selected;
        QWidget* popover = button->popover();
        const QImage img = popover->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const auto cells = swatchCells(popover);
        for (size_t i = 0; i < cells.size(); ++i) {
            // The ring's top, 13.5 px above the chip's centre, just outside the cell.
            const QRect cell = cells[i]->geometry();
            // The x offset 13 is the middle of a 26 wide cell, and y − 1 is the row just above it.
            // geometry() is relative to the parent widget, so this works while the cells lie
            // directly in the popover's coordinates.
            const QColor seen = QColor::fromRgba(img.pixel(cell.x() + 13, cell.y() - 1));
            if (seen == ToolbarStyle::accent(popover))
                selected.push_back(int(i));
            else
                EXPECT_EQ(seen, popover->palette().color(QPalette::Window)) << "cell " << i;
        }
        // Closed so that the click in the next call opens the popover; a click while it is open
        // would close it.
        button->popover()->close();
        return selected;
    };
    EXPECT_EQ(ringed(), std::vector<int>{5});
    RGBAColor almost = RGBAColor::palette()[5];
    // Far below one 8-bit step, so the two colours look the same on screen and just a comparison
    // of the stored components can tell them apart. Index 10 is the first cell after the ten of
    // the palette.
    almost.b -= 1e-9;
    f.state().setColor(almost);
    // A hair off is another colour: no palette ring, only its own recent entry.
    EXPECT_EQ(ringed(), std::vector<int>{10});
}
