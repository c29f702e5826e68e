/*
 * Turns pointer and key events over one display into a cursor, an anchor, a selection and a
 * hovered window, and tells the delegate when the user has decided. Handlers map a position
 * through precisePosition() and location(), change that state and call refresh(), which hands it
 * to layers_, repaints what changed and moves the magnifier. A set anchor_ means a drag is going
 * on and keeps hovering off. After releaseSnapshot() there is no image until reset() brings a new
 * one.
 */
#include "Selector/SelectorOverlayView.h"

#include "Platform/PointerWarp.h"
#include "Selector/MagnifierView.h"
#include "Support/Geometry.h"
#include "Support/RectMath.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QString separator = QStringLiteral(" \u00D7 ");
constexpr double magnifierOffset = 18;

// An event's position in the widget to the device pixel: Qt rounds it to
// whole logical pixels.
QPointF precisePosition(const QSinglePointEvent* event) {
    // The correction is found in global coordinates and added to the local position: if 100 is
    // refined to 100.5, a local 20 becomes 20.5.
    return event->position() + (PointerWarp::eventPosition(event->globalPosition()) - event->globalPosition());
}

Qt::KeyboardModifier modifierOf(int key) {
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    default:
        return Qt::NoModifier;
    }
}

} // namespace

// The layers get placeholder values here; reset() builds the real ones. A window that bypasses the
// window manager is not given keyboard focus by it, hence the grab in enterEvent(). Mouse tracking
// brings the motions that hovering and guides need while no button is held.
SelectorOverlayView::SelectorOverlayView(DisplaySnapshot snapshot, const QList<WindowInfo>& windows,
                                         SelectorOptions options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      layers_(1, std::nullopt) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    PointerWarp::trackEvents();
    reset(std::move(snapshot), windows, options);
}

void SelectorOverlayView::reset(DisplaySnapshot snapshot, const QList<WindowInfo>& windows,
                                SelectorOptions options) {
    // Must come first: bounds() and scale() below read the new snapshot.
    snapshot_ = std::move(snapshot);
    options_ = options;
    cursor_.reset();
    anchor_.reset();
    selection_.reset();
    hovered_.reset();
    isSpaceDown_ = false;
    warpTarget_.reset();
    painted_ = false;
    windows_.clear();
    const QRectF display = bounds();
    for (const WindowInfo& w : windows) {
        // Through this display's own scale: a window reaching over another
        // display of another scale has another logical rectangle there. Qt
        // keeps a display's top-left corner in device pixels.
        const double s = snapshot_.scale();
        QRectF frame = w.frame.translated(-snapshot_.cgFrame.topLeft());
        // For example, a native left edge of 3000 on a display starting at 1920 with scale 1.5
        // gives (3000 - 1920) / 1.5 = 720.
        if (w.nativeFrame)
            frame = QRectF((QPointF(w.nativeFrame->topLeft()) - snapshot_.cgFrame.topLeft()) / s,
                           QSizeF(w.nativeFrame->size()) / s);
        const auto local = RectMath::intersection(frame, display);
        if (local && local->width() > 0 && local->height() > 0)
            windows_.append({w.id, *local});
    }
    setCursor(options_.mode == SelectorOptions::Mode::window ? Qt::PointingHandCursor : Qt::CrossCursor);
    resize(display.size().toSize());
    layers_ = SelectorLayers(snapshot_.scale(), options_.guideColor);
    layers_.install(snapshot_.image, display);
    delete magnifier_;
    magnifier_ = nullptr;
    if (options_.showMagnifier) {
        magnifier_ = new MagnifierView(snapshot_.image, this);
        magnifier_->hide();
    }
    // The whole widget is repainted from here, because layers_ already holds these bounds and its
    // next update() may report only a part.
    update();
}

SelectorOverlayView::~SelectorOverlayView() = default;

// QImage shares its pixels between copies, so memory is freed only once each holder has dropped
// its own: snapshot_, layers_ and the magnifier.
void SelectorOverlayView::releaseSnapshot() {
    snapshot_.image = QImage();
    layers_ = SelectorLayers(1, std::nullopt);
    layers_.install(QImage(), bounds());
    delete magnifier_;
    magnifier_ = nullptr;
    windows_.clear();
}

QPointF SelectorOverlayView::snapped(QPointF p) const {
    const double s = scale();
    return QPointF(std::lround(p.x() * s) / s, std::lround(p.y() * s) / s);
}

// Clamps to the display, far edges included, then snaps. With a button held, at scale 2 and width
// 1920, 1919.5 becomes 1920, so a drag can take in the last column. The 1e-9 absorbs rounding from
// the division by the scale.
QPointF SelectorOverlayView::location(QPointF position, bool buttonHeld) const {
    const double w = snapshot_.cgFrame.width(), h = snapshot_.cgFrame.height();
    QPointF p = snapped(QPointF(std::clamp(position.x(), 0.0, w), std::clamp(position.y(), 0.0, h)));
    if (buttonHeld) {
        // X stops the pointer on the last pixel; a drag there means the edge itself.
        const double pixel = 1 / scale();
        if (p.x() >= w - pixel - 1e-9)
            p.setX(w);
        if (p.y() >= h - pixel - 1e-9)
            p.setY(h);
    }
    return p;
}

// A point outside this display is ignored. No event has arrived yet, so the modifiers are asked
// from the system rather than taken from the last event.
void SelectorOverlayView::setInitialCursor(QPointF globalPoint) {
    const QPointF local = globalPoint - snapshot_.cgFrame.topLeft();
    if (!RectMath::contains(QRectF(QPointF(0, 0), snapshot_.cgFrame.size()), local))
        return;
    cursor_ = snapped(local);
    updateHoveredWindow(QGuiApplication::queryKeyboardModifiers());
    refresh();
}

// Call it after changing cursor_ or anchor_, as it reads both. Hovering needs window mode or Ctrl,
// a known pointer and no drag; the first window in the list that contains the pointer wins.
void SelectorOverlayView::updateHoveredWindow(Qt::KeyboardModifiers modifiers) {
    hovered_.reset();
    const bool active =
        ((modifiers & Qt::ControlModifier) || options_.mode == SelectorOptions::Mode::window) && !anchor_ &&
        cursor_;
    if (!active)
        return;
    for (const LocalWindow& w : std::as_const(windows_)) {
        if (RectMath::contains(w.frame, *cursor_)) {
            hovered_ = w;
            return;
        }
    }
}

void SelectorOverlayView::drag(QPointF p, Qt::KeyboardModifiers modifiers) {
    if (!anchor_)
        return;
    // Read before cursor_ is overwritten: a move under Space is the step since the last position,
    // so repeating a position moves nothing.
    const QPointF previous = cursor_.value_or(p);
    cursor_ = p;
    hovered_.reset();
    if (isSpaceDown_ && selection_) {
        const QPointF delta = p - previous;
        const QRectF moved = Geometry::translate(*selection_, QSizeF(delta.x(), delta.y()), bounds());
        // The anchor travels with the rectangle, so the drag goes on from the
        // moved rectangle once Space is released.
        *anchor_ += moved.topLeft() - selection_->topLeft();
        selection_ = moved;
    } else {
        selection_ = Geometry::selectionRect(*anchor_, p, modifiers & Qt::ShiftModifier);
    }
    refresh();
}

void SelectorOverlayView::nudgeCursor(int dx, int dy, Qt::KeyboardModifiers modifiers) {
    if (!cursor_)
        return;
    const double pixel = 1 / scale();
    // Steps stop one device pixel short of the right and bottom edges, but a
    // drag may have reached the edge itself: a step never moves the pointer
    // against its direction, so the edge stays.
    const auto step = [pixel](double from, int d, double last) {
        // At scale 2 and width 1920 the last stop is 1919.5: from 1920 a step right clamps to
        // 1919.5 and is refused, while a step left goes there. An axis with d = 0 stays put.
        const double to = std::clamp(from + d * pixel, 0.0, last);
        return (d >= 0 && to < from) || (d <= 0 && to > from) ? from : to;
    };
    const QPointF moved(step(cursor_->x(), dx, snapshot_.cgFrame.width() - pixel),
                        step(cursor_->y(), dy, snapshot_.cgFrame.height() - pixel));
    // Without a change there is no motion to swallow, and a leftover target could swallow a real
    // one.
    if (moved != *cursor_)
        warpTarget_ = moved;
    PointerWarp::warp(snapshot_.cgFrame.topLeft() + moved);
    if (anchor_) {
        // Shift means steps of ten here, so it must not square the selection too.
        drag(moved, modifiers & ~Qt::ShiftModifier);
    } else {
        cursor_ = moved;
        updateHoveredWindow(modifiers);
        refresh();
    }
}

QString SelectorOverlayView::format(double value) {
    if (value == double(std::lround(value)))
        return QString::number(std::lround(value));
    return QString::asprintf("%.1f", value);
}

QString SelectorOverlayView::sizeLabel(const QRectF& r) const {
    if (options_.unit == AppSettings::DimensionUnit::points)
        return format(r.width()) + separator + format(r.height());
    const double s = scale();
    // Counts image pixels: at scale 2 a selection of 100.5 by 50 from the origin reads 201 × 100.
    // Clipping leaves out pixels the image does not have; no overlap at all reads 0 × 0.
    const QRect pixels = RectMath::roundedEdges(QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s));
    const auto clipped = RectMath::intersection(QRectF(pixels), QRectF(snapshot_.image.rect()));
    const QSizeF size = clipped ? clipped->size() : QSizeF(0, 0);
    return QString::number(std::lround(size.width())) + separator +
           QString::number(std::lround(size.height()));
}

// Guides are left out in window mode and while a window is highlighted. The magnifier is a child
// widget outside the layers, so it is updated even when no region is dirty.
void SelectorOverlayView::refresh() {
    const bool guides =
        options_.showGuideLines && options_.mode == SelectorOptions::Mode::area && !hovered_.has_value();
    const std::optional<QPointF> guideCursor = guides ? cursor_ : std::nullopt;
    const std::optional<QString> label = selection_ ? std::optional(sizeLabel(*selection_)) : std::nullopt;
    const std::optional<QRectF> highlight = hovered_ ? std::optional(hovered_->frame) : std::nullopt;
    const QRegion dirty = layers_.update(bounds(), guideCursor, selection_, highlight, label);
    if (!dirty.isEmpty())
        update(dirty);
    updateMagnifier();
}

void SelectorOverlayView::updateMagnifier() {
    if (!magnifier_)
        return;
    if (!cursor_ || options_.mode == SelectorOptions::Mode::window) {
        magnifier_->hide();
        return;
    }
    const QSizeF size = MagnifierView::viewSize;
    QPointF origin = *cursor_ + QPointF(magnifierOffset, magnifierOffset);
    // At x = 1900 on a display 1920 wide the magnifier would start at 1918 and overflow, so it
    // flips to the left and ends at 1882.
    if (width() < origin.x() + size.width())
        origin.setX(cursor_->x() - magnifierOffset - size.width());
    if (height() < origin.y() + size.height())
        origin.setY(cursor_->y() - magnifierOffset - size.height());
    magnifier_->move(int(std::lround(origin.x())), int(std::lround(origin.y())));
    const double s = scale();
    const QSize image = snapshot_.image.size();
    // A pointer on the far edge gives an index one past the image: 1920 at scale 2 is 3840, held
    // to 3839.
    magnifier_->setCenterPixel(QPoint(std::min(image.width() - 1, int(cursor_->x() * s)),
                                      std::min(image.height() - 1, int(cursor_->y() * s))));
    if (magnifier_->isHidden()) {
        magnifier_->show();
        magnifier_->raise();
    }
}

void SelectorOverlayView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    for (const QRect& r : event->region())
        layers_.paint(p, r);
    if (!painted_) {
        // Set before the signal goes out, so it is sent once per reset().
        painted_ = true;
        emit firstPainted();
    }
}

void SelectorOverlayView::enterEvent(QEnterEvent* event) {
    grabKeyboard();
    cursor_ = location(precisePosition(event), false);
    updateHoveredWindow(QGuiApplication::keyboardModifiers());
    refresh();
}

void SelectorOverlayView::leaveEvent(QEvent*) {
    // During a drag the held button keeps motions coming from outside the window, so the state
    // must survive.
    if (anchor_)
        return;
    cursor_.reset();
    hovered_.reset();
    refresh();
}

void SelectorOverlayView::mouseMoveEvent(QMouseEvent* event) {
    const bool held = event->buttons() & Qt::LeftButton;
    const QPointF position = precisePosition(event);
    const QPointF p = location(position, held);
    // The target is cleared by any motion, so it swallows one at most. The plain snapped position
    // is compared, since location() may have moved p to the edge.
    if (const auto target = std::exchange(warpTarget_, std::nullopt); target && snapped(position) == *target)
        return;
    if (held && options_.mode == SelectorOptions::Mode::area) {
        drag(p, event->modifiers());
        return;
    }
    cursor_ = p;
    updateHoveredWindow(event->modifiers());
    refresh();
}

void SelectorOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || options_.mode == SelectorOptions::Mode::window)
        return;
    warpTarget_.reset();
    // hovered_ is kept, so a Ctrl press and release without a motion picks that window's frame.
    cursor_ = anchor_ = location(precisePosition(event), true);
    selection_.reset();
    refresh();
}

void SelectorOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (options_.mode == SelectorOptions::Mode::window) {
        if (hovered_ && delegate_)
            delegate_->selectorViewDidPickWindow(this, hovered_->id);
        return;
    }
    const double pixel = 1 / scale();
    // Less than a device pixel either way is a click, not a drag: it drops the selection, or takes
    // the hovered window's frame if there is one.
    if (selection_ && selection_->width() >= pixel && selection_->height() >= pixel) {
        if (delegate_)
            delegate_->selectorViewDidSelect(this, *selection_);
        return;
    }
    anchor_.reset();
    selection_.reset();
    if (hovered_) {
        if (delegate_)
            delegate_->selectorViewDidSelect(this, hovered_->frame);
        return;
    }
    refresh();
}

void SelectorOverlayView::flagsChanged(Qt::KeyboardModifiers modifiers) {
    // Replays the drag at the same position, so Shift squares or frees the rectangle without a
    // mouse move.
    if (options_.mode == SelectorOptions::Mode::area && anchor_ && cursor_) {
        drag(*cursor_, modifiers);
        return;
    }
    updateHoveredWindow(modifiers);
    refresh();
}

void SelectorOverlayView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (const Qt::KeyboardModifier m = modifierOf(event->key()); m != Qt::NoModifier) {
        // The key itself is added here and taken off in keyReleaseEvent(), because an X11 key
        // event carries the modifier state from before the key changed.
        if (!event->isAutoRepeat())
            flagsChanged(modifiers | m);
        return;
    }
    const int step = modifiers & Qt::ShiftModifier ? 10 : 1;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (options_.mode == SelectorOptions::Mode::window) {
            if (hovered_ && delegate_)
                delegate_->selectorViewDidPickWindow(this, hovered_->id);
        } else if (delegate_) {
            delegate_->selectorViewDidSelect(this, bounds());
        }
        break;
    case Qt::Key_Space:
        // Holding Space repeats release/press pairs; only the real ones count.
        if (!event->isAutoRepeat())
            isSpaceDown_ = true;
        break;
    case Qt::Key_Escape:
        if (delegate_)
            delegate_->selectorViewDidCancel(this);
        break;
    case Qt::Key_Left:
        nudgeCursor(-step, 0, modifiers);
        break;
    case Qt::Key_Right:
        nudgeCursor(step, 0, modifiers);
        break;
    case Qt::Key_Down:
        nudgeCursor(0, step, modifiers);
        break;
    case Qt::Key_Up:
        nudgeCursor(0, -step, modifiers);
        break;
    default:
        break;
    }
}

void SelectorOverlayView::keyReleaseEvent(QKeyEvent* event) {
    event->accept();
    // Repeats send false releases; taking them would end the Space move while the key is still
    // down.
    if (event->isAutoRepeat())
        return;
    if (event->key() == Qt::Key_Space) {
        isSpaceDown_ = false;
    } else if (const Qt::KeyboardModifier m = modifierOf(event->key()); m != Qt::NoModifier) {
        flagsChanged(event->modifiers() & ~m);
    }
}
