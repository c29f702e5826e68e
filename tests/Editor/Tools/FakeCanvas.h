/*
 * Tests build an EditorFixture, set the canvas's public fields to the view they need, and send
 * presses, drags and releases. These become tool events for the router, whose tools call back into
 * the canvas through CanvasContext and change the shared EditorState. Assertions then read the
 * document, the undo stack and what the canvas recorded. The canvas holds a reference to the
 * state, so the state must outlive it.
 */
#pragma once

// An editor model over a small image and a canvas stand-in that routes
// mouse gestures through the real tool router, for the model and tool tests.

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/ToolRouter.h"
#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"

#include <QImage>
#include <QUndoStack>

#include <algorithm>
#include <memory>
#include <vector>

class FakeCanvas final : public CanvasContext {
public:
    explicit FakeCanvas(EditorState& state) : m_state(state) {}

    EditorState& state() override { return m_state; }
    double pixelsPerPoint() const override { return ppp; }
    double magnification() const override { return mag; }
    std::optional<QPointF> scrollOrigin() const override { return origin; }
    // Clamps as a scroll area would, so a tool may ask for positions beyond the limits. It also
    // fills an empty origin, which lets a test notice an unwanted call.
    void scrollTo(QPointF to) override {
        origin = QPointF(std::clamp(to.x(), scrollLimits.left(), scrollLimits.right()),
                         std::clamp(to.y(), scrollLimits.top(), scrollLimits.bottom()));
    }
    void beginTextEditing(QPointF at) override { newTextAt.push_back(at); }
    void beginTextEditing(const Annotation& annotation) override {
        // Dropping the selection before marking the text as edited means that opening a text ends
        // with nothing selected.
        m_state.setSelectedID(std::nullopt);
        m_state.setEditingID(annotation.id);
        editedTexts.push_back(annotation.id);
    }
    void clearTransientTool() override { router.clearTransientTool(); }
    void refreshCursor() override { ++cursorRefreshes; }
    void showCursor(const QCursor& cursor) override { shownCursor = cursor.shape(); }

    // Both positions in the event are the same point, whatever the magnification, so a test that
    // sets mag gives its points in one coordinate system.
    static ToolEvent event(QPointF p, Qt::KeyboardModifiers modifiers = {}, int clicks = 1) {
        return ToolEvent{p, modifiers, clicks, p};
    }
    void press(QPointF p, Qt::KeyboardModifiers modifiers = {}, int clicks = 1) {
        // The space key is passed along with presses alone; changing spaceHeld later in a gesture
        // has no effect until the next press.
        router.mouseDown(event(p, modifiers, clicks), *this, spaceHeld);
    }
    void drag(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
        router.mouseDragged(event(p, modifiers), *this);
    }
    void release(QPointF p, Qt::KeyboardModifiers modifiers = {}) {
        router.mouseUp(event(p, modifiers), *this);
    }
    // Press at the first point, drag through the rest, release at the last.
    void gesture(const std::vector<QPointF>& path, Qt::KeyboardModifiers modifiers = {}) {
        // The path needs at least one point. A single point makes a click: a press and a release
        // with no drag between them.
        press(path.front(), modifiers);
        for (size_t i = 1; i < path.size(); ++i)
            drag(path[i], modifiers);
        release(path.back(), modifiers);
    }
    bool escape() { return router.cancel(*this); }

    // Independent of the fixture's image scale: a test that wants 2 pixels per point on the canvas
    // must set this itself.
    double ppp = 1;
    double mag = 1;
    std::optional<QPointF> origin;
    QRectF scrollLimits{0, 0, 1000, 1000};
    bool spaceHeld = false;
    std::vector<QPointF> newTextAt;
    std::vector<QUuid> editedTexts;
    int cursorRefreshes = 0;
    std::optional<Qt::CursorShape> shownCursor;
    ToolRouter router;

private:
    EditorState& m_state;
};

// A white image (optionally painted), its model and a fake canvas.
struct EditorFixture {
    explicit EditorFixture(QSize size = QSize(400, 300), double scale = 1,
                           std::vector<Annotation> annotations = {},
                           std::optional<QRectF> crop = std::nullopt, QImage image = {})
        : settings(defaults) {
        // A given image wins over the size, which is then ignored.
        if (image.isNull()) {
            image = QImage(size, QImage::Format_RGB32);
            image.fill(Qt::white);
        }
        captured = CapturedImage{image, scale};
        state = std::make_unique<EditorState>(captured, std::move(annotations), crop, settings);
        canvas = std::make_unique<FakeCanvas>(*state);
    }

    // A fresh model of the same image over the current settings.
    void reopen(std::vector<Annotation> annotations = {}) {
        // The old canvas goes first because it refers to the state replaced on the next line. The
        // new canvas starts with default fields, and the crop and undo history are gone too.
        canvas.reset();
        state = std::make_unique<EditorState>(captured, std::move(annotations), std::nullopt, settings);
        canvas = std::make_unique<FakeCanvas>(*state);
    }

    const std::vector<Annotation>& annotations() const { return state->document().annotations; }
    int undoCount() const { return state->undoStack().count(); }
    QString undoText() const { return state->undoStack().undoText(); }

    // The order of these members matters: settings is constructed from defaults, and destruction
    // in reverse order removes the canvas before the state it refers to.
    MemoryKeyValueStore defaults;
    SettingsStore settings;
    CapturedImage captured;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<FakeCanvas> canvas;
};

inline Annotation makeShape(AnnotationKind kind, std::vector<QPointF> points, bool filled = false,
                            double lineWidth = 2) {
    Annotation a;
    a.kind = kind;
    a.color = RGBAColor::red();
    a.lineWidth = lineWidth;
    a.points = std::move(points);
    a.hasBackground = filled;
    return a;
}

inline Annotation makeCounter(const QString& text, QPointF at = QPointF(10, 10)) {
    Annotation a = makeShape(AnnotationKind::counter, {at});
    a.text = text;
    a.fontSize = 13;
    return a;
}
