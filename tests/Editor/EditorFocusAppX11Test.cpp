// The editor's keys through the real application: after a click in the grey
// margin beside the image, after a menu of the menu bar is closed with
// Escape, and after Space was let go in another window, the canvas still
// takes the tool letters, the typed text, Escape and the mouse as drawing.
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString number(int v) {
    return QString::number(v);
}

void click(QPoint at) {
    AppHarness::xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y()), QStringLiteral("click"),
                         QStringLiteral("1")});
    QTest::qWait(200);
}

void press(const QString& keys) {
    AppHarness::key(keys);
    QTest::qWait(150);
}

class EditorFocusAppX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForLog(QStringLiteral("Started in"))) << app.log().toStdString();
        // Ctrl+Shift+1: the screen under the pointer, opened in the editor.
        AppHarness::xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")});
        ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+1")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = editorWindow()).has_value(); }, 20000))
            << app.log().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !entry().isEmpty(); }, 10000));
        // The window manager may still place the window.
        QTest::qWait(500);
        frame = editorWindow();
        ASSERT_TRUE(frame);
        // A full-screen capture fits the window by its height: grey margins
        // are left and right of the image.
        margin = QPoint(frame->left() + 30, frame->center().y());
    }

    std::optional<QRect> editorWindow() {
        return app.visibleWindow(
            [](QRect r) {
                return r.width() >= 1000 && r.height() >= 400 && r.left() >= 0 && r.top() >= 0 &&
                       r.right() < 1920 && r.bottom() < 1080;
            },
            QStringLiteral("^Corvilant$"));
    }

    // The menu bar's first title.
    std::optional<QPoint> firstMenuTitle() {
        const auto client =
            app.clientArea([](QRect r) { return r.width() >= 1000; }, QStringLiteral("^Corvilant$"));
        if (!client)
            return std::nullopt;
        return client->topLeft() + QPoint(25, 10);
    }

    QJsonObject entry() {
        QDirIterator it(app.historyDirectory(), {QStringLiteral("entry.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (!it.hasNext())
            return {};
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    QJsonArray annotations() { return entry().value(QStringLiteral("annotations")).toArray(); }
    QString kinds() {
        QStringList list;
        for (const QJsonValue& a : annotations())
            list << a.toObject().value(QStringLiteral("kind")).toString();
        return list.join(QLatin1Char(','));
    }
    bool waitForKinds(const QString& expected) {
        return QTest::qWaitFor([&] { return kinds() == expected; }, 10000);
    }

    void drawRectangleDrag(QPoint from, QPoint to) {
        AppHarness::pacedDrag(from, to);
        QTest::qWait(200);
    }

    AppHarness app;
    std::optional<QRect> frame;
    QPoint margin;
};

} // namespace

TEST_F(EditorFocusAppX11Test, AClickInTheMarginKeepsTheKeysAndCommitsTheText) {
    // The margin first, then a tool letter: the text tool.
    click(margin);
    press(QStringLiteral("t"));
    click(frame->center());
    AppHarness::xdotool({QStringLiteral("type"), QStringLiteral("hello")});
    QTest::qWait(200);
    // A click in the margin ends the edit as a click on the canvas would.
    click(margin);
    ASSERT_TRUE(waitForKinds(QStringLiteral("text"))) << kinds().toStdString() << app.log().toStdString();
    EXPECT_EQ(annotations().at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("hello"));

    // A text opened and the margin clicked while it is empty: the next
    // letters are tool keys again, not lost.
    click(frame->center() + QPoint(0, 150));
    click(margin);
    press(QStringLiteral("r"));
    drawRectangleDrag(frame->center() + QPoint(-200, -150), frame->center() + QPoint(-50, -60));
    ASSERT_TRUE(waitForKinds(QStringLiteral("text,rectangle"))) << kinds().toStdString();

    // Escape reaches the canvas: the default rule copies and closes.
    click(margin);
    press(QStringLiteral("Escape"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editorWindow(); }, 10000)) << "Escape did not reach the editor";
}

TEST_F(EditorFocusAppX11Test, KeysWorkAfterAMenuClosesWithEscape) {
    // The first menu of the window's menu bar, opened and closed with Escape.
    const auto title = firstMenuTitle();
    ASSERT_TRUE(title);
    click(*title);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app.menuGeometry().has_value(); }, 5000)) << "no menu opened";
    ASSERT_TRUE(app.pressInMenu(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.menuGeometry(); }, 5000)) << "the menu stayed open";
    press(QStringLiteral("r"));
    drawRectangleDrag(frame->center() + QPoint(-200, -150), frame->center() + QPoint(-50, -60));
    EXPECT_TRUE(waitForKinds(QStringLiteral("rectangle"))) << kinds().toStdString();
}

TEST_F(EditorFocusAppX11Test, SpaceLetGoInAnotherWindowEndsPanning) {
    // Another application's window beside the canvas; the editor active again.
    const QRect other(frame->left() + 40, frame->bottom() - 240, 300, 200);
    DropTarget target(other);
    ASSERT_TRUE(target.waitFor("ready", 15000));
    click(frame->center());
    const auto editorWindowId = AppHarness::activeWindow();
    press(QStringLiteral("r"));

    // Space held over the canvas; the other window takes the focus and gets
    // the release.
    AppHarness::xdotool({QStringLiteral("keydown"), QStringLiteral("space")});
    QTest::qWait(300);
    click(other.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppHarness::activeWindow() != editorWindowId; }, 5000))
        << "the other window did not take the focus";
    AppHarness::xdotool({QStringLiteral("keyup"), QStringLiteral("space")});
    QTest::qWait(200);

    // Back in the editor a drag draws again instead of panning.
    click(frame->center() + QPoint(300, 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return AppHarness::activeWindow() == editorWindowId; }, 5000));
    drawRectangleDrag(frame->center() + QPoint(-200, -150), frame->center() + QPoint(-50, -60));
    EXPECT_TRUE(waitForKinds(QStringLiteral("rectangle"))) << kinds().toStdString();
}

// A drag begun in the grey margin draws, from the image's edge, for the drag
// tools; a click there with the text or counter tool places nothing.
TEST_F(EditorFocusAppX11Test, ADragBegunInTheMarginDrawsFromTheImagesEdge) {
    const QPoint inside = frame->center();
    click(margin);
    press(QStringLiteral("b"));
    drawRectangleDrag(margin, inside);
    ASSERT_TRUE(waitForKinds(QStringLiteral("blur"))) << kinds().toStdString() << app.log().toStdString();
    press(QStringLiteral("x"));
    drawRectangleDrag(margin + QPoint(0, 100), inside + QPoint(0, 100));
    press(QStringLiteral("a"));
    drawRectangleDrag(margin + QPoint(0, 200), inside + QPoint(0, 200));
    ASSERT_TRUE(waitForKinds(QStringLiteral("blur,pixelate,arrow"))) << kinds().toStdString();
    for (const QJsonValue& a : annotations()) {
        const QJsonArray points = a.toObject().value(QStringLiteral("points")).toArray();
        ASSERT_FALSE(points.isEmpty());
        // Stored as [x, y] pairs or {x, y} objects: the first x is the image's edge.
        const QJsonValue first = points.at(0);
        const double x =
            first.isArray() ? first.toArray().at(0).toDouble() : first.toObject().value("x").toDouble();
        EXPECT_NEAR(x, 0, 1) << a.toObject().value(QStringLiteral("kind")).toString().toStdString();
    }

    // Clicks in the margin with the text and the counter tools, then a
    // rectangle: only the rectangle is added.
    press(QStringLiteral("t"));
    click(margin + QPoint(0, -100));
    press(QStringLiteral("n"));
    click(margin + QPoint(0, -150));
    press(QStringLiteral("r"));
    drawRectangleDrag(inside + QPoint(-200, -150), inside + QPoint(-50, -60));
    EXPECT_TRUE(waitForKinds(QStringLiteral("blur,pixelate,arrow,rectangle"))) << kinds().toStdString();
}
