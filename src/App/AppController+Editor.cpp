// The editor window's part of the application controller. Until the editor
// window exists these hooks do nothing: no capture opens an editor, and
// there is never a current entry.
#include "App/AppController.h"

#include "App/MainMenu.h"
#include "Workflow/ActionExecutor.h"

void AppController::createEditor() {}

void AppController::wireEditor() {
    // The workflow's openEditor stays empty until the editor window exists:
    // the executor then skips nothing, but the closure does nothing.
}

void AppController::startEditor() {}

void AppController::openInEditor(const CapturedImage&, const std::optional<QUuid>&, std::vector<Annotation>,
                                 std::optional<QRectF>) {}

bool AppController::bringEditorToFront() {
    return false;
}

std::optional<QUuid> AppController::editorCurrentEntry() const {
    return std::nullopt;
}

std::optional<QUuid> AppController::editorLastHistoryID() const {
    return std::nullopt;
}

void AppController::reportEditorDocument() {}

void AppController::setEditorAlwaysOnTop(bool) {}
