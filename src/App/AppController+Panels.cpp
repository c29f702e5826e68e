// Confirmations, floating thumbnails, pinned images and the history window:
// their part of the application controller. Until those windows exist,
// confirmations only go to the log and pins, thumbnails and the history
// window do nothing.
#include "App/AppController.h"

#include "App/AppLog.h"
#include "Workflow/ActionExecutor.h"

void AppController::createPanels() {}

void AppController::wirePanels() {
    WorkflowServices services = m_executor->services();
    QPointer<AppController> self(this);
    services.confirm = [self](const QString& message) {
        if (self)
            self->postConfirmation(message);
    };
    m_executor->setServices(std::move(services));
}

void AppController::startPanels() {
    // pin and showThumbnail stay empty until their windows exist.
}

void AppController::postConfirmation(const QString& title, const std::optional<QString>& detail) {
    qCInfo(lcApp, "%s%s%s", qUtf8Printable(title), detail ? " — " : "", detail ? qUtf8Printable(*detail) : "");
    emit confirmationPosted(title, detail);
}

void AppController::pin(const CapturedImage&, const std::optional<QUuid>&) {}

void AppController::showHistoryWindow() {}
