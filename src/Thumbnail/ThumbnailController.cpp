/*
 * Keeps a stack of floating capture previews, each an item with its own panel, view and expiry
 * timer. show() makes room, creates an item, lays out the stack and starts the entrance; a button,
 * a finished drag or the expiry leads back through the item's callbacks to dismiss(), which closes
 * the gap. Item and panel have separate lifetimes: a closed item soon goes, while its panel fades
 * out on its own and the controller tracks it in m_leaving. A running drag postpones the item's
 * deletion.
 */
#include "Thumbnail/ThumbnailController.h"

#include "Support/MemoryRelease.h"
#include "Support/PanelEdge.h"
#include "Thumbnail/ThumbnailView.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Floats above everything, never takes the focus, shows tooltips while our
// application is inactive.
ShadowedPanel* makePanel() {
    auto* panel = new ShadowedPanel(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                        Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus,
                                    ThumbnailView::cornerRadius);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_AlwaysShowToolTips);
    panel->setObjectName(QStringLiteral("ThumbnailPanel"));
    panel->setWindowTitle(QStringLiteral("Thumbnail"));
    return panel;
}

} // namespace

// ---- ThumbnailItem

ThumbnailItem::ThumbnailItem(const CapturedImage& image, std::optional<QUuid> historyID)
    : m_image(image), m_historyID(historyID) {
    m_expiry.setSingleShot(true);
    m_expiry.setInterval(expiryMs);
    connect(&m_expiry, &QTimer::timeout, this, [this] {
        if (!m_dragging && onExpire)
            onExpire();
    });

    ShadowedPanel* panel = makePanel();
    m_panel = panel;
    // The view belongs to the panel, which outlives a closed item during the fade. The callbacks
    // therefore check a guarded pointer and do nothing once the item is gone.
    QPointer<ThumbnailItem> self(this);
    m_view = new ThumbnailView(
        image.image, m_model,
        [self](ThumbnailAction action) {
            if (self && self->onAction)
                self->onAction(action);
        },
        [self]() -> std::optional<QUrl> {
            // The actions are looked up when a drag starts, so later changes through setActions()
            // count. Without a controller or a makeFile the answer is nullopt and no drag begins.
            if (!self || !self->controller || !self->controller->actions() ||
                !self->controller->actions()->makeFile)
                return std::nullopt;
            return self->controller->actions()->makeFile(self->m_image);
        },
        [self](bool hovered) {
            if (self)
                self->setHovered(hovered);
        },
        panel);
    m_view->imageView()->onDragging = [self](bool dragging) {
        if (self)
            self->setDragging(dragging);
    };
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

ThumbnailItem::~ThumbnailItem() {
    // Closed ones release their panel after the fade; the rest go now.
    if (!m_closed && m_panel)
        delete m_panel.data();
}

QWidget* ThumbnailItem::panel() const {
    return m_panel.data();
}

void ThumbnailItem::setHovered(bool hovered) {
    m_model.setHovered(hovered);
    // Leaving restarts the full 6 s; the time that had run before the pointer came in is not
    // counted.
    if (hovered)
        m_expiry.stop();
    else
        scheduleExpiry();
}

void ThumbnailItem::scheduleExpiry() {
    if (m_closed || m_dragging)
        return;
    m_expiry.start();
}

void ThumbnailItem::setDragging(bool dragging) {
    m_dragging = dragging;
    if (dragging) {
        m_expiry.stop();
        return;
    }
    // With the pointer still over the card the expiry waits for it to leave. dragEnded goes out
    // last because, for an item dismissed during the drag, it triggers the deletion.
    if (!m_model.isHovered())
        scheduleExpiry();
    emit dragEnded();
}

void ThumbnailItem::move(const QRect& frame, bool animated) {
    // Stored even when there is no panel or an animation is under way: present() takes its end
    // position from here, not from where the panel happens to be.
    m_target = frame;
    if (!m_panel)
        return;
    // Two animations must not drive the geometry at once. This also cuts the entrance slide short
    // when the stack is laid out again.
    if (m_moving)
        m_moving->stop();
    if (!animated) {
        m_panel->setContentGeometry(frame);
        return;
    }
    // No start value is set, so the glide begins at the panel's current geometry and an
    // interrupted move goes on without a jump. The panel is larger than the card by its margins,
    // which are added to the end value.
    auto* animation = new QPropertyAnimation(m_panel, "geometry", m_panel);
    animation->setDuration(moveMs);
    animation->setEndValue(frame.marginsAdded(m_panel->margins()));
    m_moving = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ThumbnailItem::present() {
    if (!m_panel)
        return;
    const bool composited = PanelEdge::composited();
    m_panel->setComposited(composited);
    m_view->setComposited(composited);
    const QRect target = m_target.marginsAdded(m_panel->margins());
    // Made transparent and shifted 40 px to the right before show(), so the panel does not flash
    // at its final place. The slide has no start value and takes this shifted geometry as its
    // beginning.
    m_panel->setWindowOpacity(0);
    m_panel->setGeometry(target.translated(slideIn, 0));
    m_panel->show();
    m_panel->raise();

    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.3, 1.0), QPointF(1, 1));
    // Two animations, not a group: a layout during the entrance stops the
    // slide alone, and the fade still ends at full opacity.
    auto* slide = new QPropertyAnimation(m_panel, "geometry", m_panel);
    slide->setDuration(presentMs);
    slide->setEasingCurve(curve);
    slide->setEndValue(target);
    auto* fade = new QPropertyAnimation(m_panel, "windowOpacity", m_panel);
    fade->setDuration(presentMs);
    fade->setEasingCurve(curve);
    fade->setEndValue(1.0);
    m_moving = slide;
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    scheduleExpiry();
}

void ThumbnailItem::close() {
    m_expiry.stop();
    if (m_closed)
        return;
    // From here on scheduleExpiry() does nothing and the destructor leaves the panel alone: the
    // fade below now has to release it.
    m_closed = true;
    QWidget* panel = m_panel.data();
    if (!panel)
        return;
    if (m_moving)
        m_moving->stop();
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(closeMs);
    fade->setEndValue(0.0);
    // The panel outlives the item until it has left the screen; then it and
    // its bitmap are released.
    connect(fade, &QPropertyAnimation::finished, panel, [panel] {
        panel->hide();
        panel->deleteLater();
        // Connected to destroyed because deleteLater() only queues the deletion; the memory
        // release is asked for once the panel is really going.
        QObject::connect(panel, &QObject::destroyed, [] { MemoryRelease::soon(); });
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- ThumbnailController

ThumbnailController::ThumbnailController(QObject* parent) : QObject(parent) {}

// Deleting an item that is still open deletes its panel too. Panels of dismissed items are cut off
// in mid-fade here; those already gone read as null, and deleting null does nothing.
ThumbnailController::~ThumbnailController() {
    for (ThumbnailItem* item : m_items)
        delete item;
    for (const QPointer<QWidget>& panel : m_leaving)
        delete panel.data();
}

QSize ThumbnailController::cardSize(QSize pixels, double scale) {
    const double w = std::max(1, pixels.width());
    const double h = std::max(1, pixels.height());
    const double s = scale > 0 ? scale : 1;
    // The smallest factor wins: at most 240 wide, at most 170 high, and at most 2 / scale.
    // 1920x1080 at scale 1 gives 0.125 and a 240x135 card; 100x50 at scale 1 stops at 2 and gives
    // 200x100. The lower limits of 80 and 50 apply afterwards and may change the proportions:
    // 1000x100 becomes 240x50 instead of 240x24.
    const double f = std::min({240 / w, 170 / h, 2 / s});
    return QSize(std::max(80, int(std::lround(w * f))), std::max(50, int(std::lround(h * f))));
}

void ThumbnailController::show(const CapturedImage& image, const std::optional<QUuid>& historyID) {
    if (int(m_items.size()) >= maxItems) {
        // The oldest goes, unless a drag out of it runs: then the next oldest.
        const auto victim =
            std::find_if(m_items.begin(), m_items.end(), [](ThumbnailItem* item) { return !item->dragging(); });
        if (victim != m_items.end())
            dismiss(*victim);
    }
    auto* item = new ThumbnailItem(image, historyID);
    QPointer<ThumbnailController> self(this);
    QPointer<ThumbnailItem> weakItem(item);
    item->onAction = [self, weakItem](ThumbnailAction action) {
        if (self && weakItem)
            self->handle(weakItem, action);
    };
    item->onExpire = [self, weakItem] {
        if (self && weakItem)
            self->dismiss(weakItem);
    };
    m_items.push_back(item);
    // Before present(), which needs the target that layout() sets through move(). The others jump
    // into place here without animation.
    layout(false, item);
    item->present();
}

void ThumbnailController::handle(ThumbnailItem* item, ThumbnailAction action) {
    // Without any actions set the click is ignored and the card stays. Once they are set, the card
    // is dismissed even if the one asked for is empty.
    if (!m_actions)
        return;
    const Actions& actions = *m_actions;
    switch (action) {
    case ThumbnailAction::edit:
        if (actions.edit)
            actions.edit(item->image(), item->historyID());
        break;
    case ThumbnailAction::copy:
        if (actions.copy)
            actions.copy(item->image());
        break;
    case ThumbnailAction::save:
        if (actions.save)
            actions.save(item->image());
        break;
    case ThumbnailAction::pin:
        if (actions.pin)
            actions.pin(item->image(), item->historyID());
        break;
    case ThumbnailAction::close:
    case ThumbnailAction::dragged:
        break;
    }
    dismiss(item);
}

void ThumbnailController::dismiss(ThumbnailItem* item) {
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    // An item no longer in the list was dismissed before, so a second request ends here.
    if (it == m_items.end())
        return;
    // Taken out first, so that layout() below already closes the gap. The item itself is deleted
    // later, not here, because this often runs inside a callback of its own timer or view.
    m_items.erase(it);
    item->close();
    std::erase_if(m_leaving, [](const QPointer<QWidget>& panel) { return panel.isNull(); });
    if (QWidget* panel = item->panel())
        m_leaving.emplace_back(panel);
    // Never under a running drag: its view is on the stack until the drag ends.
    if (item->dragging())
        connect(item, &ThumbnailItem::dragEnded, item, &QObject::deleteLater);
    else
        item->deleteLater();
    layout(true, nullptr);
}

void ThumbnailController::layout(bool animated, ThumbnailItem* newest) {
    QRect area;
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        area = screen->availableGeometry();
    int bottom = area.y() + area.height() - edgeInset;
    // From the newest up to the oldest. In a 1440x900 work area at the origin, a 240x135 card
    // lands at (1180, 745), and the next one's bottom edge is at 735.
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        ThumbnailItem* item = *it;
        const QSize size = cardSize(item->image().image.size(), item->image().scale);
        const QRect frame(area.x() + area.width() - edgeInset - size.width(), bottom - size.height(), size.width(),
                          size.height());
        // The new one is placed for its entrance; the others jump or glide.
        item->move(frame, animated && item != newest);
        bottom -= size.height() + gap;
    }
    // A new item gets its way back to the controller here, which its view needs to produce a file
    // for a drag.
    for (ThumbnailItem* item : m_items)
        item->controller = this;
}
