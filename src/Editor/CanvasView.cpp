/*
 * Turns mouse and key input into tool events and editor commands, and repaints the parts of the
 * canvas that the editor state reports as changed. Input goes through the router to the current
 * tool, while state signals come back to handlers that compare a remembered copy with the new
 * value, update the old and new areas, and then store the new value. Conversion between widget and
 * image coordinates rests on the shown rect, the pixel ratio and the magnification, so syncSize
 * has to run when the display rect changes. Document edits also lower the hot index, and a timer
 * raises it again once editing pauses.
 */
#include "Editor/CanvasView.h"

#include "Editor/EditorScrollView.h"

#include "Editor/EditorScrollView.h"
#include "Editor/EditorState.h"
#include "Editor/TextEditingSession.h"
#include "Editor/Tools/AreaSelectionTool.h"
#include "Support/RectMath.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Two missing rects count as equal, a missing and a present one do not. Edges are compared
// exactly, so even a tiny move counts as a change.
bool sameRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (!a || !b)
        return !a && !b;
    return a->x() == b->x() && a->y() == b->y() && a->width() == b->width() && a->height() == b->height();
}

// If one list begins with the whole of the other, the result is the shorter length: [A, B] against
// [A, B, C] gives 2. Equal lists give their size, so callers must not index with the result
// unchecked.
size_t firstDifference(const std::vector<Annotation>& a, const std::vector<Annotation>& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (!(a[i] == b[i]))
            return i;
    }
    return n;
}

} // namespace

CanvasView::CanvasView(EditorState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive without a button held, since they also drive the hover readout.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so painting has to cover the whole
    // updated area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The remembered copies are filled before the signals are connected, so the first change is
    // compared with the real starting state.
    m_lastAnnotations = state.document().annotations;
    m_hotIndex = m_lastAnnotations.size();
    m_lastSelected = state.selectedID();
    m_lastEditing = state.editingID();
    m_lastCropDraft = state.cropDraft();
    m_lastSelectionDraft = state.selectionDraft();
    syncSize();

    connect(&state, &EditorState::documentChanged, this, &CanvasView::documentDidChange);
    connect(&state, &EditorState::selectedIDChanged, this, &CanvasView::selectionDidChange);
    connect(&state, &EditorState::editingIDChanged, this, &CanvasView::editingDidChange);
    connect(&state, &EditorState::cropDraftChanged, this, &CanvasView::cropDraftDidChange);
    connect(&state, &EditorState::selectionDraftChanged, this, &CanvasView::selectionDraftDidChange);
    connect(&state, &EditorState::toolChanged, this, [this] {
        // Entering or leaving crop changes what is shown.
        if (m_state.displayRect() != m_shownRect)
            syncSize();
        update();
        refreshCursor();
    });
    connect(&state, &EditorState::zoomChanged, this, qOverload<>(&CanvasView::update));

    // A quiet moment folds the whole stack into the cached base again.
    m_consolidateTimer.setSingleShot(true);
    // Each document change restarts this, so it fires 400 ms after the last edit and not in the
    // middle of a series.
    m_consolidateTimer.setInterval(400);
    connect(&m_consolidateTimer, &QTimer::timeout, this, [this] {
        // Zoomed in the base is not drawn; zooming out asks for it again.
        if (!baseFitsZoom())
            return;
        // All annotations now count as settled. The next edit pulls the index down to the first
        // one it touches.
        m_hotIndex = m_state.document().annotations.size();
        requestBase(basePrefixLength(m_hotIndex));
    });
    refreshCursor();
}

CanvasView::~CanvasView() {
    // The session's overlay is our child; drop the session before QWidget
    // deletes the children.
    m_textSession.reset();
}

// ---- Geometry ----

double CanvasView::magnification() const {
    return m_scrollView ? m_scrollView->magnification() : 1.0;
}

// Size at magnification 1: 800 image pixels at 2 per point are 400 points.
QSizeF CanvasView::pointSize() const {
    return m_shownRect.size() / m_pixelsPerPoint;
}

// Recomputes all that the coordinate conversions depend on, then fits the widget to it. An image
// 1001 pixels wide at ratio 2 and magnification 1.5 gives 750.75, so 751; the size never falls
// below 1.
void CanvasView::syncSize() {
    double ratio = 2;
    // Before the native window exists the primary screen's ratio stands in. showEvent compares
    // again once the widget is shown.
    if (const QWindow* w = window()->windowHandle())
        ratio = w->devicePixelRatio();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        ratio = screen->devicePixelRatio();
    m_pixelsPerPoint = ratio > 0 ? ratio : 2;
    m_shownRect = m_state.displayRect();
    const QSizeF size = pointSize() * magnification();
    const QSize widgetSize(std::max(1, int(std::lround(size.width()))),
                           std::max(1, int(std::lround(size.height()))));
    if (this->size() != widgetSize)
        resize(widgetSize);
    // An open text overlay is placed with the same values, so it has to follow each change of
    // them.
    placeTextEditor();
    update();
}

// The inverse of the mapping in widgetRect. At 2 image pixels per point and magnification 4, a
// step of 10 in the widget covers 5 image pixels.
QPointF CanvasView::imagePoint(QPointF widgetPoint) const {
    return m_shownRect.topLeft() + widgetPoint * (m_pixelsPerPoint / magnification());
}

QRectF CanvasView::widgetRect(const QRectF& imageRect) const {
    const double s = magnification() / m_pixelsPerPoint;
    return QRectF((imageRect.topLeft() - m_shownRect.topLeft()) * s, imageRect.size() * s);
}

// Divided by the magnification, so the value keeps its meaning across a zoom: a bar at 300 with
// magnification 2 gives 150, and scrollTo multiplies it back.
std::optional<QPointF> CanvasView::scrollOrigin() const {
    if (!m_scrollView)
        return std::nullopt;
    return QPointF(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value()) /
           magnification();
}

void CanvasView::scrollTo(QPointF origin) {
    if (!m_scrollView)
        return;
    const QPointF to = origin * magnification();
    m_scrollView->horizontalScrollBar()->setValue(int(std::lround(to.x())));
    m_scrollView->verticalScrollBar()->setValue(int(std::lround(to.y())));
}

void CanvasView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The native window may not exist earlier, so the connection is made here. Being unique, it is
    // not doubled when the widget is shown again.
    if (QWindow* w = window()->windowHandle()) {
        // A screen of another pixel ratio changes how many image pixels a point shows.
        connect(w, &QWindow::screenChanged, this, &CanvasView::syncSize, Qt::UniqueConnection);
    }
    if (m_pixelsPerPoint != devicePixelRatioF())
        syncSize();
}

// ---- Tools ----

CanvasTool& CanvasView::currentTool() {
    return m_router.currentTool(m_state.tool(), m_spaceDown);
}

void CanvasView::clearTransientTool() {
    m_router.clearTransientTool();
    refreshCursor();
}

// The cursor depends on the chosen tool, a transient tool and the Space key, so code that changes
// one of these has to call this afterwards.
void CanvasView::refreshCursor() {
    setCursor(currentTool().cursor());
}

void CanvasView::showCursor(const QCursor& cursor) {
    setCursor(cursor);
}

void CanvasView::beginAreaSelection(std::function<void(QRectF)> completion) {
    // A running edit and the selection are ended before the transient tool takes over the mouse.
    commitTextEditing();
    m_state.setSelectedID(std::nullopt);
    m_router.setTransientTool(std::make_shared<AreaSelectionTool>(std::move(completion)));
    setFocus(Qt::OtherFocusReason);
    refreshCursor();
}

ToolEvent CanvasView::toolEvent(const QMouseEvent* event) {
    return toolEvent(event, event->position());
}

ToolEvent CanvasView::toolEvent(const QMouseEvent* event, QPointF at) {
    // The conversion below uses the shown rect; with an outdated one the event would land on the
    // wrong image point.
    if (m_state.displayRect() != m_shownRect)
        syncSize();
    ToolEvent e;
    e.location = imagePoint(at);
    e.modifierFlags = event->modifiers();
    e.clickCount = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    // Mapped from the widget position, not the image point, so it does not depend on zoom or crop.
    e.locationInWindow = mapTo(window(), at);
    return e;
}

// ---- Mouse ----

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    if (m_textSession) {
        // This click only ends the edit.
        commitTextEditing();
        return;
    }
    m_router.mouseDown(toolEvent(event), *this, m_spaceDown);
}

// Handles a press on the area around the image. It only stores the press; dragBesideImage passes
// it on once the pointer moves, so a plain click there never reaches a tool.
void CanvasView::pressBesideImage(const QMouseEvent& event, QWidget* viewport) {
    setFocus(Qt::MouseFocusReason);
    m_marginPress.reset();
    if (m_textSession) {
        // This press only ends the edit.
        commitTextEditing();
        return;
    }
    // A text or a counter is placed by a click: never beside the image.
    const bool placesByClick = !m_spaceDown && !m_router.transientTool() &&
                               (m_state.tool() == ToolKind::text || m_state.tool() == ToolKind::counter);
    if (placesByClick || m_router.isTracking())
        return;
    // The position comes in viewport coordinates and may turn negative in the canvas's own, left
    // of or above the image.
    const QPointF at = mapFrom(viewport, event.position());
    ToolEvent press = toolEvent(&event, at);
    // The tools start on the image, at its nearest point: the part of the
    // drag beside the image is not drawn.
    const QRectF shown =
        m_state.displayRect().intersected(QRectF(QPointF(0, 0), QSizeF(m_state.document().image.size())));
    // An empty rect would give std::clamp a lower bound above the upper one, which is undefined.
    if (shown.isEmpty())
        return;
    constexpr double inside = 1e-3; // the last pixel's column and row, not the edge beyond
    // If the shown part ends at x = 100, a press at 130 becomes 99.999, which still falls in
    // column 99.
    press.location = QPointF(std::clamp(press.location.x(), shown.left(), shown.right() - inside),
                             std::clamp(press.location.y(), shown.top(), shown.bottom() - inside));
    m_marginPress = MarginPress{press, at, false};
}

void CanvasView::dragBesideImage(const QMouseEvent& event, QWidget* viewport) {
    const QPointF at = mapFrom(viewport, event.position());
    const ToolEvent e = toolEvent(&event, at);
    // The readout follows the pointer even when no press is pending.
    m_state.updateHover(e.location);
    if (!m_marginPress || !event.buttons().testFlag(Qt::LeftButton))
        return;
    if (!m_marginPress->started) {
        // Still where it was pressed: a click so far.
        if (at == m_marginPress->at)
            return;
        // The stored press goes to the router exactly once, ahead of the first drag event, so the
        // tool sees the usual order of down, dragged, up. Only the press was moved onto the image;
        // drag events keep their real location.
        m_marginPress->started = true;
        m_router.mouseDown(m_marginPress->press, *this, m_spaceDown);
    }
    m_router.mouseDragged(e, *this);
}

void CanvasView::releaseBesideImage(const QMouseEvent& event, QWidget* viewport) {
    // Cleared before the router is called. A press that never started sends no mouseUp, because
    // the router got no mouseDown for it.
    const std::optional<MarginPress> press = std::exchange(m_marginPress, std::nullopt);
    if (press && press->started)
        m_router.mouseUp(toolEvent(&event, mapFrom(viewport, event.position())), *this);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press of a double click as this event instead of a press. Passing it on
    // keeps the press handling in one place, and toolEvent still sees the type and sets the click
    // count to 2.
    mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    const ToolEvent e = toolEvent(event);
    m_state.updateHover(e.location);
    if (event->buttons().testFlag(Qt::LeftButton))
        m_router.mouseDragged(e, *this);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_router.mouseUp(toolEvent(event), *this);
}

void CanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (m_state.hoverColor())
        m_state.setHoverColor(std::nullopt);
}

// ---- Keys ----

bool CanvasView::focusNextPrevChild(bool) {
    // Tab copies the colour readout; there is no focus chain in the canvas.
    return false;
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    // Shift is left out on purpose, so shifted letters still choose tools. Combinations with the
    // other modifiers are ignored and stay available to the parent.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_state.tool() == ToolKind::crop)
            m_state.applyCrop();
        else if (m_delegate)
            m_delegate->canvasViewDidPressReturn(*this);
        return;
    case Qt::Key_Tab:
        // Without a hover colour Tab does nothing, but the key is still consumed.
        if (const auto text = m_state.hoverColorString()) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            auto* mime = new QMimeData;
            mime->setText(*text);
            clipboard->setMimeData(mime);
            if (m_delegate)
                m_delegate->canvasViewDidCopyColor(*this, *text);
        }
        return;
    case Qt::Key_Space:
        // A held key repeats its press; only the first one changes the state and the cursor.
        if (!m_spaceDown && !event->isAutoRepeat()) {
            m_spaceDown = true;
            refreshCursor();
        }
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        m_state.deleteSelected();
        return;
    case Qt::Key_Escape:
        handleEscape();
        return;
    default:
        break;
    }
    // Holding a letter or digit down acts once. The keys handled in the switch above have returned
    // by now.
    if (event->isAutoRepeat())
        return;
    const QString text = event->text();
    if (text.isEmpty()) {
        event->ignore();
        return;
    }
    // Lower case, so the keys also work with Shift or Caps Lock.
    const QChar c = text.at(0).toLower();
    if (const auto tool = ToolKinds::fromKey(c)) {
        m_state.setTool(*tool);
        return;
    }
    // The digit is one more than the index: '3' sets size 2. The key is consumed even if the
    // current tool has no sizes.
    if (c >= QLatin1Char('1') && c <= QLatin1Char('5')) {
        const auto style = m_state.styleTool();
        if (style && ToolStyle::sizes(ToolKinds::annotationKind(*style)))
            m_state.setSizeIndex(c.digitValue() - 1);
        return;
    }
    event->ignore();
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    // A held key also sends releases while it repeats; taking those for real would end the Space
    // state too early.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        releaseSpace();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// Also called on focus loss and window deactivation, when the key's real release may go elsewhere
// and leave the flag stuck. Calling it twice is harmless.
void CanvasView::releaseSpace() {
    if (!m_spaceDown)
        return;
    m_spaceDown = false;
    refreshCursor();
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    releaseSpace();
}

void CanvasView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        releaseSpace();
}

// Each press undoes one thing, the innermost first: an action the router can cancel, then the
// crop, then the selection. The delegate hears of Escape only when none of these applied.
void CanvasView::handleEscape() {
    if (m_router.cancel(*this))
        return;
    if (m_state.tool() == ToolKind::crop) {
        m_state.cancelCrop();
        return;
    }
    if (m_state.selectedID()) {
        m_state.setSelectedID(std::nullopt);
        return;
    }
    if (m_delegate)
        m_delegate->canvasViewDidPressEscape(*this);
}

// ---- Repainting what changed ----

QRectF CanvasView::paintedRect(const Annotation& a) const {
    const double scale = m_state.document().scale;
    // Drawing reaches beyond the frame, and an update that is too small would leave traces behind.
    // For a line width of 4 at scale 2 the default margin is 6 + 4 = 10, an arrow's 16 + 4 = 20
    // and a ruler's 8 + 180 = 188.
    double margin = a.lineWidth * 1.5 + 2 * scale;
    switch (a.kind) {
    case AnnotationKind::arrow:
        margin = a.lineWidth * 4 + 2 * scale;
        break;
    case AnnotationKind::ruler:
        margin = a.lineWidth * 2 + 90 * scale;
        break;
    case AnnotationKind::text:
    case AnnotationKind::counter:
        margin += a.fontSize;
        break;
    default:
        break;
    }
    return a.frame().adjusted(-margin, -margin, margin, margin);
}

void CanvasView::updateImageRect(const QRectF& imageRect) {
    // Selection outlines and handles reach about 10 screen points outside.
    const QRectF r = widgetRect(imageRect).adjusted(-12, -12, 12, 12);
    update(r.toAlignedRect().intersected(rect()));
}

void CanvasView::documentDidChange() {
    const Document& document = m_state.document();
    const auto& now = document.annotations;
    // A changed display rect moves everything on the canvas; syncSize then updates the whole
    // widget, and no comparison is needed.
    if (m_state.displayRect() != m_shownRect) {
        syncSize();
    } else {
        // Counting to the longer list covers added and removed annotations. Removing one shifts
        // those after it, so these slots differ too and are repainted.
        const size_t n = std::max(now.size(), m_lastAnnotations.size());
        bool whole = false;
        for (size_t i = firstDifference(m_lastAnnotations, now); i < n && !whole; ++i) {
            const Annotation* before = i < m_lastAnnotations.size() ? &m_lastAnnotations[i] : nullptr;
            const Annotation* after = i < now.size() ? &now[i] : nullptr;
            if (before && after && *before == *after)
                continue;
            // The old place has to be cleared and the new one drawn, so both versions are updated.
            for (const Annotation* a : {before, after}) {
                if (!a)
                    continue;
                // The spotlight layer dims the whole image.
                if (a->kind == AnnotationKind::spotlight)
                    whole = true;
                else
                    updateImageRect(paintedRect(*a));
            }
        }
        if (whole)
            update();
    }
    // Needs the old list, so it comes before the copy is replaced. Taking the minimum means edits
    // can only lower the index: at 5, a change to annotation 2 makes it 2, and a later change to 4
    // leaves it there.
    m_hotIndex = std::min(m_hotIndex, firstDifference(m_lastAnnotations, now));
    m_lastAnnotations = now;
    m_consolidateTimer.start();
}

// Both the annotation losing its outline and the one gaining it are repainted. An ID the document
// no longer has is skipped.
void CanvasView::selectionDidChange() {
    for (const auto& id : {m_lastSelected, m_state.selectedID()}) {
        if (id) {
            if (const auto a = m_state.annotation(*id))
                updateImageRect(paintedRect(*a));
        }
    }
    m_lastSelected = m_state.selectedID();
}

// The annotation is repainted both when its editing starts and when it ends, which is why the last
// editing ID is kept.
void CanvasView::editingDidChange() {
    for (const auto& id : {m_lastEditing, m_state.editingID()}) {
        if (id) {
            if (const auto a = m_state.annotation(*id))
                updateImageRect(paintedRect(*a));
        }
    }
    m_lastEditing = m_state.editingID();
}

void CanvasView::cropDraftDidChange() {
    const auto now = m_state.cropDraft();
    if (m_state.displayRect() != m_shownRect) {
        syncSize();
    } else if (!sameRect(now, m_lastCropDraft)) {
        // The dimming changes between the old and the new edges only, but
        // the guides cross the whole draft.
        QRectF r;
        // Joining the old and new drafts covers a draft that appears or goes away as well, since a
        // missing one adds nothing to the rect.
        for (const auto& draft : {m_lastCropDraft, now}) {
            if (draft)
                r = r.united(*draft);
        }
        updateImageRect(r);
    }
    // Stored on both paths, or the next change would be compared with a draft that is no longer
    // shown.
    m_lastCropDraft = now;
}

void CanvasView::selectionDraftDidChange() {
    const auto now = m_state.selectionDraft();
    // Two separate updates, so the space between distant old and new drafts need not be repainted.
    for (const auto& draft : {m_lastSelectionDraft, now}) {
        if (draft)
            updateImageRect(*draft);
    }
    m_lastSelectionDraft = now;
}
