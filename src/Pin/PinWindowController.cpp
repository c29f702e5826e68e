#include "Pin/PinWindowController.h"

#include "Pin/PinImageView.h"
#include "Platform/WindowHints.h"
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
class PinPanel : public QWidget {
public:
    PinPanel() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        setAttribute(Qt::WA_TranslucentBackground);
        setObjectName(QStringLiteral("PinPanel"));
    }
    std::function<void()> onClosing;

protected:
    void closeEvent(QCloseEvent* event) override {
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
    const double width = std::max(1, frame.width());
    panel->setMinimumSize(minimumWidth, int(std::lround(minimumWidth * frame.height() / width)));

    auto* view = new PinImageView(image.image, panel);
    view->setAspect(frame.size());
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    panel->setFocusProxy(view);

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
}

PinWindowController::~PinWindowController() {
    // The bitmap goes with the window: nothing of it is kept once closed.
    if (m_panel) {
        m_panel->onClosing = nullptr;
        delete m_panel.data();
    }
    MemoryRelease::soon();
}

QWidget* PinWindowController::window() const {
    return m_panel.data();
}

QPoint PinWindowController::cascadePoint(QPoint pointer, int openPins) {
    const int d = 24 * (std::max(0, openPins) % 6);
    return pointer + QPoint(d, d);
}

std::optional<QRect> PinWindowController::areaAt(QPoint point) {
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    return screen->availableGeometry();
}

QRect PinWindowController::frameFor(QSize pixelSize, double scale, QPoint near, std::optional<QRect> area) {
    const QRect bounds = area.value_or(QRect(0, 0, 1440, 900));
    const double s = scale > 0 ? scale : 1;
    const double naturalW = std::max(1, pixelSize.width()) / s;
    const double naturalH = std::max(1, pixelSize.height()) / s;
    const double f =
        std::min({bounds.height() * 0.8 / naturalH, bounds.width() * 0.8 / naturalW, 1.0});
    const int w = int(std::lround(naturalW * f));
    const int h = int(std::lround(naturalH * f));
    double x = near.x() - w / 2.0;
    double y = near.y() - h / 2.0;
    const double right = double(bounds.x()) + bounds.width();
    const double bottom = double(bounds.y()) + bounds.height();
    x = std::min(right - w, std::max(double(bounds.x()), x));
    y = std::min(bottom - h, std::max(double(bounds.y()), y));
    return QRect(int(std::lround(x)), int(std::lround(y)), w, h);
}

void PinWindowController::show() {
    if (!m_panel)
        return;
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
    if (m_panel)
        m_panel->setWindowOpacity(percent / 100.0);
}

void PinWindowController::scrollOpacity(double delta, bool precise) {
    if (!m_panel)
        return;
    const double step = precise ? 0.004 : 0.04;
    const double alpha = std::clamp(m_panel->windowOpacity() + delta * step, minimumAlpha, 1.0);
    m_panel->setWindowOpacity(alpha);
}

QMenu* PinWindowController::contextMenu() {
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
    menu->addSeparator();
    menu->addAction(QStringLiteral("Close"), this, [self] {
        if (self)
            self->closePin();
    });
    return menu;
}
