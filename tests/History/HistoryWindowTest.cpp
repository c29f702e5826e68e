/*
 * Drives the history window against a store in a temporary folder and checks what a user would
 * see. The fixture supplies that store, in-memory settings and action callbacks that write to one
 * shared list. A test adds captures, opens a window on them and reads tiles, labels, menus or
 * pixels through the controller's view. Tests that need more than 20 captures build a store and
 * controller of their own. The tests create widgets directly, so a QApplication must exist before
 * they start.
 */
#include "History/HistoryWindowController.h"

#include "History/HistoryStore.h"
#include "History/HistoryView.h"
#include "Platform/KeyValueStore.h"

#include "support/MenuTitles.h"
#include "support/QtPrinting.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

CapturedImage capture(int w, int h, QColor color = Qt::darkBlue) {
    QImage image(w, h, QImage::Format_RGB32);
    // A new QImage leaves its pixels uninitialised, so the fill is what makes the picture defined.
    image.fill(color);
    return {image, 1};
}

struct HistoryWindowTest : ::testing::Test {
    QTemporaryDir dir;
    // Declared after dir because its path comes from there. Members are destroyed in reverse
    // order, so the store is gone before its folder is removed.
    HistoryStore history{dir.path() + QStringLiteral("/History"), [] { return 20; }};
    MemoryKeyValueStore defaults;
    QStringList calls;

    // The callbacks hold a pointer to the fixture, so a controller must not outlive the test; here
    // each one is a local of a test body. Every callback appends its name and the id, which
    // records the order of the calls as well.
    HistoryWindowController::Actions actions() {
        return {[this](const QUuid& id) { calls << "open " + id.toString(); },
                [this](const QUuid& id) { calls << "copy " + id.toString(); },
                [this](const QUuid& id) { calls << "pin " + id.toString(); }};
    }
    // The window gets the same limit of 20 as the store, and the count text is checked against it.
    // All windows opened here share defaults, so a later one can find what an earlier one saved.
    std::unique_ptr<HistoryWindowController> open() {
        auto controller = std::make_unique<HistoryWindowController>(history, actions(), &defaults, nullptr,
                                                                    [] { return 20; });
        controller->window()->show();
        return controller;
    }
    // Gives the tiles as they are at the time of the call; ask again after changing the history
    // instead of keeping the old list.
    QList<HistoryCell*> cells(HistoryWindowController& c) { return c.view()->grid()->cells(); }
};

TEST_F(HistoryWindowTest, EmptyHistoryShowsTheEmptyState) {
    auto window = open();
    EXPECT_EQ(window->window()->windowTitle(), QStringLiteral("History"));
    EXPECT_EQ(window->window()->minimumSize(), QSize(520, 360));
    EXPECT_TRUE(window->view()->showsEmptyState());
    EXPECT_EQ(window->view()->countText(), QStringLiteral("0 of 20"));
    QStringList texts;
    // findChildren searches the whole tree below the view, so the texts are found however deeply
    // the labels are nested.
    for (QLabel* label : window->view()->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("No Captures Yet")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Your last captures appear here, with their annotations.")));
}

TEST_F(HistoryWindowTest, TilesNewestFirstLeftToRightWithPreviews) {
    // One base time for all three captures keeps their distances exact and their order certain.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QUuid oldest = history.add(capture(300, 200), now.addDays(-3));
    const QUuid middle = history.add(capture(400, 200), now.addSecs(-3600));
    const QUuid newest = history.add(capture(500, 200), now);
    auto window = open();
    EXPECT_FALSE(window->view()->showsEmptyState());
    EXPECT_EQ(window->view()->countText(), QStringLiteral("3 of 20"));
    const QList<HistoryCell*> tiles = cells(*window);
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_EQ(tiles[0]->entry().id, newest);
    EXPECT_EQ(tiles[1]->entry().id, middle);
    EXPECT_EQ(tiles[2]->entry().id, oldest);
    EXPECT_LT(tiles[0]->x(), tiles[1]->x());
    EXPECT_EQ(tiles[0]->y(), tiles[1]->y());
    // Previews may arrive after the window is shown. The macro runs the event loop while it waits,
    // up to 20 seconds for each tile.
    for (HistoryCell* tile : tiles)
        QTRY_VERIFY_WITH_TIMEOUT(tile->hasPreview(), 20000);

    // A capture taken while the window is open comes first.
    const QUuid later = history.add(capture(200, 200), now.addSecs(5));
    EXPECT_EQ(window->view()->countText(), QStringLiteral("4 of 20"));
    // front() on an empty list is undefined, so the test stops here if there are no tiles.
    ASSERT_FALSE(cells(*window).isEmpty());
    EXPECT_EQ(cells(*window).front()->entry().id, later);
}

TEST_F(HistoryWindowTest, ColumnsAdaptToTheWidth) {
    const struct {
        int width;
        int count;
        double column;
    } cases[] = {{820, 4, 183}, {1100, 5, 199.2}, {520, 2, 232}, {200, 1, 160}, {2000, 10, 181.6}};
    // The expected widths fit 40 for the outer margins and 16 between columns. For 820 and four
    // columns that is (820 - 40 - 3 * 16) / 4 = 183; for 200 and one column it is 200 - 40 = 160.
    for (const auto& c : cases) {
        const auto columns = HistoryGrid::columnsFor(c.width);
        EXPECT_EQ(columns.count, c.count) << c.width;
        EXPECT_NEAR(columns.width, std::min(260.0, c.column), 0.001) << c.width;
    }
    // Wide windows: columns stop at 260 and the grid is centred.
    const auto wide = HistoryGrid::columnsFor(700);
    EXPECT_EQ(wide.count, 3);
    EXPECT_NEAR(wide.width, 209.33, 0.01);
}

// The window as it first opens, 820 wide: four columns of 183, whether the
// list fits or scrolls.
TEST_F(HistoryWindowTest, FourColumnsAtTheStartingWidth) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Four captures fill exactly one row, while 30 need eight rows, which makes the list scroll.
    for (int count : {4, 30}) {
        SCOPED_TRACE(count);
        // A new folder for each count, so that the second round does not start with the captures
        // of the first.
        QTemporaryDir folder;
        HistoryStore store(folder.path() + QStringLiteral("/History"), [] { return 50; });
        for (int i = 0; i < count; ++i)
            store.add(capture(64, 48), now.addSecs(-i));
        HistoryWindowController controller(store, actions(), nullptr, nullptr, [] { return 50; });
        controller.window()->show();
        // Lets pending resize and layout events run before any geometry is read.
        QCoreApplication::processEvents();
        ASSERT_EQ(controller.window()->width(), 820);
        const QList<HistoryCell*> tiles = controller.view()->grid()->cells();
        ASSERT_GE(tiles.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tiles[i]->y(), tiles[0]->y()) << i;
            EXPECT_EQ(tiles[i]->width(), 183) << i;
        }
        // Within the part of the grid the scroll bar leaves free.
        EXPECT_LE(tiles[3]->geometry().right(), controller.view()->grid()->width());
    }
}

// The count's digits are tabular: "8 of 20" is as wide as "1 of 20", in a
// font whose own digits are not.
TEST_F(HistoryWindowTest, TheCountKeepsItsWidthAsItChanges) {
    // Looks for an installed family whose 1 and 8 differ by more than half a pixel at 12 pixels.
    // With equal digits the test would pass without proving anything, so it is skipped if there is
    // no such font.
    std::optional<QFont> proportional;
    for (const QString& family : QFontDatabase::families()) {
        QFont font(family);
        font.setPixelSize(12);
        const QFontMetricsF metrics(font);
        if (std::abs(metrics.horizontalAdvance(u'1') - metrics.horizontalAdvance(u'8')) > 0.5) {
            proportional = font;
            break;
        }
    }
    if (!proportional)
        GTEST_SKIP() << "no font here has proportional digits";
    const QFont before = QApplication::font();
    // Set before the window is opened, so that its labels are created with this font.
    QApplication::setFont(*proportional);
    auto window = open();
    auto* count = window->view()->findChild<QLabel*>(QStringLiteral("HistoryCount"));
    ASSERT_NE(count, nullptr);
    // Where the ink of the text ends.
    const auto inkEnd = [&] {
        // Takes the top right pixel as the background and keeps the largest x of any pixel that
        // differs. A label without ink gives -1, which the check for a value above 0 catches.
        const QImage image = count->grab().toImage();
        const QRgb background = image.pixel(image.width() - 1, 0);
        int end = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    end = std::max(end, x);
        return end;
    };
    history.add(capture(10, 10), QDateTime::currentDateTimeUtc());
    ASSERT_EQ(window->view()->countText(), QStringLiteral("1 of 20"));
    const int one = inkEnd();
    // Seven more captures bring the count from 1 to 8, so only the first digit of the text
    // changes.
    for (int i = 0; i < 7; ++i)
        history.add(capture(10, 10), QDateTime::currentDateTimeUtc());
    ASSERT_EQ(window->view()->countText(), QStringLiteral("8 of 20"));
    EXPECT_GT(one, 0);
    // The ink must end within one pixel of where it did before, which leaves room for the
    // different shapes of 1 and 8.
    EXPECT_NEAR(inkEnd(), one, 1);
    QApplication::setFont(before);
}

// "Delete" reads in red; the other items keep the menu's text colour.
TEST_F(HistoryWindowTest, DeleteIsStyledAsDestructive) {
    history.add(capture(300, 200), QDateTime::currentDateTimeUtc());
    auto window = open();
    ASSERT_EQ(cells(*window).size(), 1);
    // The caller owns the menu that contextMenu() returns.
    std::unique_ptr<QMenu> menu(cells(*window).front()->contextMenu());
    // The menu is never shown, so it is given its size here before it is drawn and its rows are
    // measured.
    menu->adjustSize();
    const QImage image = menu->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const auto reddish = [&](int index) {
        const QRect row = menu->actionGeometry(menu->actions()[index]);
        int count = 0;
        // Row geometry is in logical pixels and the image in device pixels. QRect::bottom() is the
        // last row inside, hence the + 1: at scale 2, a row from 10 to 29 covers image rows 20 to
        // 59.
        for (int y = int(row.top() * scale); y < int((row.bottom() + 1) * scale); ++y)
            for (int x = int(row.left() * scale); x < int((row.right() + 1) * scale); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() > 180 && c.green() < 120 && c.blue() < 120;
            }
        return count;
    };
    // Index 5 is "Delete". Index 3 is the separator, which has no text and is left out of the loop
    // below.
    EXPECT_GT(reddish(5), 10);
    for (int index : {0, 1, 2, 4})
        EXPECT_EQ(reddish(index), 0) << index;
}

TEST_F(HistoryWindowTest, DetailShowsTimeForTodayAndSizeWhenKnown) {
    // A fixed "now" makes the result independent of the day on which the test runs.
    const QDateTime now(QDate(2026, 3, 14), QTime(15, 0));
    const QString today = HistoryCell::detail(QDateTime(QDate(2026, 3, 14), QTime(9, 41)), now, QSizeF(3024, 1964));
    // Only the end of the text is compared, so the format of the time may vary.
    EXPECT_TRUE(today.endsWith(QStringLiteral(" \u00B7 3024 \u00D7 1964"))) << today.toStdString();
    EXPECT_FALSE(today.contains(QStringLiteral("Mar")));
    const QString older = HistoryCell::detail(QDateTime(QDate(2026, 3, 2), QTime(9, 41)), now, std::nullopt);
    EXPECT_TRUE(older.contains(QStringLiteral("Mar"))) << older.toStdString();
    EXPECT_FALSE(older.contains(u'\u00D7'));
}

TEST_F(HistoryWindowTest, ClickAndMenuCallTheActionsAndDeleteRemovesTheFolder) {
    const QUuid id = history.add(capture(300, 200), QDateTime::currentDateTimeUtc());
    // Flushed first, so that the entry's folder is on disk when it is checked.
    history.flush();
    // The path is taken while the entry still exists and is needed again after the deletion.
    const QString folder = history.entryFolder(id);
    ASSERT_TRUE(QFileInfo(folder).isDir());
    auto window = open();
    ASSERT_EQ(cells(*window).size(), 1);
    HistoryCell* tile = cells(*window).front();
    // The click has to add "open" to the calls, as the menu's own first item is never triggered.
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));

    std::unique_ptr<QMenu> menu(tile->contextMenu());
    EXPECT_EQ(titles(menu.get()), (QStringList{"Open in Editor", "Copy", "Pin to Screen", "-", "Show in File Manager", "Delete"}));
    menu->actions()[1]->trigger();
    menu->actions()[2]->trigger();
    const QString text = id.toString();
    EXPECT_EQ(calls, (QStringList{"open " + text, "copy " + text, "pin " + text}));

    // Deleting empties the list and updates the window at once; the folder is checked only after
    // the flush below.
    menu->actions()[5]->trigger();
    EXPECT_TRUE(history.entries().empty());
    EXPECT_TRUE(window->view()->showsEmptyState());
    EXPECT_EQ(window->view()->countText(), QStringLiteral("0 of 20"));
    history.flush();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(HistoryWindowTest, OnlyTheRowsInViewHaveTiles) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A limit of 500 keeps all 200 captures, which the fixture's store would not.
    HistoryStore big(dir.path() + QStringLiteral("/Big"), [] { return 500; });
    for (int i = 0; i < 200; ++i)
        big.add(capture(64, 48), now.addSecs(-i));
    HistoryWindowController controller(big, actions(), nullptr, nullptr, [] { return 500; });
    controller.window()->show();
    const int made = int(controller.view()->grid()->cells().size());
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 60);
    // The grid is as tall as the full list although few tiles exist: 200 captures in four columns
    // are 50 rows, and spacing makes it taller than 50 cells.
    EXPECT_GT(controller.view()->grid()->height(), 200 / 4 * HistoryCell::cellHeight());
}

TEST_F(HistoryWindowTest, FrameIsKeptAcrossWindows) {
    QPoint moved;
    {
        auto window = open();
        // Moved away from where it opened, so that a window in its default place cannot pass.
        moved = window->window()->pos() + QPoint(37, 21);
        window->window()->move(moved);
        window->window()->resize(900, 600);
        window->saveFrame();
    }
    EXPECT_TRUE(defaults.contains(HistoryWindowController::frameKey));
    // The first window was destroyed with its scope, so the frame can only come from defaults.
    auto again = open();
    EXPECT_EQ(again->window()->pos(), moved);
    EXPECT_EQ(again->window()->size(), QSize(900, 600));
}

} // namespace
