// Text from Area through the real application: a capture of text rows, a QR
// code inserted from a file away from them, and the rows dragged over. Only
// what lies in the dragged rectangle decides what is copied.
#include "support/AppHarness.h"
#include "support/QtPrinting.h"

#include <QFontDatabase>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

const QStringList kRows{QStringLiteral("Line 1: The quick brown fox jumps over the lazy dog"),
                        QStringLiteral("Line 2: The quick brown fox jumps over the lazy dog"),
                        QStringLiteral("Line 3: The quick brown fox jumps over the lazy dog")};
const QSize kSize(640, 360);
// Marks at the bottom corners tell where the canvas shows the image, and at
// what magnification.
const QRect kLeftMark(10, 340, 8, 8), kRightMark(622, 340, 8, 8);

QImage textRows() {
    const int id = QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
    font.setPixelSize(16);
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int i = 0; i < kRows.size(); ++i)
        p.drawText(QPointF(10, 26 + 22 * i), kRows[i]);
    p.fillRect(kLeftMark, Qt::magenta);
    p.fillRect(kRightMark, Qt::magenta);
    return image;
}

bool isMark(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200;
}

// The screen shows a mark over the whole of `r`.
bool marked(const QRect& r) {
    const QImage shot = AppHarness::grabScreen(r);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (!isMark(shot.pixel(x, y)))
                return false;
    return !shot.isNull();
}

// Image pixels to root pixels, from the marks as the screen shows them.
struct CanvasMapping {
    QPointF origin;
    double scale = 1;
    QPoint toScreen(QPointF p) const { return (origin + p * scale).toPoint(); }
};

std::optional<CanvasMapping> findImage(const QRect& window) {
    const QImage shot = AppHarness::grabScreen(window);
    int minX = INT_MAX, maxX = -1, minY = INT_MAX;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (isMark(shot.pixel(x, y))) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
            }
        }
    }
    if (maxX < 0)
        return std::nullopt;
    CanvasMapping m;
    m.scale = double(maxX - minX + 1) / (kRightMark.right() + 1 - kLeftMark.left());
    m.origin = QPointF(window.topLeft()) + QPointF(minX, minY) - QPointF(kLeftMark.topLeft()) * m.scale;
    return m;
}

// Something dark on screen near `p` (the white image shows nothing there).
bool darkAround(QPoint p) {
    const QImage around = AppHarness::grabScreen(QRect(p - QPoint(30, 30), QSize(60, 60)));
    for (int y = 0; y < around.height(); ++y)
        for (int x = 0; x < around.width(); ++x)
            if (qGray(around.pixel(x, y)) < 60)
                return true;
    return false;
}

} // namespace

TEST(RecognizeAreaAppX11, AQRCodeOutsideTheAreaLeavesItsTextToBeCopied) {
    QTemporaryDir dir;
    const QString qr = dir.filePath(QStringLiteral("qr.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("qrencode"),
                                {QStringLiteral("-s"), QStringLiteral("3"), QStringLiteral("-o"), qr,
                                 QStringLiteral("https://example.org/elsewhere")}),
              0);

    // The text rows on screen, as another application would show them.
    const QImage rows = textRows();
    const QRect shownAt(QPoint(100, 100), rows.size());
    const std::unique_ptr<QWidget> shown = AppHarness::showImage(rows, shownAt.topLeft());
    ASSERT_TRUE(shown);

    AppHarness::Options options;
    options.extra.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("corvilant.*=true"));
    AppHarness app(options);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(app.waitForReady()) << app.log().toStdString();

    // Ctrl+Shift+2: the area of the rows, opened in the editor.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+2")));
    ASSERT_TRUE(app.waitForOverlay()) << app.log().toStdString();
    ASSERT_TRUE(
        AppHarness::drag(shownAt.topLeft(), shownAt.topLeft() + QPoint(kSize.width(), kSize.height())));
    std::optional<QRect> editor;
    ASSERT_TRUE(AppHarness::waitFor([&] {
        // The selector's hidden overlays share the name; they sit off screen.
        editor = app.clientArea(
            [](QRect r) { return r.width() >= 600 && r.left() >= 0 && r.top() >= 0 && r.right() < 1920; },
            QStringLiteral("^Corvilant$"));
        return editor.has_value();
    })) << app.log().toStdString();
    // The rows' own window stays above others: out of the way now.
    shown->hide();
    ASSERT_TRUE(AppHarness::waitFor([&] {
        return !marked(kLeftMark.translated(shownAt.topLeft())) &&
               !marked(kRightMark.translated(shownAt.topLeft()));
    }));
    std::optional<CanvasMapping> image;
    ASSERT_TRUE(AppHarness::waitFor([&] { return (image = findImage(*editor)).has_value(); }));

    // Edit > Insert Image...: the QR code lands in the middle of the image,
    // below the rows.
    ASSERT_TRUE(AppHarness::key(QStringLiteral("ctrl+shift+i")));
    ASSERT_TRUE(AppHarness::waitFor([&] {
        return app.visibleWindow([](QRect r) { return r.width() > 200; }, QStringLiteral("^Open$"))
            .has_value();
    })) << "no file dialog";
    QTest::qWait(300);
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), qr}));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Return")));
    const QPoint middle = image->toScreen(QPointF(kSize.width() / 2.0, kSize.height() / 2.0));
    ASSERT_TRUE(AppHarness::waitFor([&] { return darkAround(middle); })) << "the QR code was not inserted";

    // Edit > Recognize Text in Area..., the last item of the third menu.
    const QPoint firstTitle = editor->topLeft() + QPoint(25, 10);
    ASSERT_TRUE(
        AppHarness::xdotool({QStringLiteral("mousemove"), QString::number(firstTitle.x()),
                             QString::number(firstTitle.y()), QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(AppHarness::waitFor([&] { return app.menuGeometry().has_value(); }, 5000))
        << "no menu opened";
    ASSERT_TRUE(app.pressInMenu(QStringLiteral("Right")));
    ASSERT_TRUE(app.pressInMenu(QStringLiteral("Right")));
    ASSERT_TRUE(app.pressInMenu(QStringLiteral("Up")));
    ASSERT_TRUE(AppHarness::key(QStringLiteral("Return")));
    ASSERT_TRUE(AppHarness::waitFor([&] { return !app.menuGeometry(); }, 5000));

    // The rows alone, well clear of the code.
    const QByteArray before = AppHarness::clipboard(QStringLiteral("UTF8_STRING"));
    AppHarness::pacedDrag(image->toScreen(QPointF(2, 4)), image->toScreen(QPointF(560, 80)));
    const auto copied = AppHarness::waitForClipboard(QStringLiteral("UTF8_STRING"), before, 60000);
    ASSERT_TRUE(copied) << app.log().toStdString();
    EXPECT_EQ(QString::fromUtf8(*copied), kRows.join(u'\n')) << app.log().toStdString();
}
