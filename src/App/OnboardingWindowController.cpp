#include "App/OnboardingWindowController.h"

#include "App/AccessibilityPermission.h"
#include "App/OnboardingView.h"
#include "App/ScreenRecordingPermission.h"

#include <QCloseEvent>
#include <QScreen>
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
    window->setWindowTitle(copy.title);
    window->setObjectName(QStringLiteral("onboardingWindow"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<OnboardingWindowController> self(this);
    m_view = new OnboardingView(permission, std::move(copy), [self] {
        if (!self)
            return;
        self->close();
        // Once only: a second press (or Return pressed again) runs nothing.
        std::function<void()> done = std::exchange(self->m_onDone, nullptr);
        if (done)
            done();
    });
    layout->addWidget(m_view);
    window->setFixedSize(OnboardingView::viewWidth, m_view->fittingHeight());
    if (QScreen* screen = window->screen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

OnboardingWindowController::OnboardingWindowController(ScreenRecordingPermission& permission, QObject* parent)
    : OnboardingWindowController(
          permission, PermissionCopy::screenRecording(), [&permission] { permission.startMonitoring(); },
          [&permission] { permission.stopMonitoring(); }, {}, parent) {}

OnboardingWindowController::OnboardingWindowController(AccessibilityPermission& permission,
                                                       std::function<void()> onGranted, QObject* parent)
    : OnboardingWindowController(
          permission, PermissionCopy::accessibility(), [&permission] { permission.startMonitoring(); },
          [&permission] { permission.stopMonitoring(); }, std::move(onGranted), parent) {}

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
    if (m_start)
        m_start();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OnboardingWindowController::close() {
    if (m_window)
        m_window->close();
}

void OnboardingWindowController::windowWillClose() {
    if (m_monitoring) {
        m_monitoring = false;
        if (m_stop)
            m_stop();
    }
    emit closed();
}
