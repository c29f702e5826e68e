/*
 * Caches the last reading of a permission and announces changes, whether refresh is called
 * directly or by the polling timer, which exists just while monitoring runs.
 */
#include "App/PermissionModel.h"

#include <QTimer>

PermissionModel::PermissionModel(bool initiallyGranted, QObject* parent)
    : QObject(parent), m_isGranted(initiallyGranted) {}

void PermissionModel::refresh() {
    const bool granted = readAccess();
    if (granted == m_isGranted)
        return;
    // Stored before the signal, so slots that call isGranted() see the new value.
    m_isGranted = granted;
    emit isGrantedChanged(granted);
}

void PermissionModel::startMonitoring() {
    refresh();
    if (m_timer)
        return;
    // Owned by the model: a firing after the model is gone cannot happen.
    m_timer = new QTimer(this);
    m_timer->setInterval(pollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &PermissionModel::refresh);
    m_timer->start();
}

void PermissionModel::stopMonitoring() {
    delete m_timer;
    m_timer = nullptr;
}
