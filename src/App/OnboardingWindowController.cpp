/*
 * Wraps an OnboardingView in a scrollable top-level window and ties the polling of a permission to
 * that window being open. showWindow runs the start callback, sizes and shows the window; an
 * accepted close event comes back through windowWillClose, which runs the stop callback and emits
 * closed. The done button takes this same closing route before its own callback runs. m_monitoring
 * pairs starts with stops, and the destructor covers a window that is still open.
 */
#include "App/OnboardingWindowController.h"

#include "App/AccessibilityPermission.h"
#include "App/OnboardingView.h"
#include "App/ScreenRecordingPermission.h"
#include "Platform/ScreenGeometry.h"
#include "Support/WindowPlacement.h"

#include <QCloseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

// Tells its controller when it closes, however it is closed.
class OnboardingWindow final : public QWidget {
public:
    explicit OnboardingWindow(OnboardingWindowController* controller)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
          m_controller(controller) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        // The base class handles the event first, so the test below sees its final state; a
        // refused close must not stop the polling.
        QWidget::closeEvent(event);
        if (event->isAccepted() && m_controller)
            m_controller->windowWillClose();
    }

private:
    QPointer<OnboardingWindowController> m_controller;
};

OnboardingWindowController::OnboardingWindowController(PermissionModel& permission, PermissionCopy copy,
                                                       std::function<void()> start, std::function<void()> stop,
                                                       std::function<void()> onDone, QObject* parent)
    : QObject(parent), m_start(std::move(start)), m_stop(std::move(stop)), m_onDone(std::move(onDone)) {
    auto* window = new OnboardingWindow(this);
    m_window = window;
    // The title has to be read before copy is moved into the view below.
    window->setWindowTitle(copy.title);
    window->setObjectName(QStringLiteral("onboardingWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button's callback can outlive the controller's interest in it, so it checks this guarded
    // pointer instead of relying on a bare this.
    QPointer<OnboardingWindowController> self(this);
    m_view = new OnboardingView(permission, std::move(copy), [self] {
        if (!self)
            return;
        self->close();
        // Once only: a second press (or Return pressed again) runs nothing.
        std::function<void()> done = std::exchange(self->m_onDone, nullptr);
        // The callback runs from a local after the member was emptied, so it may dispose of this
        // controller without destroying the function being executed.
        if (done)
            done();
    });
    // The view scrolls on a screen too low for it.
    m_scroll = new QScrollArea(window);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(m_view);
    // Lets the view fill the viewport, while the fixed height set in fitTo keeps it from being
    // squeezed, so a low window scrolls.
    m_scroll->setWidgetResizable(true);
    layout->addWidget(m_scroll);
    fitTo(ScreenGeometry::pointerScreen());
}

void OnboardingWindowController::fitTo(QScreen* screen) {
    const int height = m_view->fittingHeight();
    const QRect area = WindowPlacement::workArea(screen);
    const QSize room = WindowPlacement::room(area, WindowPlacement::frameMargins(m_window, screen));
    // Its designed size where that fits; lower, and as much wider as the
    // scroll bar takes, where it does not.
    const int scrollBar = height > room.height() ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    // The bar's width is added so that the viewport still offers the view its full 480. With a
    // height of 560, room for 500 and a bar of 14, this is 494 × 560; the height is passed on in
    // full to WindowPlacement::fit.
    const QSize size(OnboardingView::viewWidth + scrollBar, height);
    m_view->setFixedHeight(height);
    m_window->setFixedSize(size);
    WindowPlacement::fit(m_window, screen, size, size, true);
}

// The callbacks hold the permission by reference, and the destructor may still call stop, so the
// permission must outlive the controller.
OnboardingWindowController::OnboardingWindowController(ScreenRecordingPermission& permission, QObject* parent)
    : OnboardingWindowController(
          permission, PermissionCopy::screenRecording(), [&permission] { permission.startMonitoring(); },
          [&permission] { permission.stopMonitoring(); }, {}, parent) {}

OnboardingWindowController::OnboardingWindowController(AccessibilityPermission& permission,
                                                       std::function<void()> onGranted, QObject* parent)
    : OnboardingWindowController(
          permission, PermissionCopy::accessibility(), [&permission] { permission.startMonitoring(); },
          [&permission] { permission.stopMonitoring(); }, std::move(onGranted), parent) {}

// Deleting the window does not reach OnboardingWindow::closeEvent, so polling that is still
// running is stopped here and closed is not emitted.
OnboardingWindowController::~OnboardingWindowController() {
    if (m_monitoring && m_stop)
        m_stop();
    delete m_window;
}

bool OnboardingWindowController::isOpen() const {
    return m_window && m_window->isVisible();
}

void OnboardingWindowController::showWindow() {
    // Each showing re-reads the permission; the model adds no second timer.
    m_monitoring = true;
    // Start comes before measuring and showing: it refreshes the permission, so the height is
    // taken for the current set of buttons and the window does not open in an outdated state.
    if (m_start)
        m_start();
    // A window already on screen stays where the user put it and is just brought forward.
    if (!m_window->isVisible())
        fitTo(ScreenGeometry::pointerScreen());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingWindowController::close() {
    if (m_window)
        m_window->close();
}

// The flag lets stop run once per period of monitoring, even if another close event follows.
// Polling has ended by the time listeners receive closed.
void OnboardingWindowController::windowWillClose() {
    if (m_monitoring) {
        m_monitoring = false;
        if (m_stop)
            m_stop();
    }
    emit closed();
}
