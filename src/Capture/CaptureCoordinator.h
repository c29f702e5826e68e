#pragma once

#include "Capture/CaptureError.h"
#include "Capture/CaptureService.h"
#include "Capture/CapturedImage.h"
#include "Capture/ScrollStitcher.h"
#include "Capture/WindowList.h"
#include "Platform/WindowFocus.h"
#include "Selector/AreaSelectorController.h"
#include "Selector/SelectorOptions.h"
#include "Selector/SelectorResult.h"
#include "Workflow/WorkflowTrigger.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class ActionExecutor;
class CountdownHUD;
class HistoryStore;
class PermissionModel;
class ScrollCaptureController;
class SettingsStore;

// Runs every capture command: one at a time, through the capture service or
// the full-screen selector, then into the history and the post-capture
// workflow. Gives the keyboard back to the window that was active before the
// selector opened, unless the workflow opened the editor. Failures end in one
// "capture" log line and a beep. GUI thread only.
class CaptureCoordinator : public QObject {
    Q_OBJECT
public:
    // What the coordinator owns and asks of the desktop. Members left empty
    // get the real ones; tests hand in their own.
    struct Parts {
        std::unique_ptr<CaptureService> service;
        std::unique_ptr<AreaSelectorController> selector;
        std::unique_ptr<WindowFocus> focus;
        std::function<QList<WindowInfo>()> windowList;
        std::function<std::optional<WindowInfo>()> activeWindow;
        std::function<QPointF()> pointer;
        std::function<void()> beep;
        std::function<std::unique_ptr<ScrollCaptureController>(CaptureService&)> makeScrollCapture;
    };
    using AreaHandler = std::function<void(const CapturedImage& image, const QRectF& globalRect)>;

    // Loads the display list at once when the permission is already granted.
    CaptureCoordinator(PermissionModel& permission, SettingsStore& settings, ActionExecutor& executor,
                       HistoryStore& history, std::function<void()> onPermissionNeeded = {}, Parts parts = {},
                       QObject* parent = nullptr);
    ~CaptureCoordinator() override;

    void captureScreen();
    void captureArea();
    void repeatArea();
    void captureActiveWindow();
    void captureAnyWindow();
    void captureAreaDelayed();
    void captureScrolling(ScrollStitcher::Direction direction);
    // One area for text recognition: no history, no workflow, no last area.
    void selectAreaForRecognition(std::function<void(const CapturedImage&)> handler);

    // Makes the selector's windows and their backing stores now, so that the
    // first selection opens as quickly as later ones. False when it cannot
    // (busy, no snapshot); otherwise the selector reports prewarmed().
    bool prewarm();

    bool isBusy() const { return m_isBusy; }
    std::optional<quint32> returnFocus() const { return m_returnFocus; }
    CaptureService& service() { return *m_service; }
    AreaSelectorController& selector() { return *m_selector; }
    CountdownHUD& countdown() { return *m_countdown; }
    // Null until the first scrolling capture.
    ScrollCaptureController* scrollCapture() const { return m_scrollCapture.get(); }

    static constexpr int delaySeconds = 3;

signals:
    // A capture reached the history; the workflow has run.
    void delivered(const QUuid& historyID, WorkflowTrigger trigger);
    // Something the user must be told, shown as a confirmation.
    void notice(const QString& message, const std::optional<QString>& detail);

private:
    bool begin();
    void runSelector(SelectorOptions::Mode mode);
    void handle(std::optional<SelectorResult> result);
    void captureWindow(quint32 window, std::function<void()> done);
    void deliver(const CapturedImage& capture, WorkflowTrigger trigger);
    void fail(const char* operation, const QString& message);
    void activateReturnFocus();

    PermissionModel& m_permission;
    SettingsStore& m_settings;
    ActionExecutor& m_executor;
    HistoryStore& m_history;
    std::function<void()> m_onPermissionNeeded;
    std::unique_ptr<CaptureService> m_service;
    std::unique_ptr<AreaSelectorController> m_selector;
    std::unique_ptr<CountdownHUD> m_countdown;
    std::unique_ptr<WindowFocus> m_focus;
    Parts m_parts;
    bool m_isBusy = false;
    AreaHandler m_areaHandler;
    std::unique_ptr<ScrollCaptureController> m_scrollCapture;
    std::optional<quint32> m_returnFocus;
};
