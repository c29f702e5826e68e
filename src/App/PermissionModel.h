#pragma once

#include <QObject>

class QTimer;

// A permission the application needs, as last read, re-read on demand and
// polled once a second while its onboarding window is open. isGrantedChanged
// fires only when the value really changes.
class PermissionModel : public QObject {
    Q_OBJECT
public:
    bool isGranted() const { return m_isGranted; }
    // Asks for the permission and shows where to grant it.
    virtual void requestAccess() = 0;
    // Restarts the application so that a granted permission takes effect.
    virtual void relaunch() = 0;

    void refresh();
    // Refreshes at once, then every second; a second start adds no timer.
    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const { return m_timer != nullptr; }

    static constexpr int pollIntervalMs = 1000;

signals:
    void isGrantedChanged(bool isGranted);

protected:
    PermissionModel(bool initiallyGranted, QObject* parent);
    virtual bool readAccess() = 0;

private:
    bool m_isGranted;
    QTimer* m_timer = nullptr;
};
