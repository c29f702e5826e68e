#pragma once

#include <QObject>

#include <memory>

// Watches the user's presses anywhere on the desktop, whichever application
// has the focus; nothing is taken away from that application.
class InputMonitor : public QObject {
    Q_OBJECT
public:
    enum class Press { leftButton, rightButton, otherButton, escapeKey, otherKey };

    using QObject::QObject;

    // Starts watching; false when presses cannot be watched here.
    virtual bool start() = 0;
    virtual void stop() = 0;

    // The backend for this session; null where none fits.
    static std::unique_ptr<InputMonitor> createDefault();

signals:
    // `inOwnWindow`: a button pressed over one of this application's windows;
    // always false for keys.
    void pressed(InputMonitor::Press press, bool inOwnWindow);
};
