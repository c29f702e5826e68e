#pragma once

#include "App/AppController.h"

#include <QObject>

#include <functional>

#include <memory>
#include <optional>

class QuitSignals;
class SingleInstance;

// The process around the controller: decides whether this launch runs or
// hands over to the one already running, creates the one AppController once
// the event loop runs, answers other launches as the reopen event, and on
// quitting (menu, signal, logout) makes sure nothing pending is lost.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    explicit AppDelegate(AppController::Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Before the event loop: an exit status when this launch must not run (it
    // has asked the running one to reopen), otherwise nothing, and the
    // controller is made once the loop has started. `runtimeFolder` empty:
    // $XDG_RUNTIME_DIR.
    std::optional<int> applicationWillFinishLaunching(const QString& runtimeFolder = {});
    // Creates and starts the controller; later calls do nothing.
    void applicationDidFinishLaunching();
    // Stops answering other launches, releases the hotkeys, lets the editor
    // report its document and waits for the history's disk work.
    void applicationWillTerminate();
    // Always false: closing the last window never quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // The reopen event; always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Any of our ordinary windows on screen (not menus, the tray icon or overlays).
    static bool hasVisibleWindows();

    AppController* controller() const { return m_controller.get(); }
    SingleInstance* singleInstance() const { return m_instance.get(); }

    // The longest the selector's pre-warm waits for the tray icon.
    static constexpr int trayIconWaitMs = 1000;

private:
    // `then` on the first paint of the tray icon, or on the next turn of the
    // event loop when no icon of ours will be painted; never once `context`
    // is gone.
    static void whenTrayIconShown(QObject* context, std::function<void()> then);

    AppController::Environment m_environment;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<QuitSignals> m_signals;
    std::unique_ptr<AppController> m_controller;
    bool m_terminated = false;
};
