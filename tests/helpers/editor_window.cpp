// Shows the editor window over a sample capture with a few annotations, for
// looking at it and for X11 tests. Prints "ready" once the window is shown.
//   editor_window [width height [edit|crop]]
#include "Editor/CanvasView.h"
#include "Editor/EditorState.h"
#include "Editor/EditorWindowController.h"
#include "Output/SaveService.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Width and height count only as a pair; with just one argument the sample stays 1600 by 1000.
    const int w = argc > 2 ? atoi(argv[1]) : 1600;
    const int h = argc > 2 ? atoi(argv[2]) : 1000;
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(235, 240, 248));
    g.setColorAt(1, QColor(190, 205, 228));
    p.fillRect(image.rect(), g);
    // Dark bars of uneven length stand in for lines of text: at the default size the one at y = 30
    // is 800 + 190 wide and the next, at y = 70, 800 + 110.
    for (int y = 30; y < h - 30; y += 40)
        p.fillRect(QRect(60, y, w / 2 + (y * 13) % 200, 16), QColor(60, 60, 70));
    p.end();

    // Points are given as fractions of the image size, so the annotations keep their places at any
    // size.
    auto make = [](AnnotationKind kind, std::vector<QPointF> points, double width) {
        Annotation a;
        a.kind = kind;
        a.color = RGBAColor::red();
        a.lineWidth = width;
        a.points = std::move(points);
        return a;
    };
    std::vector<Annotation> list{
        make(AnnotationKind::rectangle, {{w * 0.1, h * 0.1}, {w * 0.4, h * 0.35}}, 4),
        make(AnnotationKind::arrow, {{w * 0.7, h * 0.6}, {w * 0.45, h * 0.4}}, 5),
        make(AnnotationKind::blur, {{w * 0.55, h * 0.1}, {w * 0.85, h * 0.3}}, 12),
    };
    Annotation text = make(AnnotationKind::text, {{w * 0.1, h * 0.7}}, 0);
    text.text = QStringLiteral("Inline text");
    text.fontSize = 22;
    // The text goes last and the rectangle stays first: edit mode opens list.back() and the
    // selection uses list[0].
    list.push_back(text);

    MemoryKeyValueStore defaults;
    SettingsStore settings(defaults);
    SaveService save([] { return SaveSettings(); });
    EditorWindowController controller(settings, save);
    controller.open(CapturedImage{image, 1}, QUuid::createUuid(), list, std::nullopt);
    controller.state()->setSelectedID(list[0].id);
    controller.state()->setTool(ToolKind::select);
    // Selected once more after the tool change, so the rectangle ends up selected even if
    // switching tools clears the selection.
    controller.state()->setSelectedID(list[0].id);
    const QString mode = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    if (mode == QLatin1String("edit")) {
        controller.canvas()->beginTextEditing(list.back());
        // Runs once the event loop is going, and is due before "ready" at 300 ms, so whoever waits
        // for that word finds the text typed.
        QTimer::singleShot(
            100, [&] { controller.canvas()->textEditor()->insertPlainText(QStringLiteral("Typed")); });
    } else if (mode == QLatin1String("crop")) {
        controller.state()->setTool(ToolKind::crop);
        // At the default size this is 800 by 500, starting at 320, 200.
        controller.state()->setCropDraft(QRectF(w * 0.2, h * 0.2, w * 0.5, h * 0.5));
    }
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
