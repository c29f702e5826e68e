/*
 * Keeps one pinned capture in a frameless window and links the image view's gestures to opacity
 * changes, closing and callbacks for the owner. The constructor computes the opening frame and
 * wires everything up but leaves the window hidden; show() applies the current compositor state
 * first and then displays it. Every way of closing goes through the panel's close event, which
 * reports onClose. The static geometry functions work only from their arguments and, for areaAt(),
 * the screens, so the view calls them during a drag as well.
 */
#include "Pin/PinWindowController.h"

#include "Pin/PinImageView.h"
#include "Platform/WindowHints.h"
#include "Support/PanelEdge.h"
#include "Support/MemoryRelease.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The pin's window: a managed, frameless tool window that stays on top and
// can take the keyboard.
class PinPanel : public ShadowedPanel {
public:
    PinPanel()
        : ShadowedPanel(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint, PinImageView::cornerRadius) {
        setObjectName(QStringLiteral("PinPanel"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    std::function<void()> onClosing;

protected:
    void closeEvent(QCloseEvent* event) override {
        // Accepted before the callback runs, so the owner is told of a close that is already
        // settled.
        event->accept();
        if (onClosing)
            onClosing();
    }
};

PinWindowController::PinWindowController(const CapturedImage& image, std::optional<QUuid> historyID, QPoint near,
                                         QObject* parent)
    : QObject(parent), m_image(image), m_historyID(historyID) {
    const QRect frame = frameFor(image.image.size(), image.scale, near, areaAt(near));
    auto* panel = new PinPanel;
    m_panel = panel;
    panel->setWindowTitle(QStringLiteral("Pin"));
    panel->setGeometry(frame);
    // Derived from the opened frame, not from the bitmap, so the minimum and the proportions given
    // to the view belong together.
    m_minimum = minimumSizeFor(frame.size());

    auto* view = new PinImageView(image.image, panel);
    view->setLimits(frame.size(), m_minimum);
    panel->layout()->addWidget(view);
    // Focus given to the panel lands on the view, which handles Escape.
    panel->setFocusProxy(view);

    // The callbacks live in the window, not in the controller, so they hold a guarded pointer that
    // turns null once the controller is destroyed.
    QPointer<PinWindowController> self(this);
    view->onDoubleClick = [self] {
        if (self)
            self->edit();
    };
    view->onEscape = [self] {
        if (self)
            self->closePin();
    };
    view->menuProvider = [self]() -> QMenu* { return self ? self->contextMenu() : nullptr; };
    view->onScroll = [self](double delta, bool precise) {
        if (self)
            self->scrollOpacity(delta, precise);
    };
    panel->onClosing = [self] {
        if (self && self->onClose)
            self->onClose(self);
    };
    WindowHints::setSticky(panel);
    // A starting state only; show() sets both again. Panel and view must change together, since
    // the view's border follows the panel's cut.
    panel->setComposited(false);
    view->setComposited(false);
}

PinWindowController::~PinWindowController() {
    // The bitmap goes with the window: nothing of it is kept once closed.
    if (m_panel) {
        // The guarded pointer in this callback is still valid here, as it clears only in the
        // QObject destructor. Dropping the callback first keeps the deletion from reporting a
        // close.
        m_panel->onClosing = nullptr;
        delete m_panel.data();
    }
    MemoryRelease::soon();
}

QWidget* PinWindowController::window() const {
    return m_panel.data();
}

QPoint PinWindowController::cascadePoint(QPoint pointer, int openPins) {
    // No open pins give 0, five give 120 and six give 0 again; a negative count is treated as
    // none.
    const int d = 24 * (std::max(0, openPins) % 6);
    return pointer + QPoint(d, d);
}

std::optional<QRect> PinWindowController::areaAt(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    // A point can lie in a gap between screens, hence the primary as fallback. Nothing is returned
    // only when there is no screen at all.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

QSize PinWindowController::minimumSizeFor(QSize initial) {
    const double width = std::max(1, initial.width());
    // A pin opened at 300 × 200 gets 40 × 27, from 26.67 rounded. The width is a double, so the
    // division keeps its fraction.
    return QSize(minimumWidth, int(std::lround(minimumWidth * initial.height() / width)));
}

QRect PinWindowController::resizedFrame(const QRect& press, Qt::Edges edges, QPoint delta, QSize aspectSize,
                                        QSize minimum, const QRect& area) {
    // Height per unit of width, taken from the opening size so that repeated resizes do not drift
    // through rounding. The pressed frame serves only when that size is empty.
    const double aspect = aspectSize.width() > 0 && aspectSize.height() > 0
                              ? double(aspectSize.height()) / aspectSize.width()
                              : double(press.height()) / std::max(1, press.width());
    // Both changes are positive when the pin grows, whichever edge is held: pulling the left edge
    // 30 px to the left gives +30.
    double dw = 0;
    if (edges & Qt::RightEdge)
        dw = delta.x();
    else if (edges & Qt::LeftEdge)
        dw = -delta.x();
    double dh = 0;
    if (edges & Qt::BottomEdge)
        dh = delta.y();
    else if (edges & Qt::TopEdge)
        dh = -delta.y();
    double width = press.width() + dw;
    // The axis that asks for the larger change of width wins. A 300 × 200 pin pulled by (10, 20)
    // at its bottom-right corner asks for 10 or 20 / (2/3) = 30, so it becomes 330 wide and 220
    // high.
    if (std::abs(dh / aspect) > std::abs(dw))
        width = press.width() + dh / aspect;

    // Room from the fixed edges to the work area's far edges; a pin already
    // past them may shrink but not grow.
    const double roomW = (edges & Qt::LeftEdge) ? press.x() + press.width() - area.x()
                                                : area.x() + area.width() - press.x();
    const double roomH = (edges & Qt::TopEdge) ? press.y() + press.height() - area.y()
                                               : area.y() + area.height() - press.y();
    // For that pin at (100, 100) in a 1440 × 900 area the rooms are 1340 and 800; the height
    // allows 1200, which is the limit.
    const double widest = std::max(double(press.width()), std::floor(std::min(roomW, roomH / aspect)));
    // A pin opened 30 px wide may stay at 30 instead of jumping to 40. Taking the pressed width
    // into both limits also keeps the lower one from exceeding the upper, which std::clamp
    // requires.
    const double narrowest = std::min(double(minimum.width()), double(press.width()));
    width = std::clamp(width, narrowest, widest);
    const int w = int(std::lround(width));
    // The height comes from an already rounded width, so it gets limits of its own, built in the
    // same way.
    const int tallest = std::max(press.height(), int(std::floor(roomH)));
    const int shortest = std::min(minimum.height(), press.height());
    const int h = std::clamp(int(std::lround(w * aspect)), std::min(shortest, tallest), tallest);
    QRect frame(press.topLeft(), QSize(w, h));
    // The opposite edge is put back: a pin at x 100 widened from 300 to 330 on its left keeps
    // right() at 399 and moves to x 70.
    if (edges & Qt::LeftEdge)
        frame.moveRight(press.right());
    if (edges & Qt::TopEdge)
        frame.moveBottom(press.bottom());
    return frame;
}

QRect PinWindowController::frameFor(QSize pixelSize, double scale, QPoint near, std::optional<QRect> area) {
    const QRect bounds = area.value_or(QRect(0, 0, 1440, 900));
    const double s = scale > 0 ? scale : 1;
    const double naturalW = std::max(1, pixelSize.width()) / s;
    const double naturalH = std::max(1, pixelSize.height()) / s;
    // At most 80 % of the area each way and never enlarged. A 3840 × 2160 capture at scale 2 is
    // 1920 × 1080; in 1440 × 900 the factors are 0.67 and 0.6, so it opens at 1152 × 648.
    const double f =
        std::min({bounds.height() * 0.8 / naturalH, bounds.width() * 0.8 / naturalW, 1.0});
    const int w = int(std::lround(naturalW * f));
    const int h = int(std::lround(naturalH * f));
    double x = near.x() - w / 2.0;
    double y = near.y() - h / 2.0;
    // Computed from the width because QRect::right() is one less than the real edge.
    const double right = double(bounds.x()) + bounds.width();
    const double bottom = double(bounds.y()) + bounds.height();
    // The frame is smaller than the area, so pushing it in from one side cannot drive it out of
    // the other: centred on x 50, a width of 1152 would start at -526 and is moved to 0.
    x = std::min(right - w, std::max(double(bounds.x()), x));
    y = std::min(bottom - h, std::max(double(bounds.y()), y));
    return QRect(int(std::lround(x)), int(std::lround(y)), w, h);
}

void PinWindowController::show() {
    if (!m_panel)
        return;
    // Read at each show, as the compositor may have started or stopped since the pin was made.
    const bool composited = PanelEdge::composited();
    m_panel->setComposited(composited);
    if (auto* view = m_panel->findChild<PinImageView*>())
        view->setComposited(composited);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void PinWindowController::copyImage() {
    if (onCopy)
        onCopy(m_image);
}

void PinWindowController::edit() {
    if (onEdit)
        onEdit(this);
}

void PinWindowController::closePin() {
    if (m_panel)
        m_panel->close();
}

double PinWindowController::opacity() const {
    return m_panel ? m_panel->windowOpacity() : 1.0;
}

void PinWindowController::setOpacity(int percent) {
    // minimumAlpha is not applied here; it limits scrolling only, and the menu's values all lie
    // above it.
    if (m_panel)
        m_panel->setWindowOpacity(percent / 100.0);
}

void PinWindowController::scrollOpacity(double delta, bool precise) {
    if (!m_panel)
        return;
    // Ten precise pixels change as much as one wheel notch, 0.04. From 0.17 a notch down stops at
    // 0.15.
    const double step = precise ? 0.004 : 0.04;
    const double alpha = std::clamp(m_panel->windowOpacity() + delta * step, minimumAlpha, 1.0);
    m_panel->setWindowOpacity(alpha);
}

QMenu* PinWindowController::contextMenu() {
    // Built for each request so that the check marks are current. It has no parent, so whoever
    // receives it must see to its deletion.
    auto* menu = new QMenu;
    QPointer<PinWindowController> self(this);
    menu->addAction(QStringLiteral("Copy"), this, [self] {
        if (self)
            self->copyImage();
    });
    menu->addAction(QStringLiteral("Edit"), this, [self] {
        if (self)
            self->edit();
    });
    menu->addSeparator();
    QMenu* opacityMenu = menu->addMenu(QStringLiteral("Opacity"));
    // Rounded to whole percent so that a value read back slightly off 0.75 still matches 75. After
    // scrolling to, say, 62 % no entry is checked.
    const long current = m_panel ? std::lround(m_panel->windowOpacity() * 100) : 100;
    for (int tag : {100, 75, 50, 25}) {
        QAction* item = opacityMenu->addAction(QString::number(tag) + u'%', this, [self, tag] {
            if (self)
                self->setOpacity(tag);
        });
        item->setData(tag);
        item->setCheckable(true);
        item->setChecked(current == tag);
    }
    // Without a compositor a window's opacity changes nothing on screen; one
    // may start or stop while the pin is open.
    const auto offerOpacity = [opacityMenu] {
        const bool composited = PanelEdge::composited();
        for (QAction* item : opacityMenu->actions())
            item->setEnabled(composited);
    };
    offerOpacity();
    // The submenu is the connection's context, so the lambda's plain pointer to it cannot outlive
    // it.
    connect(opacityMenu, &QMenu::aboutToShow, opacityMenu, offerOpacity);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close"), this, [self] {
        if (self)
            self->closePin();
    });
    return menu;
}
