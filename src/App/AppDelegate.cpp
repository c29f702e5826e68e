#include "App/AppDelegate.h"

#include "App/AppLog.h"
#include "App/PermissionModel.h"
#include "App/QuitSignals.h"
#include "App/SingleInstance.h"
#include "App/StartupTrace.h"
#include "Settings/SettingsStore.h"
#include "Support/WindowActivation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

AppDelegate::AppDelegate() : AppDelegate(AppController::Environment{}) {}

AppDelegate::AppDelegate(AppController::Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {}

AppDelegate::~AppDelegate() = default;

std::optional<int> AppDelegate::applicationWillFinishLaunching(const QString& runtimeFolder) {
    m_instance = std::make_unique<SingleInstance>(runtimeFolder);
    if (!m_instance->claim()) {
        // Another launch runs: it opens a window instead of us.
        if (m_instance->sendReopen()) {
            qCInfo(lcApp, "Corvilant is already running; asked it to reopen");
            return 0;
        }
        qCWarning(lcApp, "Corvilant is already running but did not answer");
        return 1;
    }
    m_instance->listen();
    connect(m_instance.get(), &SingleInstance::reopenRequested, this, [this] {
        // A hidden application comes back as it was; nothing else opens.
        if (!WindowActivation::unhideApplication())
            applicationShouldHandleReopen(hasVisibleWindows());
    });
    m_signals = std::make_unique<QuitSignals>();
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
    QTimer::singleShot(0, this, &AppDelegate::applicationDidFinishLaunching);
    return std::nullopt;
}

void AppDelegate::applicationDidFinishLaunching() {
    if (m_controller || m_terminated)
        return;
    StartupTrace::mark("event loop");
    QElapsedTimer timer;
    timer.start();
    m_controller = std::make_unique<AppController>(std::move(m_environment));
    m_controller->start();
    qCInfo(lcApp, "Started in %lld ms", qint64(timer.elapsed()));
    // Once the tray icon is on screen: the selector's windows, so the first
    // hotkey opens it as quickly as later ones. Before that they would only
    // compete with the tray for the display server.
    // "Ready" once that is done: nothing of ours is on screen any more.
    // CORVILANT_NO_PREWARM=1 leaves it out, to measure what it costs.
    if (qEnvironmentVariableIntValue("CORVILANT_NO_PREWARM") == 1) {
        StartupTrace::mark("ready");
        qCInfo(lcApp, "Ready");
        return;
    }
    QPointer<AppController> controller = m_controller.get();
    connect(&m_controller->capture().selector(), &AreaSelectorController::prewarmed, this,
            [] {
                StartupTrace::mark("selector pre-warmed");
                qCInfo(lcApp, "Ready");
            },
            Qt::SingleShotConnection);
    whenTrayIconShown(m_controller.get(), [controller] {
        StartupTrace::mark("tray icon shown");
        if (!controller)
            return;
        if (!controller->screenRecordingPermission().isGranted() || !controller->capture().prewarm())
            qCInfo(lcApp, "Ready");
    });
}

namespace {

// Runs `then` once, on the first paint of the tray icon's window.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* icon, std::function<void()> then) : QObject(icon), m_then(std::move(then)) {
        icon->installEventFilter(this);
    }
    void run() {
        if (auto then = std::exchange(m_then, nullptr))
            then();
        deleteLater();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, &FirstPaint::run);
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void AppDelegate::whenTrayIconShown(QObject* context, std::function<void()> then) {
    QPointer<QObject> guard = context;
    auto once = [guard, then = std::move(then)] {
        if (guard)
            then();
    };
    // Qt's own window for an icon docked by the X tray; a tray over D-Bus,
    // a hidden icon or no tray at all show nothing of ours to wait for.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys") && widget->isVisible()) {
            auto* watch = new FirstPaint(widget, once);
            // A tray that never docks it must not keep the rest waiting.
            QTimer::singleShot(trayIconWaitMs, watch, &FirstPaint::run);
            return;
        }
    }
    QTimer::singleShot(0, context, once);
}

void AppDelegate::applicationWillTerminate() {
    if (m_terminated)
        return;
    m_terminated = true;
    // A launch from now on waits for our lock instead of talking to us.
    if (m_instance)
        m_instance->close();
    if (m_controller)
        m_controller->prepareToQuit();
    qCInfo(lcApp, "Quit");
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!m_controller)
        return true;
    // Without a tray the app is reached as if its icon were hidden.
    if (m_controller->settings().settings().hideMenuBarIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        m_controller->perform(AppCommand::settings);
    else if (!hasVisibleWindows)
        m_controller->perform(AppCommand::showApp);
    return true;
}

bool AppDelegate::hasVisibleWindows() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // A minimised window is not in sight either.
        if (!widget->isVisible() || !widget->isWindow() || widget->isMinimized())
            continue;
        const Qt::WindowType type = widget->windowType();
        if ((type == Qt::Window || type == Qt::Dialog) && WindowActivation::isManagedWindow(widget))
            return true;
    }
    return false;
}
