// The editor window's part of the application controller.
#include "App/AppController.h"

#include "App/MainMenu.h"
#include "App/StartupTrace.h"
#include "Editor/CanvasView.h"
#include "Editor/EditorState.h"
#include "Editor/EditorWindowController.h"
#include "History/HistoryStore.h"
#include "OCR/RecognitionService.h"
#include "Workflow/ActionExecutor.h"

#include <QAction>
#include <QMenuBar>
#include <QTimer>
#include <QTextEdit>
#include <QUndoStack>

// Has to run before the other methods here, which use m_editorWindow without a check.
void AppController::createEditor() {
    m_editorWindow = std::make_unique<EditorWindowController>(*m_settings, *m_saveService);
}

// Connects the editor with the workflow executor, recognition and history, which must all exist by
// now. The callbacks hold the controller weakly, so a call that comes after its end does nothing.
void AppController::wireEditor() {
    QPointer<AppController> self(this);
    // A copy of the executor's services: one is replaced and the whole set handed back, which
    // keeps the others as they were.
    WorkflowServices services = m_executor->services();
    services.openEditor = [self](const CapturedImage& capture, const std::optional<QUuid>& historyID) {
        if (self)
            self->openInEditor(capture, historyID, {}, std::nullopt);
    };
    m_executor->setServices(std::move(services));

    EditorWindowController* editor = m_editorWindow.get();
    // Plain pointers: the controller keeps ownership of both objects.
    editor->executor = m_executor.get();
    editor->recognition = m_recognition.get();
    // Edits are filed under the id the editor passes, not under whichever entry is current when
    // the call arrives.
    editor->onDocumentChange = [self](const QUuid& id, const std::vector<Annotation>& annotations,
                                      const std::optional<QRectF>& cropRect) {
        if (self)
            self->m_history->updateAnnotations(annotations, cropRect, id);
    };
    editor->onConfirm = [self](const QString& title, const std::optional<QString>& detail) {
        if (self)
            self->postConfirmation(title, detail);
    };
    // The entry the editor shows was deleted: the delete wins, the editor lets
    // go of the document. Later, never inside the call that removed it (a
    // workflow of the editor itself may be running).
    connect(m_history.get(), &HistoryStore::entryRemoved, this,
            [self](const QUuid& id, const std::optional<QUuid>& neighbor) {
                // Deleting an entry other than the one in the editor needs no action here.
                if (!self || !self->m_editorWindow->hasDocument() || self->m_editorWindow->historyID() != id)
                    return;
                // The ids are captured by value, since the signal's references may be gone when
                // the timer fires. The state may have changed by then too, so letEditorGo() checks
                // it again.
                QTimer::singleShot(0, self.data(), [self, id, neighbor] {
                    if (self)
                        self->letEditorGo(id, neighbor);
                });
            });
}

// Replaces a deleted entry's document with its neighbour, or closes the window. It does nothing if
// the editor has meanwhile been emptied, hidden or given another entry, or if the id is in the
// history again.
void AppController::letEditorGo(const QUuid& id, const std::optional<QUuid>& neighbor) {
    EditorWindowController* editor = m_editorWindow.get();
    // A window closed meanwhile (a workflow's closeEditor) has let go already.
    if (!editor->hasDocument() || !editor->window()->isVisible() || editor->historyID() != id ||
        m_history->entry(id))
        return;
    // The neighbouring entry in its place, without taking the user away from
    // the window where the delete happened.
    if (const std::optional<HistoryEntry> next = neighbor ? m_history->entry(*neighbor) : std::nullopt) {
        // A neighbour whose image can't be loaded is left in the history, with no beep and no
        // removal as in openEntry(); the window closes instead.
        HistoryStore::ImageLoad load = m_history->loadImage(next->id);
        if (load.image) {
            editor->open(CapturedImage{std::move(*load.image), next->scale}, next->id, next->annotations,
                         next->cropRect, false);
            emit entryOpened(next->id);
            return;
        }
    }
    // Reached without a neighbour, with one that has itself been deleted, or with one that failed
    // to load.
    editor->window()->close();
}

// The second half of the wiring, after wireEditor(): the callbacks that open other windows, and
// the menu.
void AppController::startEditor() {
    QPointer<AppController> self(this);
    EditorWindowController* editor = m_editorWindow.get();
    editor->onPin = [self](const CapturedImage& image, const std::optional<QUuid>& historyID) {
        if (self)
            self->pin(image, historyID);
    };
    editor->onShowHistory = [self] {
        if (self)
            self->showHistoryWindow();
    };
    // Filling the menu bar costs more than the whole tray icon: it waits for
    // the next turn of the event loop, after the icon's request has gone out.
    QTimer::singleShot(0, this, &AppController::installEditorMenu);
}

// Meant to run once: a second call would connect every action again, and one click on Save would
// save twice.
void AppController::installEditorMenu() {
    EditorWindowController* editor = m_editorWindow.get();
    // The main menu lives in the editor window's own menu bar.
    EditorWindow* window = editor->window();
    m_mainMenu->populate(window->menuBar());
    m_mainMenu->addAppWideShortcuts(window);
    // The editor is the receiver, so these connections end with it.
    const auto command = [this, editor](QAction* action, void (EditorWindowController::*run)()) {
        connect(action, &QAction::triggered, editor, run);
    };
    command(m_mainMenu->save, &EditorWindowController::save);
    command(m_mainMenu->saveAs, &EditorWindowController::saveAs);
    command(m_mainMenu->pin, &EditorWindowController::pinImage);
    command(m_mainMenu->undo, &EditorWindowController::undo);
    command(m_mainMenu->redo, &EditorWindowController::redo);
    command(m_mainMenu->copy, &EditorWindowController::copy);
    command(m_mainMenu->paste, &EditorWindowController::paste);
    command(m_mainMenu->insertImage, &EditorWindowController::insertImage);
    command(m_mainMenu->recognizeText, &EditorWindowController::recognizeText);
    command(m_mainMenu->recognizeTextInArea, &EditorWindowController::recognizeTextInArea);
    command(m_mainMenu->zoomIn, &EditorWindowController::zoomIn);
    command(m_mainMenu->zoomOut, &EditorWindowController::zoomOut);
    command(m_mainMenu->zoomToFit, &EditorWindowController::zoomToFit);
    command(m_mainMenu->actualSize, &EditorWindowController::zoomToActualSize);
    connect(m_mainMenu->close, &QAction::triggered, window, &QWidget::close);
    // Cut and Select All only mean something inside a text being typed; the
    // text answers their keys itself, the menu items reach it here.
    connect(m_mainMenu->cut, &QAction::triggered, editor, [editor] {
        // Canvas and text editor are looked up at each click, because they come and go with the
        // document and the typing. Without them the item does nothing.
        if (CanvasView* canvas = editor->canvas(); canvas && canvas->textEditor())
            canvas->textEditor()->cut();
    });
    connect(m_mainMenu->selectAll, &QAction::triggered, editor, [editor] {
        if (CanvasView* canvas = editor->canvas(); canvas && canvas->textEditor())
            canvas->textEditor()->selectAll();
    });
    connect(editor, &EditorWindowController::documentReplaced, this, &AppController::refreshEditorMenu);
    // The menu is filled a turn of the event loop after startEditor(), so a document opened before
    // the connect above has sent its signal unheard. This call catches up with it.
    refreshEditorMenu();
    StartupTrace::mark("editor menu bar");
}

// Brings the menu in line with the current document. Undo and redo depend on the stack rather than
// on the document alone, so they are set apart from the rest.
void AppController::refreshEditorMenu() {
    EditorWindowController* editor = m_editorWindow.get();
    const bool open = editor->hasDocument();
    for (QAction* action :
         {m_mainMenu->save, m_mainMenu->saveAs, m_mainMenu->pin, m_mainMenu->close, m_mainMenu->cut,
          m_mainMenu->copy, m_mainMenu->paste, m_mainMenu->selectAll, m_mainMenu->insertImage,
          m_mainMenu->recognizeText, m_mainMenu->recognizeTextInArea, m_mainMenu->zoomIn, m_mainMenu->zoomOut,
          m_mainMenu->zoomToFit, m_mainMenu->actualSize})
        action->setEnabled(open);
    // The watch on the former stack has to go first; otherwise that stack would go on switching
    // undo and redo for a document no longer shown. On the first call there is nothing to
    // disconnect, which is harmless.
    disconnect(m_editorUndoWatch);
    QUndoStack* stack = editor->undoStack();
    // No stack means both are off.
    m_mainMenu->undo->setEnabled(stack && stack->canUndo());
    m_mainMenu->redo->setEnabled(stack && stack->canRedo());
    if (stack) {
        QPointer<AppController> self(this);
        // The index moves with each new command, undo and redo, so the two actions follow every
        // step. The connection ends with the stack, which is why the plain pointer can be
        // captured.
        m_editorUndoWatch = connect(stack, &QUndoStack::indexChanged, this, [self, stack] {
            if (!self)
                return;
            self->m_mainMenu->undo->setEnabled(stack->canUndo());
            self->m_mainMenu->redo->setEnabled(stack->canRedo());
        });
    }
}

// The common last step for history entries, imports and workflows. The image's entry, if it has
// one, must be in the history already, as nothing is added here.
void AppController::openInEditor(const CapturedImage& image, const std::optional<QUuid>& historyID,
                                 std::vector<Annotation> annotations, std::optional<QRectF> cropRect) {
    m_editorWindow->open(image, historyID, std::move(annotations), cropRect);
}

// False tells showApp() to go on and look for an entry to open.
bool AppController::bringEditorToFront() {
    return m_editorWindow->bringToFront();
}

// The entry the user can see: a hidden window counts as none, even if it still has a document.
// Moving through the history starts from here.
std::optional<QUuid> AppController::editorCurrentEntry() const {
    if (!m_editorWindow->hasDocument() || !m_editorWindow->window()->isVisible())
        return std::nullopt;
    return m_editorWindow->historyID();
}

// In contrast to editorCurrentEntry(), this ignores whether the window is visible, which lets
// showApp() return to the entry of an editor that was closed.
std::optional<QUuid> AppController::editorLastHistoryID() const {
    return m_editorWindow->historyID();
}

// Call this before reading an entry that may be open in the editor, or its latest edits are
// missing from what is read.
void AppController::reportEditorDocument() {
    m_editorWindow->flushDocument();
}

void AppController::setEditorAlwaysOnTop(bool onTop) {
    m_editorWindow->setAlwaysOnTop(onTop);
}
