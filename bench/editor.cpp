// The editor window on a 4K capture with 60 annotations: opening it, a frame
// of dragging one annotation at 100 % and at 800 % (pixel grid on), and a
// keystroke into an inline text; and the longest the GUI thread is held while
// a photo of the pixel budget is inserted and shown.
#include "Editor/CanvasView.h"
#include "Editor/EditorScrollView.h"
#include "Editor/EditorState.h"
#include "Editor/EditorViewController.h"
#include "Editor/EditorWindowController.h"
#include "Editor/Model/EffectCache.h"
#include "Output/SaveService.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "support/BenchUtil.h"
#include "support/Scene.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using bench::make;
using bench::page;

// 60 annotations of most kinds over the whole image, effects among them; the
// one to drag sits in the middle of the stack.
std::vector<Annotation> annotations(QUuid& dragged) {
    // The count adds up as 6 × 2 effects, 4 × 10 drawn marks and the target, which makes 53;
    // arrows fill the rest up to 60.
    std::vector<Annotation> list;
    const RGBAColor red = RGBAColor::red(), yellow(1, 0.85, 0, 1), blue(0.1, 0.4, 1, 1);
    const QByteArray data = bench::pictureData();
    for (int i = 0; i < 6; ++i) {
        // Six columns 600 apart, alternating between y 120 and y 1120. The last starts at x 3150
        // and ends at 3530, inside the 3840 pixels of the image.
        const double x = 150 + i * 600, y = 120 + (i % 2) * 1000;
        list.push_back(make(AnnotationKind::blur, {{x, y}, {x + 380, y + 260}}, 16, red));
        list.push_back(make(AnnotationKind::pixelate, {{x, y + 330}, {x + 380, y + 600}}, 18, red));
    }
    for (int i = 0; i < 4; ++i) {
        const double x = 100 + i * 900, y = 700;
        Annotation r = make(AnnotationKind::rectangle, {{x, y}, {x + 500, y + 260}}, 7, red);
        // The flags alternate with i, so rounded and plain rectangles, and marks with and without
        // a background, are all drawn.
        r.rounded = i % 2 == 0;
        list.push_back(r);
        Annotation e = make(AnnotationKind::ellipse, {{x + 40, y + 300}, {x + 400, y + 520}}, 7, blue);
        e.hasBackground = i == 2;
        list.push_back(e);
        list.push_back(make(AnnotationKind::line, {{x, y + 600}, {x + 600, y + 700}}, 7, blue));
        list.push_back(make(AnnotationKind::arrow, {{x + 600, y + 100}, {x + 100, y + 500}}, 10, red));
        std::vector<QPointF> stroke;
        // A stroke of 120 points 5 pixels apart, so 595 wide, swinging 60 pixels up and down;
        // dividing by 9.0 keeps the angle fractional.
        for (int k = 0; k < 120; ++k)
            stroke.emplace_back(x + k * 5, y + 780 + 60 * std::sin(k / 9.0));
        list.push_back(make(AnnotationKind::pencil, stroke, 7, red));
        Annotation t = make(AnnotationKind::text, {{x + 50, y - 200}}, 0, i % 2 ? yellow : red);
        t.text = QStringLiteral("Annotation %1\nsecond line").arg(i);
        t.fontSize = 44;
        t.hasBackground = i % 2 == 1;
        list.push_back(t);
        list.push_back(make(AnnotationKind::highlighter, {{x, y + 150}, {x + 700, y + 150}}, 40, yellow));
        Annotation c = make(AnnotationKind::counter, {{x + 560, y - 60}}, 0, red);
        c.text = QString::number(i + 1);
        c.fontSize = 32;
        list.push_back(c);
        list.push_back(make(AnnotationKind::ruler, {{x, y + 900}, {x + 640, y + 860}}, 0, yellow));
        Annotation img = make(AnnotationKind::image, {{x + 100, y + 1000}, {x + 420, y + 1200}}, 0, red);
        img.imageData = data;
        list.push_back(img);
    }
    Annotation target = make(AnnotationKind::rectangle, {{300, 300}, {700, 560}}, 8, red);
    target.hasBackground = true;
    // The caller needs the id to find this annotation again in the open document, where it is
    // dragged.
    dragged = target.id;
    // Index 30 leaves 30 annotations below the target and, once the list is filled up, 29 above
    // it, so a drag has to deal with both sides. The list already holds 52 at this point, so the
    // position exists.
    list.insert(list.begin() + 30, target);
    // The size grows with every pass and shifts the start: 53 gives x 2750 and 59 gives x 3050, so
    // no two of these arrows coincide.
    while (list.size() < 60)
        list.push_back(
            make(AnnotationKind::arrow, {{100.0 + list.size() * 50, 2000}, {300, 1850}}, 10, blue));
    return list;
}

// Runs the event loop until the canvas has painted once more.
struct PaintProbe : QObject {
    bool painted = false;
    // Only notes the paint; returning false lets the event go on to the widget, which would
    // otherwise stay undrawn.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    // A repaint must still be due when this is called, as one delivered before the filter is
    // installed isn't seen. The wait gives up after 5 s without telling the caller, so a missing
    // paint shows up as a time of about 5000 ms.
    void waitFor(QWidget* canvas) {
        painted = false;
        canvas->installEventFilter(this);
        QElapsedTimer limit;
        limit.start();
        while (!painted && limit.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        // The paint itself ran inside that turn.
        QApplication::processEvents();
        canvas->removeEventFilter(this);
    }
};

// The event names the left button for press and release alike, but the set of held buttons is
// already empty on release, as Qt itself reports it. The event is handled before the call returns.
void mouse(QWidget* canvas, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, canvas->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &event);
}

// A move has no button of its own, only the left one among those held; that is what makes it a
// drag and not a hover.
void move(QWidget* canvas, QPoint to) {
    QMouseEvent event(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(canvas, &event);
}

// The list must not be empty, as its middle element is read without a check.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median frame of a drag of the middle annotation by `step` widget pixels.
double dragFrames(EditorWindowController& controller, const QUuid& id, double magnification, int step) {
    // Sets zoom and tool, brings the annotation into view, grabs it at its centre and times single
    // moves up to the next paint. The id must be in the open document. The annotation stays where
    // the drag leaves it, so a second call reads its frame afresh.
    EditorViewController* editor = controller.editor();
    CanvasView* canvas = controller.canvas();
    EditorState& state = *controller.state();
    editor->setMagnification(magnification);
    state.setTool(ToolKind::select);
    const QRectF frame = state.annotation(id)->frame();
    // Scroll the annotation's centre into the middle of the view.
    const QRectF shown = canvas->widgetRect(QRectF(frame.center(), QSizeF(0, 0)));
    EditorScrollView* scroll = editor->scrollView();
    // With the centre at 4000 and a view 1200 wide the bar goes to 3400, which puts the centre in
    // the middle. The bar limits values outside its range by itself.
    scroll->horizontalScrollBar()->setValue(int(shown.x()) - scroll->viewport()->width() / 2);
    scroll->verticalScrollBar()->setValue(int(shown.y()) - scroll->viewport()->height() / 2);
    QApplication::processEvents();
    PaintProbe probe;
    // Converted again after the events have run, since zooming and scrolling can still change the
    // layout until then.
    QPoint at = canvas->widgetRect(QRectF(frame.center(), QSizeF(0, 0))).topLeft().toPoint();
    mouse(canvas, QEvent::MouseButtonPress, at);
    // Warm up: the base below the dragged annotation is built in the background.
    for (int i = 0; i < 5; ++i) {
        at += QPoint(step, step / 2);
        move(canvas, at);
        probe.waitFor(canvas);
    }
    // Waits up to about 1 s for the canvas to report cached annotations, so the timed frames don't
    // include the phase before the cache is there.
    for (int i = 0; i < 100 && canvas->cachedAnnotationCount() == 0; ++i) {
        QThread::msleep(10);
        QApplication::processEvents();
    }
    std::vector<double> frames;
    for (int i = 0; i < 60; ++i) {
        // Ten steps right, then ten left, so the mark is back at its x every 20 frames and stays
        // in view. With step 6 the y goes 3 up and 3 down in turn, so each move really changes the
        // position and needs a paint.
        at += QPoint(i % 20 < 10 ? step : -step, i % 2 ? step / 2 : -step / 2);
        QElapsedTimer t;
        t.start();
        // The clock covers handling the move as well as the wait for the paint it causes.
        move(canvas, at);
        probe.waitFor(canvas);
        frames.push_back(t.nsecsElapsed() / 1e6);
    }
    // Ends the drag, so the next measurement doesn't start with the button still held.
    mouse(canvas, QEvent::MouseButtonRelease, at);
    return median(frames);
}

// From insertImage() until the canvas has painted the inserted picture, the
// longest single turn of the event loop (or the call itself).
double insertStallMs(EditorWindowController& controller, const QImage& picture) {
    // The photo arrives in the document some time after the call, so the loop watches for the
    // annotation count to grow and then for a paint.
    EditorState& state = *controller.state();
    const size_t before = state.document().annotations.size();
    PaintProbe probe;
    QWidget* canvas = controller.canvas();
    QElapsedTimer step, total;
    total.start();
    step.start();
    state.insertImage({picture, 1});
    // The call itself runs on the GUI thread, so it is the first candidate for the longest stall.
    double longest = step.nsecsElapsed() / 1e6;
    bool inserted = false;
    // Ends when the picture has been inserted and painted, or after 120 s. A turn handles waiting
    // events for about 5 ms, so a much longer one means that a single event held the thread.
    while (!(inserted && probe.painted) && total.elapsed() < 120000) {
        step.restart();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, step.nsecsElapsed() / 1e6);
        // Paints before the insertion don't show the picture, so the flag is cleared and the
        // filter installed only now; an earlier repaint would otherwise end the loop too soon.
        if (!inserted && state.document().annotations.size() > before) {
            inserted = true;
            probe.painted = false;
            canvas->installEventFilter(&probe);
        }
    }
    canvas->removeEventFilter(&probe);
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication reads it. A platform chosen by the caller is kept, so the
    // bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryKeyValueStore defaults;
    SettingsStore settings(defaults);
    SaveService saveService([] { return SaveSettings(); });
    // Declared last, so it is destroyed before the settings and the save service it was given.
    EditorWindowController controller(settings, saveService);

    const QImage image = page(3840, 2160);
    QUuid dragged;
    const std::vector<Annotation> list = annotations(dragged);
    bench::figure("annotations", double(list.size()), "count");

    PaintProbe probe;
    std::vector<double> opens, calls;
    // The same controller opens the document seven times, so the median describes opening in a
    // window that already exists, not the first creation.
    for (int i = 0; i < 7; ++i) {
        // A fresh bitmap each time, as a new capture: no effect patches cached.
        const CapturedImage captured{image.copy(), 2};
        QApplication::processEvents();
        QElapsedTimer t;
        t.start();
        controller.open(captured, QUuid::createUuid(), list, std::nullopt);
        // Two times from one clock: how long open() blocks its caller, and below, how long until
        // the canvas is painted.
        calls.push_back(t.nsecsElapsed() / 1e6);
        probe.waitFor(controller.canvas());
        opens.push_back(t.nsecsElapsed() / 1e6);
        // What the opening started in the background must not slow the next.
        bench::settle();
    }
    bench::figure("editor_open_4k_ms", median(opens), "ms");
    bench::figure("editor_open_call_ms", median(calls), "ms");

    // The order matters little for the position: the warm-up moves shift the mark by only 30 × 15
    // widget pixels, and the next call looks its frame up again.
    bench::figure("canvas_drag_frame_4k_ms", dragFrames(controller, dragged, 1, 6), "ms");
    bench::settle();
    bench::figure("canvas_drag_frame_4k_zoom8_ms", dragFrames(controller, dragged, 8, 6), "ms");
    bench::settle();

    // Typing into a new text at 100 %.
    EditorViewController* editor = controller.editor();
    // The last drag left the zoom at 800 %.
    editor->setMagnification(1);
    CanvasView* canvas = controller.canvas();
    const QPointF spot(1900, 1000);
    const QRectF shown = canvas->widgetRect(QRectF(spot, QSizeF(0, 0)));
    EditorScrollView* scroll = editor->scrollView();
    scroll->horizontalScrollBar()->setValue(int(shown.x()) - scroll->viewport()->width() / 2);
    scroll->verticalScrollBar()->setValue(int(shown.y()) - scroll->viewport()->height() / 2);
    // The position is given in image coordinates, unlike the mouse events above, which need widget
    // pixels.
    canvas->beginTextEditing(spot);
    QApplication::processEvents();
    QTextEdit* text = canvas->textEditor();
    std::vector<double> keys;
    for (int i = 0; i < 40; ++i) {
        QElapsedTimer t;
        t.start();
        // Runs through a to z and starts over, so key 26 is an "a" again. The key code and the
        // text must agree, as the editor takes the character from the text.
        const QString letter(QChar('a' + i % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, {}, letter);
        QApplication::sendEvent(text, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, {}, letter);
        QApplication::sendEvent(text, &release);
        // A QTextEdit paints its contents in its viewport, so that is the widget to watch; a
        // filter on the editor itself would miss the paint.
        probe.waitFor(text->viewport());
        keys.push_back(t.nsecsElapsed() / 1e6);
    }
    bench::figure("text_keystroke_ms", median(keys), "ms");
    // Closes the inline editor before another document is opened in the same controller.
    canvas->commitTextEditing();

    // A 16384 x 8192 photo pasted into a screen capture.
    controller.open({page(1920, 1080), 1}, QUuid::createUuid(), {}, std::nullopt);
    probe.waitFor(controller.canvas());
    // 134,217,728 pixels at 4 bytes, so this image alone takes 512 MiB.
    QImage photo(16384, 8192, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(photo.scanLine(y));
        // The channels follow different patterns, so the photo has no flat areas: x 10, y 2 gives
        // red 72, green 12 and blue 20. The largest product still fits in an int.
        for (int x = 0; x < photo.width(); ++x)
            row[x] = qRgb((x * 7 + y) % 256, (x ^ (y * 3)) % 256, (x * y) % 251);
    }
    // Background work from opening the document must be over, or its turns would count as stalls
    // of the insertion.
    bench::settle();
    bench::figure("editor_insert_image_16384x8192_gui_stall_ms", insertStallMs(controller, photo), "ms");
    return 0;
}
