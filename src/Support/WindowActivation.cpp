#include "Support/WindowActivation.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace WindowActivation {

namespace {

void activate(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

void bringToFront(QWidget* window) {
    if (!window)
        return;
    activate(window);
    QPointer<QWidget> held(window);
    QTimer::singleShot(retryMs, window, [held] {
        if (!held || !held->isVisible())
            return;
        if (QGuiApplication::applicationState() != Qt::ApplicationActive || !held->isActiveWindow())
            activate(held);
    });
}

} // namespace WindowActivation
