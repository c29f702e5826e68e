#pragma once

#include "Editor/EditorScrollView.h"
#include "Editor/Model/Annotation.h"
#include "Editor/Tools/CanvasContext.h"
#include "Editor/Tools/ToolRouter.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CanvasView;
class EditorScrollView;
class EditorState;
class TextEditingSession;
class QTextEdit;

// What the canvas asks of the editor window.
class CanvasViewDelegate {
public:
    virtual ~CanvasViewDelegate() = default;
    // Return with no crop to apply.
    virtual void canvasViewDidPressReturn(CanvasView& canvas) = 0;
    // Escape with nothing left to cancel or deselect.
    virtual void canvasViewDidPressEscape(CanvasView& canvas) = 0;
    // Tab copied the colour readout as text.
    virtual void canvasViewDidCopyColor(CanvasView& canvas, const QString& text) = 0;
};

// The document view of the editor: draws the shown part of the image with
// its annotations and decorations, hands mouse gestures to the canvas tools
// in image pixels, handles the editor's keys and hosts the inline text
// editor. One per open document.
//
// Widget coordinates are canvas points times the magnification of the
// enclosing scroll view; a canvas point is pixelsPerPoint() image pixels.
class CanvasView final : public QWidget, public CanvasContext {
    Q_OBJECT

public:
    explicit CanvasView(EditorState& state, QWidget* parent = nullptr);
    ~CanvasView() override;

    void setDelegate(CanvasViewDelegate* delegate) { m_delegate = delegate; }
    void setScrollView(EditorScrollView* scrollView) { m_scrollView = scrollView; }

    // Re-reads the screen's pixel ratio and the shown rectangle and resizes
    // the widget for the current magnification.
    void syncSize();
    QRectF shownRect() const { return m_shownRect; }
    // The canvas size in unmagnified points.
    QSizeF pointSize() const;

    // An area drag for recognition; the completion gets the rectangle in
    // image pixels when it is at least 3 screen points both ways.
    void beginAreaSelection(std::function<void(QRectF)> completion);

    // A press beside the image, in the scroll view's margin (`event` in the
    // scroll view's viewport): it ends a text edit like a press on the
    // canvas and gives the keys back to the canvas. A drag begun there goes
    // to the tool as if pressed at the nearest point of the image; a plain
    // click reaches no tool, and the text and counter tools take no drag
    // from there.
    void pressBesideImage(const QMouseEvent& event, QWidget* viewport);
    void dragBesideImage(const QMouseEvent& event, QWidget* viewport);
    void releaseBesideImage(const QMouseEvent& event, QWidget* viewport);

    // Inline text editing.
    void commitTextEditing();
    bool isEditingText() const { return m_textSession != nullptr; }
    // The overlay being typed into; null when not editing.
    QTextEdit* textEditor() const;

    // Image pixels of a widget point, and back.
    QPointF imagePoint(QPointF widgetPoint) const;
    QRectF widgetRect(const QRectF& imageRect) const;

    // CanvasContext
    EditorState& state() override { return m_state; }
    double pixelsPerPoint() const override { return m_pixelsPerPoint; }
    double magnification() const override;
    std::optional<QPointF> scrollOrigin() const override;
    void scrollTo(QPointF origin) override;
    void beginTextEditing(QPointF at) override;
    void beginTextEditing(const Annotation& annotation) override;
    void clearTransientTool() override;
    void refreshCursor() override;
    void showCursor(const QCursor& cursor) override;

    bool isSpaceDown() const { return m_spaceDown; }
    ToolRouter& router() { return m_router; }

    // The flattened base: the image with the bottom annotations of the stack
    // drawn in, kept between frames; the rest is drawn live. For tests and
    // benchmarks.
    int cachedAnnotationCount() const { return m_base ? int(m_base->prefix.size()) : 0; }
    // Builds the base for the whole stack now, on this thread.
    void consolidateBase();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TextEditingSession;

    struct Base {
        QImage image;
        qint64 imageKey = 0;
        std::vector<Annotation> prefix;
        std::optional<QUuid> excluded;
    };

    ToolEvent toolEvent(const QMouseEvent* event);
    ToolEvent toolEvent(const QMouseEvent* event, QPointF at);
    CanvasTool& currentTool();
    void handleEscape();
    // Space can be let go where the canvas never sees it.
    void releaseSpace();

    // Drawing (CanvasView+Drawing.cpp).
    void drawCheckerboard(QPainter& painter, const QRectF& rect) const;
    void drawSelection(QPainter& painter, const Annotation& annotation) const;
    void drawHandles(QPainter& painter, const std::vector<QPointF>& points) const;
    void drawCropOverlay(QPainter& painter, const QRectF& draft) const;
    void drawSelectionDraft(QPainter& painter, const QRectF& draft) const;
    void drawPixelGrid(QPainter& painter, const QRect& area) const;
    double screenPointInPixels() const { return screenPoint(); }

    // Repainting only what changed.
    void documentDidChange();
    void selectionDidChange();
    void editingDidChange();
    void cropDraftDidChange();
    void selectionDraftDidChange();
    void updateImageRect(const QRectF& imageRect);
    // Image pixels an annotation may paint, decorations included.
    QRectF paintedRect(const Annotation& annotation) const;

    // The flattened base (CanvasView+Drawing.cpp).
    bool baseMatches(const Base& base) const;
    // At most one image pixel per device pixel: the base, flattened at
    // image resolution, then looks exactly as the annotations drawn live.
    bool baseFitsZoom() const { return magnification() <= 1; }
    size_t basePrefixLength(size_t wanted) const;
    void requestBase(size_t prefixLength);
    static QImage flatten(const QImage& image, double scale, const std::vector<Annotation>& prefix);

    // Inline text editing (CanvasView+Text.cpp).
    void startTextSession(std::optional<QUuid> id, QPointF origin, const QString& text, double fontSize,
                          const RGBAColor& color);
    void placeTextEditor();

    EditorState& m_state;
    CanvasViewDelegate* m_delegate = nullptr;
    QPointer<EditorScrollView> m_scrollView;
    ToolRouter m_router;
    bool m_spaceDown = false;
    // A press in the margin, until its release; `started` once it moved and
    // the tool has it.
    struct MarginPress {
        ToolEvent press;
        QPointF at;
        bool started = false;
    };
    std::optional<MarginPress> m_marginPress;
    QRectF m_shownRect;
    double m_pixelsPerPoint = 2;
    std::unique_ptr<TextEditingSession> m_textSession;

    std::vector<Annotation> m_lastAnnotations;
    std::optional<QUuid> m_lastSelected;
    std::optional<QUuid> m_lastEditing;
    std::optional<QRectF> m_lastCropDraft;
    std::optional<QRectF> m_lastSelectionDraft;

    std::optional<Base> m_base;
    // The lowest stack index changed since the last consolidation.
    size_t m_hotIndex = 0;
    QFutureWatcher<Base>* m_baseJob = nullptr;
    std::optional<size_t> m_pendingPrefix;
    QTimer m_consolidateTimer;
};
