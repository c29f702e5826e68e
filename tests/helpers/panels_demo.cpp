// Shows every panel of the post-capture workflow at once, for looking at
// them on a real screen: panels_demo [history-folder] [ms] [light|dark]. With a
// tone, the captures are plain light or dark pictures over a backdrop of the
// same tone, where the panels' edges have to carry them.
#include "Capture/CountdownHUD.h"
#include "History/HistoryStore.h"
#include "History/HistoryWindowController.h"
#include "Pin/PinWindowController.h"
#include "Thumbnail/ThumbnailController.h"
#include "Workflow/ConfirmationHUD.h"

#include <QApplication>
#include <QCursor>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

namespace {

// Empty means no tone was asked for. main sets it before the first picture() call, and of its
// values just "dark" is told apart: other non-empty text counts as light.
QString tone;

// With a tone set, a and b go unused and the result is one flat colour. Otherwise it is a diagonal
// gradient from a to b, with upright lines and the picture's own size written in the middle.
QImage picture(int w, int h, QColor a, QColor b) {
    QImage image(w, h, QImage::Format_RGB32);
    if (!tone.isEmpty()) {
        image.fill(tone == QLatin1String("dark") ? QColor(24, 24, 24) : Qt::white);
        return image;
    }
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.setPen(QPen(Qt::white, std::max(2, w / 200)));
    // Needs w of at least 8: below that the integer step is 0 and the loop would not end. A width
    // of 1600 gives lines at 0, 200 and so on up to 1400.
    for (int x = 0; x < w; x += w / 8)
        p.drawLine(x, 0, x, h);
    QFont font;
    font.setPixelSize(std::max(12, h / 8));
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("%1 × %2").arg(w).arg(h));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tone = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    if (!tone.isEmpty()) {
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, tone == QLatin1String("dark") ? QColor(24, 24, 24) : Qt::white);
        backdrop.setPalette(palette);
        backdrop.setAutoFillBackground(true);
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.show();
    }
    QTemporaryDir temp;
    // An empty first argument also picks the temporary folder, so the time and the tone can be
    // given without naming one. temp is declared before history and so outlives it.
    const QString folder = argc > 1 && argv[1][0] ? QString::fromLocal8Bit(argv[1]) : temp.path();
    HistoryStore history(folder, [] { return 20; });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Pictures made in the timer below are sized in device pixels and carry this factor along: at
    // a ratio of 2, the 1200 x 700 one is drawn as 2400 x 1400.
    const double scale = qApp->devicePixelRatio();
    // Samples go into an empty history; a folder that already holds entries is shown as it is.
    if (history.entries().empty()) {
        for (int i = 0; i < 7; ++i) {
            // Sizes, hues and ages all follow from i. For i = 4 the picture is 1120 x 1050, and
            // its second hue is (200 + 90) % 360 = 290. The ages grow by 40000 s a step, so the
            // seven entries spread over nearly three days.
            const QUuid id = history.add({picture(1600 - i * 120, 900 + (i % 3) * 150, QColor::fromHsv(i * 50, 160, 200),
                                                  QColor::fromHsv((i * 50 + 90) % 360, 200, 120)),
                                          1},
                                         now.addSecs(-i * 40000));
            if (i % 2 == 0) {
                Annotation a;
                a.kind = AnnotationKind::rectangle;
                a.color = RGBAColor{1, 0.2, 0.2, 1};
                a.lineWidth = 8;
                a.points = {QPointF(100, 100), QPointF(700, 500)};
                history.updateAnnotations({a, a}, std::nullopt, id);
            }
        }
    }

    HistoryWindowController window(history, {});
    window.window()->move(40, 60);
    window.window()->show();

    ConfirmationHUD hud;
    CountdownHUD countdown;
    ThumbnailController thumbnails;
    // Owned here rather than in the timer's lambda, so the pins stay open after it returns.
    std::vector<std::unique_ptr<PinWindowController>> pins;
    QTimer::singleShot(300, [&] {
        QCursor::setPos(900, 500);
        thumbnails.show({picture(int(1200 * scale), int(700 * scale), Qt::darkCyan, Qt::darkMagenta), scale}, {});
        thumbnails.show({picture(int(500 * scale), int(900 * scale), Qt::darkYellow, Qt::darkRed), scale}, {});
        thumbnails.show({picture(int(900 * scale), int(200 * scale), Qt::darkGreen, Qt::darkBlue), scale}, {});
        for (int i = 0; i < 2; ++i) {
            auto pin = std::make_unique<PinWindowController>(
                CapturedImage{picture(int(560 * scale), int(360 * scale), Qt::darkBlue, Qt::cyan), scale},
                std::nullopt, PinWindowController::cascadePoint(QPoint(1100, 300), i));
            pin->show();
            pins.push_back(std::move(pin));
        }
        // The last thumbnail is hovered first, then the loop moves the hover to the front one and
        // clears it on the others.
        thumbnails.items().back()->setHovered(true);
        for (ThumbnailItem* item : thumbnails.items())
            item->setHovered(item == thumbnails.items().front());
        countdown.run(3, [] {});
        hud.show(QStringLiteral("QR Code Copied"), QStringLiteral("<b>https://example.org/a-rather-long-path</b>"));
    });
    // Text that is not a number gives 0. A time under 300 ms ends the program before the panels of
    // the timer above appear.
    QTimer::singleShot(argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 4000, &app, &QApplication::quit);
    return app.exec();
}
