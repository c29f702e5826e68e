/*
 * Edits the crop draft held in the editor state, while m_mode remembers what the press started: a
 * resize, a move or a new rectangle. The press chooses the mode, drags write a new draft according
 * to it, and the release clears it. Pointer positions are rounded and clamped to the image before
 * use, so the modes work on the same pixel grid.
 */
#include "Editor/Tools/CropTool.h"

#include "Editor/EditorState.h"
#include "Editor/Tools/CanvasContext.h"
#include "Support/Geometry.h"
#include "Support/RectMath.h"

#include <algorithm>
#include <cmath>

namespace {

QRectF imageRect(const EditorState& state) {
    return QRectF(0, 0, state.document().image.width(), state.document().image.height());
}

// Whole pixels inside the image, so every draft stays on the pixel grid.
QPointF pointer(QPointF location, const QRectF& image) {
    // In an image 100 by 80 pixels, (-3.2, 10.6) becomes (0, 11).
    return QPointF(std::clamp(std::round(location.x()), 0.0, image.width()),
                   std::clamp(std::round(location.y()), 0.0, image.height()));
}

// The draft as a rectangle annotation, to reuse the annotation handles.
Annotation asAnnotation(const QRectF& draft) {
    Annotation a;
    a.kind = AnnotationKind::rectangle;
    a.color = RGBAColor::black();
    a.lineWidth = 0;
    a.points = {draft.topLeft(), draft.bottomRight()};
    return a;
}

bool sameRect(const QRectF& a, const QRectF& b) {
    // Compares exactly, whereas QRectF's own operator== allows a small tolerance.
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

QRectF clipped(const QRectF& rect, const QRectF& image) {
    // Without an overlap the result is an empty rectangle at the same corner, which mouseUp()
    // treats as a sliver when a new draft is being drawn.
    return RectMath::intersection(rect, image).value_or(QRectF(rect.topLeft(), QSizeF(0, 0)));
}

} // namespace

void CropTool::mouseDown(const ToolEvent& event, CanvasContext& canvas) {
    EditorState& state = canvas.state();
    const QRectF image = imageRect(state);
    const QPointF p = pointer(event.location, image);
    const auto draft = state.cropDraft();
    // Tested before the handles, so a double click inside the draft but close to a corner applies
    // the crop instead of starting a resize.
    if (event.clickCount == 2 && draft && RectMath::contains(*draft, p)) {
        m_mode = std::monostate{};
        state.applyCrop();
        return;
    }
    if (draft) {
        if (const auto handle = asAnnotation(*draft).handle(p, 8 * canvas.screenPoint())) {
            m_mode = Resize{*handle, *draft};
            return;
        }
        // A draft covering the whole image cannot move; a press in it starts a new one.
        if (RectMath::contains(*draft, p) && !sameRect(*draft, image)) {
            m_mode = Move{p};
            return;
        }
    }
    // Keeps the old draft, if there was one, so that mouseUp() can bring it back. The draft itself
    // stays untouched until the first drag.
    m_mode = Create{p, draft};
}

void CropTool::mouseDragged(const ToolEvent& event, CanvasContext& canvas) {
    EditorState& state = canvas.state();
    const QRectF image = imageRect(state);
    const QPointF p = pointer(event.location, image);
    if (const auto* resize = std::get_if<Resize>(&m_mode)) {
        // Each step starts from the rectangle at the press, so clipping in one step does not carry
        // over into the next.
        state.setCropDraft(clipped(asAnnotation(resize->original).resized(resize->handle, p).frame(), image));
    } else if (auto* move = std::get_if<Move>(&m_mode)) {
        const auto draft = state.cropDraft();
        if (!draft)
            return;
        state.setCropDraft(
            Geometry::translate(*draft, QSizeF(p.x() - move->last.x(), p.y() - move->last.y()), image));
        // A move adds steps to the current draft, so the reference point must advance: pointer
        // positions 10, 14 and 20 add 4 and then 6.
        move->last = p;
    } else if (const auto* create = std::get_if<Create>(&m_mode)) {
        state.setCropDraft(clipped(Geometry::selectionRect(create->anchor, p, event.shift()), image));
    }
}

void CropTool::mouseUp(const ToolEvent&, CanvasContext& canvas) {
    if (const auto* create = std::get_if<Create>(&m_mode)) {
        EditorState& state = canvas.state();
        const auto draft = state.cropDraft();
        // With 2 pixels per point at magnification 2, a screen point is 1 image pixel and the
        // minimum is 4 pixels.
        const double minimum = 4 * canvas.screenPoint();
        // A click or a sliver restores the draft from before the press.
        if (draft && (draft->width() < minimum || draft->height() < minimum))
            state.setCropDraft(create->previous);
    }
    m_mode = std::monostate{};
}

void CropTool::cancel(CanvasContext& canvas) {
    m_mode = std::monostate{};
    canvas.state().cancelCrop();
}
