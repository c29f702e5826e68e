// Confirmations, floating thumbnails, pinned images and the history window:
// their part of the application controller.
#include "App/AppController.h"

#include "App/AppLog.h"
#include "App/MainMenu.h"
#include "Editor/Model/Renderer.h"
#include "History/HistoryStore.h"
#include "History/HistoryWindowController.h"
#include "Output/ClipboardService.h"
#include "Output/SaveService.h"
#include "Pin/PinWindowController.h"
#include "Platform/Notifications.h"
#include "Settings/SettingsStore.h"
#include "Support/WindowActivation.h"
#include "Thumbnail/ThumbnailController.h"
#include "Workflow/ActionExecutor.h"
#include "Workflow/ConfirmationHUD.h"
#include "Workflow/Notifier.h"

#include <QCursor>
#include <QFileInfo>
#include <QUrl>

// Builds and wires the confirmations, floating thumbnails, pins and history window in three steps
// that must keep their order. createPanels runs early in the constructor, wirePanels once the
// history and executor exist, and startPanels from start(), after the main menu is made. User
// actions arrive as callbacks, mostly guarded by a QPointer to the controller so that a late call
// does nothing, and they end in the clipboard, the save service, the editor or a new pin. Outcomes
// are told through postConfirmation or a beep.
void AppController::createPanels() {
    m_thumbnails = std::make_unique<ThumbnailController>();
    m_hud = std::make_unique<ConfirmationHUD>();
    m_notifications = Notifications::createDefault();
    SettingsStore* settings = m_settings.get();
    // The style is handed over as a function, not a value, so a changed setting can be picked up
    // without a new notifier. The HUD and the notifications are only borrowed; they are declared
    // before m_notifier and so outlive it.
    m_notifier = std::make_unique<Notifier>(
        *m_hud, [settings] { return settings->settings().confirmationStyle; }, m_notifications.get());
}

void AppController::wirePanels() {
    // Take the current set, change one member, put it back: a fresh WorkflowServices here would
    // drop the copy, save, reveal and removeFromHistory functions the constructor filled in.
    WorkflowServices services = m_executor->services();
    QPointer<AppController> self(this);
    services.confirm = [self](const QString& message) {
        if (self)
            self->postConfirmation(message);
    };
    m_executor->setServices(std::move(services));
    // A capture the history could not keep (a full disk) would otherwise be
    // gone at the next start without a word.
    connect(m_history.get(), &HistoryStore::entryNotSaved, this, [self](const QUuid&, const QString& error) {
        // An empty error text becomes no detail at all, so the message stands alone instead of
        // carrying a blank detail.
        if (self)
            self->postConfirmation(historyNotSavedMessage,
                                   error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    });
}

void AppController::startPanels() {
    QPointer<AppController> self(this);
    // The same read, change and write back as in wirePanels, which keeps the confirm function set
    // there.
    WorkflowServices services = m_executor->services();
    services.pin = [self](const CapturedImage& image, const std::optional<QUuid>& historyID) {
        if (self)
            self->pin(image, historyID);
    };
    ThumbnailController* thumbnails = m_thumbnails.get();
    services.showThumbnail = [thumbnails](const CapturedImage& capture, const std::optional<QUuid>& historyID) {
        thumbnails->show(capture, historyID);
    };
    m_executor->setServices(std::move(services));

    ThumbnailController::Actions actions;
    actions.edit = [self](const CapturedImage& image, const std::optional<QUuid>& historyID) {
        if (self)
            self->editOwnImage(image, historyID);
    };
    actions.copy = [self](const CapturedImage& image) {
        if (!self)
            return;
        const CapturedImage rendered = self->renderedCopy(image);
        // Only a copy that reached the clipboard is confirmed.
        if (self->m_clipboard->copy(rendered))
            self->postConfirmation(ActionExecutor::copiedMessage, std::nullopt, rendered.image);
        else
            self->beep();
    };
    actions.save = [self](const CapturedImage& image) {
        if (!self)
            return;
        const CapturedImage rendered = self->renderedCopy(image);
        // The confirmation names only the file: a path ending in "Pictures/shot.png" is shown as
        // "shot.png".
        const SaveResult saved = self->m_saveService->saveToDefaultFolder(rendered);
        if (saved)
            self->postConfirmation(ActionExecutor::savedMessage, QFileInfo(saved.path()).fileName(), rendered.image);
        else
            self->postConfirmation(ActionExecutor::saveFailedMessage);
    };
    actions.pin = [self](const CapturedImage& image, const std::optional<QUuid>& historyID) {
        if (self)
            self->pin(image, historyID);
    };
    // No URL means no file could be written. The file is left in place after use;
    // SaveService::cleanTemporaryFiles clears it at a later start.
    actions.makeFile = [self](const CapturedImage& image) -> std::optional<QUrl> {
        if (!self)
            return std::nullopt;
        const SaveResult file = self->m_saveService->writeTemporaryFile(self->renderedCopy(image));
        if (!file)
            return std::nullopt;
        return QUrl::fromLocalFile(file.path());
    };
    m_thumbnails->setActions(std::move(actions));
}

// Falls back to the capture as it came when rendering gives nothing, so callers need no failure
// path of their own. The downscale setting is read on each call.
CapturedImage AppController::renderedCopy(const CapturedImage& image) const {
    const Document document = Document::fromCaptured(image);
    if (auto rendered = Renderer::render(document, m_settings->settings().downscaleToStandardResolution))
        return *rendered;
    return image;
}

// Opens the history entry only after a trial load succeeds, because openEntry answers a missing
// image by removing the entry with a beep. With no id, an unknown id or a failed load, the image
// goes to openImported. Only the status "gone" removes the old entry; after any other failure it
// stays beside the new one.
void AppController::editOwnImage(const CapturedImage& image, const std::optional<QUuid>& historyID) {
    if (historyID && m_history->entry(*historyID)) {
        const HistoryStore::ImageLoad load = m_history->loadImage(*historyID);
        if (load.status == HistoryStore::ImageStatus::available) {
            openEntry(*historyID);
            return;
        }
        // The entry's own files failed, but the image in hand is whole: it
        // opens as a new document rather than being lost.
        if (load.status == HistoryStore::ImageStatus::gone)
            m_history->remove(*historyID);
    }
    // Its entry is gone (pruned or deleted): the edits need an entry of
    // their own, made as for a new capture, or they are lost on close.
    openImported(image);
}

// The one route for confirmations: log, notifier, then the signal, so listeners run after the
// notifier has been given the message.
void AppController::postConfirmation(const QString& title, const std::optional<QString>& detail,
                                     const QImage& image) {
    qCInfo(lcApp, "%s%s%s", qUtf8Printable(title), detail ? " — " : "", detail ? qUtf8Printable(*detail) : "");
    m_notifier->post(title, detail, image);
    emit confirmationPosted(title, detail);
}

void AppController::pin(const CapturedImage& image, const std::optional<QUuid>& historyID) {
    // The count is taken before this pin is appended: the first pin passes 0, the second 1. If one
    // of three is closed, the next passes 2 again.
    const QPoint near = PinWindowController::cascadePoint(QCursor::pos(), int(m_pins.size()));
    // Owned by the controller as its QObject parent; m_pins holds plain pointers and deletes
    // nothing.
    auto* pin = new PinWindowController(image, historyID, near, this);
    QPointer<AppController> self(this);
    pin->onClose = [self](PinWindowController* closing) {
        if (!self)
            return;
        // Out of the list before the deletion is scheduled, so m_pins never keeps a pointer to a
        // deleted pin.
        self->m_pins.removeAll(closing);
        // Its window is closing right now: the pin and its bitmap go after.
        closing->deleteLater();
    };
    ClipboardService* clipboard = m_clipboard.get();
    // The pinned image is copied as it is, without passing through renderedCopy.
    pin->onCopy = [clipboard](const CapturedImage& pinned) { clipboard->copy(pinned); };
    pin->onEdit = [self](PinWindowController* edited) {
        if (!self)
            return;
        // A copy of the image first: closing releases the pin's own.
        const CapturedImage image = edited->image();
        // Also taken before the pin closes, as the entry to reopen is found by this id.
        const std::optional<QUuid> historyID = edited->historyID();
        self->editOwnImage(image, historyID);
        edited->closePin();
    };
    if (m_mainMenu)
        m_mainMenu->addAppWideShortcuts(pin->window());
    // Listed before it is shown, so onClose finds it however soon the window closes.
    m_pins.append(pin);
    pin->show();
}

void AppController::restoreMinimisedPins() {
    for (PinWindowController* pin : m_pins) {
        if (QWidget* window = pin->window(); window && window->isMinimized())
            WindowActivation::restore(window);
    }
}

// The window is made on the first call and kept; later calls only bring it forward, so its actions
// and shortcuts are installed once.
void AppController::showHistoryWindow() {
    if (!m_historyWindow) {
        QPointer<AppController> self(this);
        HistoryWindowController::Actions actions;
        actions.open = [self](const QUuid& id) {
            if (self)
                self->openHistoryEntry(id);
        };
        actions.copy = [self](const QUuid& id) {
            if (!self)
                return;
            // The flattened entry, with annotations and crop. When there is none, nothing is
            // copied and no confirmation appears.
            const std::optional<CapturedImage> image = self->finishedImage(id);
            if (!image)
                return;
            if (self->m_clipboard->copy(*image))
                self->postConfirmation(ActionExecutor::copiedMessage, std::nullopt, image->image);
            else
                self->beep();
        };
        actions.pin = [self](const QUuid& id) {
            if (!self)
                return;
            // The id goes along with the flattened image, so Edit on the pin can return to the
            // entry and its separate annotations.
            if (const std::optional<CapturedImage> image = self->finishedImage(id))
                self->pin(*image, id);
        };
        SettingsStore* settings = m_settings.get();
        m_historyWindow = std::make_unique<HistoryWindowController>(
            *m_history, std::move(actions), m_defaults, m_fileManager,
            [settings] { return settings->settings().historyLimit; });
        if (m_mainMenu) {
            m_mainMenu->addAppWideShortcuts(m_historyWindow->window());
            m_mainMenu->addCloseShortcut(m_historyWindow->window());
        }
    }
    present(m_historyWindow->window());
}
