/*
 * Runs the editor toolbar as a real widget and checks it from both sides: changes to the
 * EditorState must show in the row, and clicks must reach the state or the recorded actions. Most
 * tests build a ToolbarFixture, which owns the state, the window and the CallLog, then set a tool,
 * zoom, colour format or selection and read the child widgets back. Layout is settled by processed
 * events, so the size tests resize or process events before they measure. The sweeps over width
 * and content share expectTidy and expectLabelsShown, which know nothing of the chosen
 * arrangement. The last tests leave the toolbar aside and look at the icon pixmaps it draws with.
 */
#include "Editor/ToolbarView.h"
#include "Support/Symbols.h"

#include "Editor/CropControls.h"
#include "Editor/DragHandle.h"
#include "Editor/IconButton.h"
#include "Editor/PixelColorView.h"
#include "Editor/RecognizeButtons.h"
#include "Editor/StyleControls.h"
#include "Editor/ToolButton.h"
#include "Editor/ToolbarViewStyle.h"
#include "Editor/ToolbarTestSupport.h"
#include "support/MenuTitles.h"
#include "support/ProportionalDigits.h"
#include "support/QtPrinting.h"

#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

using namespace toolbartest;


// Goes round the loop between buttons and model: a click has to change the state's tool, and a
// tool set on the state has to move the highlight without any click.
TEST(ToolbarViewTest, ToolButtonsFollowGroupsSetTheToolAndShowIt) {
    ToolbarFixture f;
    std::vector<ToolKind> shown;
    for (ToolButton* b : f.toolbar->toolButtons())
        shown.push_back(b->tool());
    // The groups are flattened in order, so a missing, extra or swapped button fails the
    // comparison. Where one group ends and the next begins is not compared.
    std::vector<ToolKind> expected;
    for (const auto& group : ToolKinds::groups())
        expected.insert(expected.end(), group.begin(), group.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(f.toolbar->toolButton(ToolKind::pan), nullptr) << "pan has no button";

    for (ToolButton* button : f.toolbar->toolButtons()) {
        clickMargin(button);
        EXPECT_EQ(f.state().tool(), button->tool()) << ToolKinds::toString(button->tool()).toStdString();
        // Goes over all the buttons after each click, not just the clicked one: the button
        // selected before has to drop its highlight, or two would look current.
        for (ToolButton* other : f.toolbar->toolButtons())
            EXPECT_EQ(other->isSelected(), other == button);
    }
    // The model can change the tool too (a key on the canvas).
    f.state().setTool(ToolKind::ellipse);
    EXPECT_TRUE(f.toolbar->toolButton(ToolKind::ellipse)->isSelected());
    EXPECT_FALSE(f.toolbar->toolButton(ToolKind::crop)->isSelected());
}

// The rectangle is selected after the tool is set, so the click on the already current tool is the
// one step left that could clear the selection.
TEST(ToolbarViewTest, ClickingTheCurrentToolKeepsTheSelection) {
    ToolbarFixture f(1100, QSize(400, 300), {rectangleAt({10, 10}, {80, 60})});
    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(f.state().document().annotations.front().id);
    clickMargin(f.toolbar->toolButton(ToolKind::select));
    EXPECT_TRUE(f.state().selectedID());
}

TEST(ToolbarViewTest, ContextControlsFollowTheToolAndTheSelection) {
    // Selection goes by id, so the image needs one of its own, as rectangleAt gives its rectangle.
    // It becomes annotations[1], behind the rectangle at [0].
    Annotation image = makeShape(AnnotationKind::image, {{0, 0}, {20, 20}});
    image.id = QUuid::createUuid();
    ToolbarFixture f(1100, QSize(400, 300), {rectangleAt({10, 10}, {80, 60}), image});

    f.state().setTool(ToolKind::select);
    EXPECT_EQ(f.toolbar->styleControls(), nullptr);
    EXPECT_EQ(f.toolbar->cropControls(), nullptr);

    // With the select tool the style controls come from the selected annotation: a rectangle
    // brings up the rectangle tool's controls while Select stays the highlighted button.
    f.state().setSelectedID(f.state().document().annotations[0].id);
    // Stops the test on null, as the next line dereferences the controls. They come and go with
    // the context, so each check asks the toolbar for them again instead of keeping a pointer.
    ASSERT_NE(f.toolbar->styleControls(), nullptr);
    EXPECT_EQ(f.toolbar->styleControls()->tool(), ToolKind::rectangle);
    EXPECT_TRUE(f.toolbar->toolButton(ToolKind::select)->isSelected());

    f.state().setSelectedID(f.state().document().annotations[1].id);
    EXPECT_EQ(f.toolbar->styleControls(), nullptr) << "no tool draws images";

    f.state().setTool(ToolKind::crop);
    EXPECT_NE(f.toolbar->cropControls(), nullptr);
    EXPECT_EQ(f.toolbar->styleControls(), nullptr);

    f.state().setTool(ToolKind::blur);
    ASSERT_NE(f.toolbar->styleControls(), nullptr);
    EXPECT_EQ(f.toolbar->styleControls()->tool(), ToolKind::blur);
    EXPECT_EQ(f.toolbar->cropControls(), nullptr);
}

// The size label follows the applied crop, not the draft: a draft of 300 by 200 at (100, 50)
// leaves 1440 × 900 standing until Apply is clicked, and then the label reads 300 × 200.
TEST(ToolbarViewTest, ImageSizeShowsTheDisplayedArea) {
    ToolbarFixture f(1700, QSize(1440, 900));
    // Arrangement 0 is the widest one. The 1700 px window is there to get it, since narrower
    // arrangements may leave the size label out.
    ASSERT_EQ(f.toolbar->layoutIndex(), 0);
    EXPECT_EQ(f.toolbar->sizeLabel()->text(), QStringLiteral("1440 \u00d7 900"));
    EXPECT_EQ(f.toolbar->sizeLabel()->toolTip(), QStringLiteral("Image size in pixels"));

    f.state().setTool(ToolKind::crop);
    f.state().setCropDraft(QRectF(100, 50, 300, 200));
    EXPECT_EQ(f.toolbar->sizeLabel()->text(), QStringLiteral("1440 \u00d7 900")) << "cropping shows all of it";
    clickMargin(f.toolbar->cropControls()->applyButton());
    EXPECT_EQ(f.toolbar->sizeLabel()->text(), QStringLiteral("300 \u00d7 200"));
}

TEST(ToolbarViewTest, ZoomLabelAndMenu) {
    struct Case {
        double zoom;
        const char* label;
    };
    // The label is a whole percentage, with halves rounded up: 0.125 is 12.5 and reads 13%, 0.005
    // is 0.5 and reads 1%, while 0.004 is 0.4 and reads 0%.
    for (const Case& c : {Case{1, "100%"}, Case{0.333, "33%"}, Case{0.125, "13%"}, Case{32, "3200%"},
                          Case{0.005, "1%"}, Case{0.004, "0%"}})
        EXPECT_EQ(ZoomMenuButton::label(c.zoom), QString::fromLatin1(c.label)) << c.zoom;

    ToolbarFixture f;
    f.state().setZoom(0.5);
    EXPECT_EQ(f.toolbar->zoomMenu()->toolTip(), QStringLiteral("Zoom"));
    EXPECT_EQ(titles(f.toolbar->zoomMenu()->menu()), (QStringList{"Zoom In", "Zoom Out", "-", "Zoom to Fit", "Actual Size"}));

    // Without a zoom handler the items do nothing.
    for (QAction* a : f.toolbar->zoomMenu()->menu()->actions())
        a->trigger();
    std::vector<ZoomCommand> asked;
    // The handler is set long after the toolbar was built, so the menu has to look it up when an
    // item is triggered. A copy taken at construction would still be empty here.
    f.state().performZoom = [&](ZoomCommand c) {
        asked.push_back(c);
        f.state().setZoom(2);
    };
    for (QAction* a : f.toolbar->zoomMenu()->menu()->actions())
        a->trigger();
    // Five titles but four commands: the "-" entry is triggered with the others and asks for
    // nothing. The order of the commands is that of the menu.
    EXPECT_EQ(asked, (std::vector<ZoomCommand>{ZoomCommand::zoomIn, ZoomCommand::zoomOut, ZoomCommand::fit,
                                               ZoomCommand::actualSize}));
    // It is the handler that changes the zoom, not the menu: the 2 it set on each command is what
    // reads as 200% here.
    EXPECT_EQ(ZoomMenuButton::label(f.state().zoom()), QStringLiteral("200%"));
}

// The image size and the zoom set their digits tabular: each keeps its width
// as its number changes, in a font whose own digits differ, and still shows.
TEST(ToolbarViewTest, SizeAndZoomKeepTheirWidthAsTheirDigitsChange) {
    // useKnownFont does its work once per process, behind a static. Once it has been called here,
    // the calls made by the fixtures in the loop leave the scoped font alone.
    useKnownFont(); // first, or the fixture would replace the font below
    const std::optional<QFont> proportional = fontWithProportionalDigits(11);
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    ScopedAppFont font(*proportional);
    struct Case {
        QSize image;
        double zoom;
    };
    std::vector<int> sizeWidths, zoomWidths;
    // The two cases have the same number of characters, "111 × 111" with 11% against "888 × 888"
    // with 88%, so a difference in width can only come from the digits themselves.
    for (const Case& c : {Case{QSize(111, 111), 0.11}, Case{QSize(888, 888), 0.88}}) {
        SCOPED_TRACE(c.image.width());
        ToolbarFixture f(1800, c.image);
        f.state().setZoom(c.zoom);
        QApplication::processEvents();
        ASSERT_EQ(f.toolbar->layoutIndex(), 0);
        const QWidget* size = f.toolbar->sizeLabel();
        const QWidget* zoom = f.toolbar->zoomMenu();
        sizeWidths.push_back(size->width());
        zoomWidths.push_back(zoom->width());
        // Equal widths would also be found if both labels were blank, so the painted bar is
        // searched for ink inside each label's rectangle.
        const QImage bar = f.toolbar->grab().toImage();
        EXPECT_GE(inkColumns(bar.copy(size->geometry())).first, 0);
        // Leaving out the chevron.
        EXPECT_GE(inkColumns(bar.copy(zoom->geometry().adjusted(0, 0, -14, 0))).first, 0);
    }
    EXPECT_EQ(sizeWidths[0], sizeWidths[1]);
    EXPECT_EQ(zoomWidths[0], zoomWidths[1]);
}

// All six buttons are clicked before the counts are read, and each count must be exactly 1. A
// button wired to a second action, or one that fires twice, fails as surely as a dead one.
TEST(ToolbarViewTest, OutputButtonsCallTheirActions) {
    ToolbarFixture f;
    EXPECT_EQ(f.toolbar->historyButton()->toolTip(), QStringLiteral("History"));
    EXPECT_EQ(f.toolbar->pinButton()->toolTip(), QStringLiteral("Pin to Screen"));
    EXPECT_EQ(f.toolbar->saveButton()->toolTip(), QStringLiteral("Save (Ctrl+S)"));
    EXPECT_EQ(f.toolbar->copyButton()->toolTip(), QStringLiteral("Copy (Ctrl+C)"));
    EXPECT_EQ(f.toolbar->copyButton()->text(), QStringLiteral("Copy"));

    clickMargin(f.toolbar->historyButton());
    clickMargin(f.toolbar->pinButton());
    clickMargin(f.toolbar->saveButton());
    clickMargin(f.toolbar->copyButton());
    clickMargin(f.toolbar->recognizeButtons()->areaButton());
    clickMargin(f.toolbar->recognizeButtons()->imageButton());
    for (const char* name : {"showHistory", "pin", "save", "copy", "recognizeArea", "recognizeImage"})
        EXPECT_EQ(f.log->count(name), 1) << name;
    // These are plain push buttons: a click must not leave them switched on.
    for (IconButton* b : {f.toolbar->historyButton(), f.toolbar->pinButton(), f.toolbar->saveButton()})
        EXPECT_FALSE(b->isOn());
}

// Without actions the output buttons call nothing (an empty call would end
// the process) and leave the document as it was.
TEST(ToolbarViewTest, EmptyActionsDoNothing) {
    // Needs no window: the toolbar is never shown, so it is given a size by hand, and click() is
    // used because it works on a hidden button where a mouse event would need a position.
    EditorFixture editor;
    ToolbarView toolbar(*editor.state, ToolbarActions{});
    toolbar.resize(1300, ToolbarView::barHeight);
    const Document before = editor.state->document();
    const ToolKind tool = editor.state->tool();
    const QList<QAbstractButton*> outputs{toolbar.copyButton(),
                                          toolbar.saveButton(),
                                          toolbar.pinButton(),
                                          toolbar.historyButton(),
                                          toolbar.recognizeButtons()->areaButton(),
                                          toolbar.recognizeButtons()->imageButton()};
    int clicked = 0;
    for (QAbstractButton* b : toolbar.findChildren<QAbstractButton*>()) {
        // Tools and style popovers act on the model; the zoom menu would block.
        if (qobject_cast<ToolButton*>(b) || qobject_cast<ZoomMenuButton*>(b) ||
            b->parentWidget() == toolbar.styleControls())
            continue;
        b->click();
        // contains() adds 1 for an output button and 0 for others, so the total equals the list's
        // length only if the filter above skipped none of the six.
        clicked += outputs.contains(b);
    }
    EXPECT_EQ(clicked, outputs.size()) << "every output button was clicked";
    EXPECT_EQ(editor.state->document(), before);
    EXPECT_EQ(editor.state->tool(), tool);
}

TEST(ToolbarViewTest, NarrowingDropsTheSizeThenTheAllTextLabel) {
    // The widest content: the crop controls, an rgb readout and 3200%.
    ToolbarFixture f(1800, QSize(1440, 900));
    // Tool, format and zoom are set before the sweep and stay fixed, so a change of arrangement in
    // the loop can only come from the width.
    f.state().setTool(ToolKind::crop);
    f.state().setColorFormat(ColorFormat::rgb);
    f.state().setZoom(32);
    // Starts below the first valid index, so that the arrangement at 1800 px counts as a change
    // and is recorded too.
    int last = -1;
    std::vector<int> seen;
    for (int width = 1800; width >= editorMinimumWidth(); width -= 10) {
        f.resize(width);
        const int index = f.toolbar->layoutIndex();
        EXPECT_GE(index, last) << "narrower never widens the arrangement";
        if (index != last)
            seen.push_back(index);
        last = index;
        // The index points into the toolbar's own table of layouts, and the visible row is held
        // against that entry. A change to the table's flags is therefore followed here without
        // editing the test, but a change in the number of steps is not.
        const auto& layout = ToolbarView::layouts()[size_t(index)];
        EXPECT_EQ(f.toolbar->sizeLabel()->isVisibleTo(f.toolbar), layout.showSize);
        EXPECT_EQ(f.toolbar->recognizeButtons()->labelsBoth(), layout.labelsBoth);
        EXPECT_TRUE(f.toolbar->pixelColorView()->isVisibleTo(f.toolbar));
        EXPECT_TRUE(f.toolbar->zoomMenu()->isVisibleTo(f.toolbar));
        expectTidy(f.toolbar, "crop at " + std::to_string(width));
        expectLabelsShown(f.toolbar, "crop at " + std::to_string(width));
    }
    // Every step of 10 px was seen on the way down, so the list shows that the three arrangements
    // come in this order, with none skipped.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

// At the editor window's minimum width every content, colour format and
// zoom fits without overlap, every control reachable, and the labels kept
// in every arrangement show.
TEST(ToolbarViewTest, MinimumWidthFitsEveryContent) {
    const int minimum = editorMinimumWidth();
    // The rectangle is required: the last entry of contents() selects annotations.front(), which
    // must exist.
    ToolbarFixture f(minimum, QSize(1440, 900), {rectangleAt({10, 10}, {200, 100})});
    for (double zoom : {1.0, 32.0}) {
        f.state().setZoom(zoom);
        for (ColorFormat format : ColorFormats::all) {
            f.state().setColorFormat(format);
            for (const Content& c : contents()) {
                for (bool hover : {false, true}) {
                    c.set(f);
                    // Covers the colour readout both without a pixel under the pointer and with
                    // one. The point (5, 5) lies in the image and clear of the rectangle, which
                    // starts at (10, 10).
                    f.state().updateHover(hover ? std::optional<QPointF>(QPointF(5, 5)) : std::nullopt);
                    QApplication::processEvents();
                    const std::string what = std::string(c.name) + " " +
                                             ToolKinds::toString(f.state().tool()).toStdString() + " " +
                                             ColorFormats::toString(format).toStdString() + " at " +
                                             std::to_string(int(zoom * 100)) + "%";
                    // The fixture's window has an explicit minimum of 1 × 1, so a row that asks
                    // for more room would not widen it. Only the hint itself tells that the
                    // content has outgrown the editor.
                    EXPECT_LE(f.toolbar->minimumSizeHint().width(), minimum) << what;
                    expectTidy(f.toolbar, what);
                    expectLabelsShown(f.toolbar, what);
                }
            }
        }
    }
}

// Narrower than its narrowest layout (a small or scaled screen), the row goes
// compact: Copy keeps its icon and tooltip, the rest moves into More's menu,
// and every control stays reachable without overlap, down to the compact
// row's width (on a 1920 × 1080 screen at 2x, 958, where it holds it).
TEST(ToolbarViewTest, TooNarrowForEveryLayoutTheRowGoesCompact) {
    ToolbarFixture f(1800, QSize(1440, 900), {rectangleAt({10, 10}, {200, 100})});
    f.state().setColorFormat(ColorFormat::rgb);
    f.state().setZoom(32);
    for (const Content& c : contents()) {
        c.set(f);
        // Asked anew for each content, after it is set, so that the row is tried at the tightest
        // width it claims to hold.
        const int compact = f.toolbar->compactWidth();
        std::vector<int> widths{compact};
        // 958 is added only where the row holds it: a compact width of 900 would give {900, 958},
        // one of 1000 just {1000}.
        if (compact <= 958)
            widths.push_back(958);
        for (int width : widths) {
            // The fixture's resize also processes events, so the content set above is laid out
            // here as well, before the first check.
            f.resize(width);
            const std::string what = std::string(c.name) + " at " + std::to_string(width);
            EXPECT_TRUE(f.toolbar->isCompact()) << what;
            EXPECT_EQ(f.toolbar->rows(), 1) << what;
            EXPECT_TRUE(f.toolbar->moreButton()->isVisibleTo(f.toolbar)) << what;
            // The casts give the braced list one element type. Pointers to different widget
            // classes would not let the loop deduce it.
            for (QWidget* gone : {static_cast<QWidget*>(f.toolbar->recognizeButtons()),
                                  static_cast<QWidget*>(f.toolbar->zoomMenu()),
                                  static_cast<QWidget*>(f.toolbar->historyButton()),
                                  static_cast<QWidget*>(f.toolbar->sizeLabel())})
                EXPECT_FALSE(gone->isVisibleTo(f.toolbar)) << what;
            for (QWidget* kept : {static_cast<QWidget*>(f.toolbar->pixelColorView()),
                                  static_cast<QWidget*>(f.toolbar->copyButton()),
                                  static_cast<QWidget*>(f.toolbar->saveButton()),
                                  static_cast<QWidget*>(f.toolbar->pinButton()),
                                  static_cast<QWidget*>(f.toolbar->dragHandle())})
                EXPECT_TRUE(kept->isVisibleTo(f.toolbar)) << what;
            EXPECT_FALSE(f.toolbar->copyButton()->isLabelShown()) << what;
            EXPECT_FALSE(f.toolbar->copyButton()->toolTip().isEmpty()) << what;
            expectTidy(f.toolbar, what);
        }
    }
    // What went into the menu still works.
    QStringList titles;
    // The toolbar is still compact from the last pass, so the menu holds what left the row.
    // Separators and the item with a submenu are passed over, and the rest are triggered once
    // each, which the counts of 1 below rely on.
    for (QAction* item : f.toolbar->moreMenu()->actions()) {
        if (item->isSeparator() || item->menu())
            continue;
        titles << item->text();
        item->trigger();
    }
    EXPECT_EQ(titles, (QStringList{"Text from Area", "All Text", "History"}));
    EXPECT_EQ(f.log->count("recognizeArea"), 1);
    EXPECT_EQ(f.log->count("recognizeImage"), 1);
    EXPECT_EQ(f.log->count("showHistory"), 1);
    QMenu* zoom = nullptr;
    // Picks out the submenu, and the last one if there were several. It stays null if there is
    // none, which the assertion catches before it is dereferenced.
    for (QAction* item : f.toolbar->moreMenu()->actions())
        zoom = item->menu() ? item->menu() : zoom;
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->actions().size(), f.toolbar->zoomMenu()->menu()->actions().size());
    // Wide again: the designed layout, labels and all.
    f.resize(1800);
    // Compact is not a one-way state: widening the same toolbar must bring back what was hidden
    // and hide More again.
    EXPECT_FALSE(f.toolbar->isCompact());
    EXPECT_FALSE(f.toolbar->moreButton()->isVisibleTo(f.toolbar));
    EXPECT_TRUE(f.toolbar->copyButton()->isLabelShown());
    expectLabelsShown(f.toolbar, "wide again");
}

// At the widths the editor gets on screens at 2x (1920 × 1080 gives 958,
// 1280 × 800 about 638, a 1024-wide monitor about 510), also below the single
// row's compact width, no two controls overlap and every control stays
// reachable: shown, or an item of More's menu.
TEST(ToolbarViewTest, NarrowWidthsKeepEveryControlApartAndReachable) {
    ToolbarFixture f(1800, QSize(1440, 900), {rectangleAt({10, 10}, {200, 100})});
    f.state().setZoom(32);
    // Being listed in the menu is not enough: the result is whether the More button is visible,
    // since an item behind a hidden button can't be reached. An item with a submenu matches by the
    // start of its text, others by the whole of it.
    const auto inMore = [&](const QString& title) {
        for (QAction* item : f.toolbar->moreMenu()->actions()) {
            if (item->text() == title || (item->menu() && item->text().startsWith(title)))
                return f.toolbar->moreButton()->isVisibleTo(f.toolbar);
        }
        return false;
    };
    for (int width : {958, 640, 600, 560, 512, 510, 480}) {
        f.resize(width);
        for (ColorFormat format : ColorFormats::all) {
            f.state().setColorFormat(format);
            for (const Content& c : contents()) {
                c.set(f);
                QApplication::processEvents();
                const std::string what =
                    std::string(c.name) + " " + ToolKinds::toString(f.state().tool()).toStdString() + " " +
                    ColorFormats::toString(format).toStdString() + " at " + std::to_string(width);
                // Makes sure the toolbar really got the width asked for. Were the window to stay
                // wider, every check after this would pass or fail for the wrong size.
                ASSERT_EQ(f.toolbar->width(), width) << what;
                expectTidy(f.toolbar, what);
                for (QWidget* shown : {static_cast<QWidget*>(f.toolbar->pixelColorView()),
                                       static_cast<QWidget*>(f.toolbar->dragHandle()),
                                       static_cast<QWidget*>(f.toolbar->pinButton()),
                                       static_cast<QWidget*>(f.toolbar->saveButton()),
                                       static_cast<QWidget*>(f.toolbar->copyButton())})
                    EXPECT_TRUE(shown->isVisibleTo(f.toolbar))
                        << what << ": " << shown->objectName().toStdString();
                for (ToolButton* tool : f.toolbar->toolButtons())
                    EXPECT_TRUE(tool->isVisibleTo(f.toolbar)) << what;
                EXPECT_TRUE(f.toolbar->zoomMenu()->isVisibleTo(f.toolbar) || inMore("Zoom")) << what;
                EXPECT_TRUE(f.toolbar->historyButton()->isVisibleTo(f.toolbar) || inMore("History")) << what;
                // The recognize buttons are one widget with two actions, so when it is hidden both
                // titles have to be in the menu.
                EXPECT_TRUE(f.toolbar->recognizeButtons()->isVisibleTo(f.toolbar) ||
                            (inMore("Text from Area") && inMore("All Text")))
                    << what;
            }
        }
    }
}

// Dragging an annotation changes the document at every mouse move; the
// recognize buttons, whose arrangement stays, and the style controls, whose
// colour and size stay, must not repaint each time.
TEST(ToolbarViewTest, MovingAnAnnotationLeavesTheRecognizeAndStyleControlsUnpainted) {
    ToolbarFixture f(editorMinimumWidth(), QSize(1440, 900), {rectangleAt({10, 10}, {200, 100})});
    f.state().setTool(ToolKind::select);
    f.state().setSelectedID(f.state().document().annotations.front().id);
    // Lets the paints caused by showing the window and selecting the rectangle happen now, before
    // the filter is installed, so that they are not counted.
    QApplication::processEvents();

    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            // Only watches: returning false passes the event on, so the widgets paint as usual.
            return false;
        }
    } count;
    ASSERT_NE(f.toolbar->styleControls(), nullptr);
    for (QWidget* watched : {static_cast<QWidget*>(f.toolbar->recognizeButtons()),
                             static_cast<QWidget*>(f.toolbar->styleControls())}) {
        watched->installEventFilter(&count);
        // A child receives its own paint event, which a filter on the parent doesn't see, so each
        // descendant is watched too.
        for (QWidget* child : watched->findChildren<QWidget*>())
            child->installEventFilter(&count);
    }
    for (int i = 0; i < 3; ++i) {
        // Moves the rectangle by (6, 3) and processes events every time, as separate mouse moves
        // would. Without that, Qt could merge the updates of all three moves into one repaint.
        f.state().mutateAnnotations([](auto& list) { list[0] = list[0].translated(QSizeF(6, 3)); });
        QApplication::processEvents();
    }
    EXPECT_EQ(count.paints, 0);

    // A new colour still shows.
    f.state().setColor(RGBAColor(0.1, 0.4, 1, 1));
    QApplication::processEvents();
    // Also shows that the counter works: a filter that saw nothing would have passed the check for
    // 0 above.
    EXPECT_GT(count.paints, 0);
}

// Qt shows tooltips only on active windows unless the window carries this attribute. The fixture
// does not set it on its plain QWidget, so it has to come from the toolbar.
TEST(ToolbarViewTest, TooltipsShowOnAnInactiveWindow) {
    ToolbarFixture f;
    EXPECT_TRUE(f.window->testAttribute(Qt::WA_AlwaysShowToolTips));
    EXPECT_EQ(f.toolbar->toolButton(ToolKind::rectangle)->toolTip(), QStringLiteral("Rectangle (R)"));
    EXPECT_TRUE(f.toolbar->toolButton(ToolKind::select)
                    ->toolTip()
                    .startsWith(QStringLiteral("Select and Move (V) \u2014 move, resize, restyle or delete what you "
                                               "drew. With any tool, clicking a drawing selects it too.")));
}

// Takes the fixed keys and each tool's symbol, so a new tool without artwork fails here, and draws
// them at both pixel ratios. A 16 px icon must come out as 16 × 16 pixels at ratio 1 and 32 × 32
// at ratio 2.
TEST(ToolbarViewTest, EveryIconKeyHasAnImage) {
    QStringList keys{"clock.arrow.circlepath", "pin", "square.and.arrow.down", "doc.on.doc",
                     "photo.badge.arrow.down", "a.square", "a.square.fill", "rectangle.fill", "app",
                     "circle.fill", "chevron.down", "text.viewfinder", "doc.text.viewfinder",
                     "arrow.counterclockwise", "xmark", "checkmark"};
    for (ToolKind tool : ToolKinds::all)
        keys << ToolKinds::symbol(tool);
    for (const QString& key : keys) {
        EXPECT_TRUE(Symbols::exists(key)) << key.toStdString();
        for (qreal dpr : {1.0, 2.0}) {
            const QPixmap p = Symbols::pixmap(key, 16, Qt::black, dpr);
            ASSERT_FALSE(p.isNull()) << key.toStdString();
            EXPECT_EQ(p.size(), QSize(16, 16) * dpr);
            // Ink, and room left around it: nothing drawn is clipped away.
            const QImage img = p.toImage();
            int inked = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    inked += qAlpha(img.pixel(x, y)) > 128;
            // The bounds grow with the pixel count: at ratio 1 more than 12 and fewer than 179 of
            // 256 pixels must be inked, at ratio 2 more than 48 and fewer than 716 of 1024. Pixels
            // of alpha 128 or less, such as faint edges, don't count.
            EXPECT_GT(inked, int(12 * dpr * dpr)) << key.toStdString();
            EXPECT_LT(inked, int(img.width() * img.height() * 0.7)) << key.toStdString();
        }
    }
    // An unknown key gives a null pixmap, which a caller can test for.
    EXPECT_FALSE(Symbols::exists(QStringLiteral("no.such.icon")));
    EXPECT_TRUE(Symbols::pixmap(QStringLiteral("no.such.icon"), 16, Qt::black, 1).isNull());
}

TEST(ToolbarViewTest, IconsTakeThePaletteColour) {
    // Two translucent inks and an opaque one, so the alpha is checked along with the colour. The
    // comparison is exact: at alpha 204, four fifths of 255, the values 20 and 240 survive
    // premultiplying (16 and 192) without rounding, which other colours may not.
    for (QColor ink : {QColor(20, 20, 20, 204), QColor(240, 240, 240, 204), QColor(10, 132, 255)}) {
        const QImage img = Symbols::pixmap(QStringLiteral("circle.fill"), 16, ink, 1).toImage().convertToFormat(
            QImage::Format_ARGB32);
        // The middle of a filled circle is wholly ink.
        EXPECT_EQ(QColor::fromRgba(img.pixel(8, 8)), ink);
    }
    // The cut-out letter of the filled text-background icon stays clear.
    const QImage filled =
        Symbols::pixmap(QStringLiteral("a.square.fill"), 32, Qt::black, 1).toImage().convertToFormat(
            QImage::Format_ARGB32);
    // Both points belong to this artwork at 32 px: (4, 16) is in the left part of the square at
    // mid-height, (19, 17) on the letter's stem. If the drawing or the size changes, they have to
    // be picked again. The limit of 80 leaves room for a soft edge.
    EXPECT_EQ(qAlpha(filled.pixel(4, 16)), 255) << "square body";
    EXPECT_LT(qAlpha(filled.pixel(19, 17)), 80) << "letter stem is cut out";
}
