// The editor through the real application: a screen capture opens it, a
// rectangle drawn with the mouse reaches the history entry, Ctrl+C puts the
// rendered image on the clipboard, and the entry reopened from the tray's
// history row still holds the rectangle as an editable drawing.
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void xdotool(const QStringList& arguments) {
    AppHarness::xdotool(arguments);
}

AppHarness::Options verbose() {
    AppHarness::Options options;
    options.extra.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvilant.*=true"));
    return options;
}

class EditorEndToEndX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(app.waitForLog(QStringLiteral("Started in"))) << log().toStdString();
        historyDir = app.historyDirectory();
    }

    QString log() { return app.log(); }

    // A visible window of ours whose geometry fits.
    std::optional<QRect> window(const std::function<bool(QRect)>& fits, const QString& name = {}) {
        return app.visibleWindow(fits, name);
    }
    // Visible popup menus of ours.
    int menus() {
        int count = 0;
        window([&](QRect r) {
            if (r.height() > 40 && r.width() < 800 && r.height() < 1000)
                ++count;
            return false;
        });
        return count;
    }
    std::optional<QRect> editorWindow() {
        // The selector's hidden overlays share the name; they sit off screen.
        return window(
            [](QRect r) {
                return r.width() >= 1000 && r.height() >= 400 && r.left() >= 0 && r.top() >= 0 &&
                       r.right() < 1920 && r.bottom() < 1080;
            },
            QStringLiteral("^Corvilant$"));
    }

    // The newest entry's stored record.
    QJsonObject entry() {
        QJsonObject newest;
        QDirIterator it(historyDir, {QStringLiteral("entry.json")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
            if (newest.isEmpty() || record.value(QStringLiteral("date")).toDouble() >
                                        newest.value(QStringLiteral("date")).toDouble())
                newest = record;
        }
        return newest;
    }
    QJsonArray annotations() { return entry().value(QStringLiteral("annotations")).toArray(); }

    AppHarness app{verbose()};
    QString historyDir;
};

} // namespace

TEST_F(EditorEndToEndX11Test, DrawCopyAndReopenFromTheTray) {
    // Ctrl+Shift+1: the screen under the pointer, copied and opened in the editor.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("960"), QStringLiteral("540")});
    std::optional<QRect> frame;
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+shift+1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = editorWindow()).has_value(); }, 20000))
        << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !entry().isEmpty(); }, 10000));
    EXPECT_TRUE(annotations().isEmpty());

    // The rectangle tool, then a drag in the middle of the image.
    QTest::qWait(300);
    xdotool({QStringLiteral("key"), QStringLiteral("r")});
    const QPoint from = frame->center() + QPoint(-150, -60), to = frame->center() + QPoint(120, 90);
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int i = 1; i <= 5; ++i) {
        const QPoint p = from + (to - from) * i / 5;
        xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    }
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});

    // The debounced report reaches the history entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return annotations().size() == 1; }, 10000))
        << QJsonDocument(entry()).toJson().toStdString() << log().toStdString();
    const QJsonObject rectangle = annotations().at(0).toObject();
    EXPECT_EQ(rectangle.value(QStringLiteral("kind")).toString(), QStringLiteral("rectangle"));
    const QJsonArray points = rectangle.value(QStringLiteral("points")).toArray();
    ASSERT_EQ(points.size(), 2);
    const QPointF a(points[0].toArray()[0].toDouble(), points[0].toArray()[1].toDouble());
    const QPointF b(points[1].toArray()[0].toDouble(), points[1].toArray()[1].toDouble());
    EXPECT_GT(b.x() - a.x(), 100);
    const QJsonObject color = rectangle.value(QStringLiteral("color")).toObject();
    const QRgb stroke = qRgba(qRound(color.value(QStringLiteral("r")).toDouble() * 255),
                              qRound(color.value(QStringLiteral("g")).toDouble() * 255),
                              qRound(color.value(QStringLiteral("b")).toDouble() * 255),
                              qRound(color.value(QStringLiteral("a")).toDouble() * 255));

    // Ctrl+C: the rendered image, rectangle included, on the clipboard.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QImage copied;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            copied = QImage::fromData(AppHarness::clipboard(QStringLiteral("image/png")), "PNG");
            return !copied.isNull() && copied.convertToFormat(QImage::Format_ARGB32)
                                               .pixel(int((a.x() + b.x()) / 2), int(a.y())) == stroke;
        },
        10000))
        << "the copied image shows the rectangle's top edge";
    EXPECT_EQ(copied.size(), QSize(1920, 1080));

    // The copy workflow closes the editor.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editorWindow(); }, 10000));

    // The tray icon's menu, History, the newest row.
    const auto icon = window([](QRect r) { return r.width() <= 48 && r.height() <= 48; });
    ASSERT_TRUE(icon) << "no tray icon";
    xdotool({QStringLiteral("mousemove"), QString::number(icon->center().x()),
             QString::number(icon->center().y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window([](QRect r) { return r.height() > 100 && r.width() < 600; }).has_value(); },
        5000))
        << "the tray menu did not open";
    QTest::qWait(200);
    // Show, four capture commands, More, then History.
    for (int i = 0; i < 7; ++i)
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    // The History submenu beside the menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menus() >= 2; }, 5000)) << "the History submenu did not open";
    QTest::qWait(200);
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return (frame = editorWindow()).has_value(); }, 10000))
        << log().toStdString();

    // Still a drawing: a click on its corner selects it and Delete removes it.
    QTest::qWait(300);
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(200);
    xdotool({QStringLiteral("key"), QStringLiteral("Delete")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return annotations().isEmpty(); }, 10000)) << log().toStdString();
}
