// Shows the editor toolbar over a stand-in canvas, for looking at it under
// the test X session (screenshots at 1x and 2x, light and dark palettes).
//
//   toolbar_preview [--width N] [--tool NAME] [--format hex|rgb|hsl] [--dark]
#include "Editor/EditorState.h"
#include "Editor/CropControls.h"
#include "Editor/PixelColorView.h"
#include "Editor/RecognizeButtons.h"
#include "Editor/StyleControls.h"
#include "Editor/ToolbarViewStyle.h"
#include "Editor/ToolbarView.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Drawn anew for each call: main takes one copy for the editor state and another, scaled down, for
// the canvas.
QImage sampleImage() {
    QImage image(1440, 900, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(246, 247, 249));
    p.fillRect(QRect(0, 0, 1440, 60), QColor(40, 44, 52));
    p.fillRect(QRect(80, 140, 560, 320), QColor(0, 122, 255));
    p.fillRect(QRect(720, 140, 560, 320), QColor(255, 204, 0));
    p.setPen(Qt::black);
    QFont f;
    f.setPixelSize(28);
    p.setFont(f);
    p.drawText(QRect(80, 520, 1200, 60), Qt::AlignLeft, QStringLiteral("Quarterly report \u2014 draft"));
    return image;
}

// setColor without a colour group sets the role for active, inactive and disabled widgets alike,
// so disabled text gets the same colour as enabled text. Roles not named here keep the default
// palette's values.
QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, QColor(235, 235, 235));
    return p;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Gives the argument after the name as it stands, even if that is another flag, and an empty
    // string when the name is absent or comes last.
    auto option = [&](const QString& name) -> QString {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    // Fusion paints from the palette, which a platform style may not follow. Both are set before
    // the first widget is made.
    if (args.contains(QStringLiteral("--dark"))) {
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        app.setPalette(darkPalette());
    }

    // Declared before the settings and the state built on it, so it is destroyed after them.
    MemoryKeyValueStore defaults;
    SettingsStore settings(defaults);
    AppSettings s;
    // A missing or unknown format leaves the default of AppSettings in place.
    if (const auto format = ColorFormats::fromString(option(QStringLiteral("--format"))))
        s.colorFormat = *format;
    s.recentColors = {RGBAColor(0.2, 0.6, 0.3, 1), RGBAColor(0.5, 0.1, 0.7, 1)};
    settings.setSettings(s);

    std::vector<Annotation> annotations;
    if (args.contains(QStringLiteral("--select-rect"))) {
        Annotation a;
        a.kind = AnnotationKind::rectangle;
        a.color = RGBAColor::red();
        a.lineWidth = 4;
        a.points = {QPointF(100, 100), QPointF(300, 200)};
        a.hasBackground = true;
        annotations.push_back(a);
    }
    EditorState state(CapturedImage{sampleImage(), 1}, annotations, std::nullopt, settings);
    if (const auto tool = ToolKinds::fromString(option(QStringLiteral("--tool"))))
        state.setTool(*tool);
    // Runs after --tool has been applied, so --select-rect wins over it and ends on the select
    // tool. The id comes from the local vector and has to match the one the state holds.
    if (!annotations.empty()) {
        state.setTool(ToolKind::select);
        state.setSelectedID(annotations.front().id);
    }
    // In image pixels this point lies in the blue block of sampleImage, and on the lower edge of
    // the rectangle that --select-rect adds.
    if (args.contains(QStringLiteral("--hover")))
        state.updateHover(QPointF(200, 200));
    state.setZoom(0.6875);
    // Commands other than zoomIn zoom out. From 0.6875, one step in asks for 1.03125 and one step
    // out for about 0.458; no limit is applied here.
    state.performZoom = [&state](ZoomCommand command) {
        state.setZoom(command == ZoomCommand::zoomIn ? state.zoom() * 1.5 : state.zoom() / 1.5);
    };

    // Each button just reports its name on stdout. makeDragFile gives no URL, so a drag started
    // from the toolbar has no file to offer.
    ToolbarActions actions;
    actions.copy = [] { std::puts("copy"); };
    actions.save = [] { std::puts("save"); };
    actions.pin = [] { std::puts("pin"); };
    actions.showHistory = [] { std::puts("history"); };
    actions.recognizeArea = [] { std::puts("recognizeArea"); };
    actions.recognizeImage = [] { std::puts("recognizeImage"); };
    actions.makeDragFile = [] { return std::optional<QUrl>(); };
    actions.dragFinished = [](bool dropped) { std::printf("dragFinished %d\n", dropped); };

    // Declared after state, so the window and the toolbar in it are destroyed first, while the
    // state the toolbar was given still exists. The layout hands the widgets added below to the
    // window, which deletes them.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Corvilant"));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* toolbar = new ToolbarView(state, actions);
    column->addWidget(toolbar);
    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    column->addWidget(separator);
    auto* canvas = new QLabel;
    canvas->setAlignment(Qt::AlignCenter);
    // A fixed picture, not a view of the state: changes of tool, zoom or selection do not show in
    // it.
    canvas->setPixmap(QPixmap::fromImage(sampleImage().scaledToWidth(660, Qt::SmoothTransformation)));
    canvas->setAutoFillBackground(true);
    // The stand-in image never holds the window wider than asked.
    canvas->setMinimumSize(1, 1);
    // Starts from the palette in use, so the surround comes out a little darker than the window in
    // light and dark alike; darker(115) divides the brightness by 1.15.
    QPalette under = canvas->palette();
    under.setColor(QPalette::Window, under.color(QPalette::Window).darker(115));
    canvas->setPalette(under);
    column->addWidget(canvas, 1);
    // The layout may hold the window wider than this, which is why the real width is printed below
    // beside the minimum.
    const int width = option(QStringLiteral("--width")).isEmpty() ? 1100 : option(QStringLiteral("--width")).toInt();
    window.resize(width, 600);
    window.move(20, 20);
    window.show();

    const QString open = option(QStringLiteral("--open"));
    // The wait lets the window be shown and laid out first; before that, the layout index and the
    // width would not yet reflect the size asked for.
    QTimer::singleShot(500, [&] {
        std::printf("layout %d width %d minimum %d\n", toolbar->layoutIndex(), toolbar->width(),
                    toolbar->minimumSizeHint().width());
        if (toolbar->cropControls())
            std::printf("crop %d\n", toolbar->cropControls()->sizeHint().width());
        std::printf("readout %d zoom %d recognize %d/%d copy %d\n", toolbar->pixelColorView()->sizeHint().width(),
                    toolbar->zoomMenu()->sizeHint().width(), toolbar->recognizeButtons()->widthFor(true),
                    toolbar->recognizeButtons()->widthFor(false), toolbar->copyButton()->sizeHint().width());
        // Flushed before a menu is opened, so the figures are out even if a click holds this
        // callback up.
        std::fflush(stdout);
        // Style controls may be absent, and then --open color and --open size do nothing.
        if (open == QLatin1String("color") && toolbar->styleControls())
            toolbar->styleControls()->colorButton()->click();
        else if (open == QLatin1String("size") && toolbar->styleControls())
            toolbar->styleControls()->sizeButton()->click();
        else if (open == QLatin1String("zoom"))
            QTimer::singleShot(0, [&] { toolbar->zoomMenu()->menu()->popup(toolbar->zoomMenu()->mapToGlobal(QPoint(0, 24))); });
    });
    return app.exec();
}
