/*
 * Keeps one window for its whole life and swaps the view of the open document inside it. open()
 * flushes the old document before installing the new one, and closing flushes first and drops the
 * view on a later turn of the event loop. Edits restart a timer that reports the document under
 * its history id, while a flush reports at once. Shortcuts, toolbar callbacks and canvas keys meet
 * in run(), which gives the executor a context that renders the image on request. Imports check
 * that their target document is still the open one before they insert anything.
 */
#include "Editor/EditorWindowController.h"

#include "Capture/ImageImport.h"
#include "Editor/EditorScrollView.h"
#include "Editor/EditorState.h"
#include "Editor/EditorViewController.h"
#include "Editor/Model/Renderer.h"
#include "OCR/RecognitionService.h"
#include "Output/SaveService.h"
#include "Platform/ScreenGeometry.h"
#include "Platform/WindowLevel.h"
#include "Settings/SettingsStore.h"
#include "Support/FileDialogs.h"
#include "Support/FutureContinuation.h"
#include "Support/WindowActivation.h"
#include "Support/WindowPlacement.h"
#include "Workflow/ActionExecutor.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QScreen>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

EditorWindow::EditorWindow(QWidget* parent) : QMainWindow(parent) {}

void EditorWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // Runs only for an accepted close, after the base class has handled the event.
    if (event->isAccepted() && onClose)
        onClose();
}

EditorWindowController::EditorWindowController(SettingsStore& settings, const SaveService& saveService,
                                               QObject* parent)
    : QObject(parent), m_settings(settings), m_saveService(saveService),
      m_window(std::make_unique<EditorWindow>()) {
    m_window->setWindowTitle(QStringLiteral("Corvilant"));
    // The unique_ptr owns the window, so Qt must not delete it on close; a closed window is only
    // hidden and serves the next open().
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->setMinimumSize(minimumSize);
    m_window->resize(contentSize);
    m_alwaysOnTop = settings.settings().editorAlwaysOnTop;
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, m_alwaysOnTop);
    QPointer<EditorWindowController> self(this);
    m_window->onClose = [self] {
        if (self)
            self->windowWillClose();
    };

    // Starting a running single-shot timer restarts it, so a series of quick edits leads to one
    // report after the last of them.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &EditorWindowController::reportDocument);
}

EditorWindowController::~EditorWindowController() {
    m_debounce.stop();
    // The view reads the model it owns; both go with the window.
    m_window.reset();
}

EditorState* EditorWindowController::state() const {
    return m_editor ? &m_editor->state() : nullptr;
}

CanvasView* EditorWindowController::canvas() const {
    return m_editor ? m_editor->canvas() : nullptr;
}

QUndoStack* EditorWindowController::undoStack() const {
    return m_editor ? &m_editor->state().undoStack() : nullptr;
}

// ---- Opening ----

void EditorWindowController::open(const CapturedImage& captured, std::optional<QUuid> historyID,
                                  std::vector<Annotation> annotations, std::optional<QRectF> cropRect,
                                  bool toFront) {
    if (!m_window)
        return;
    // The document being replaced, with the text being typed into it. Its
    // toolbar's menus and popovers close before the toolbar goes.
    flushDocument();
    if (m_editor)
        m_editor->closePopups();

    auto state = std::make_unique<EditorState>(captured, std::move(annotations), cropRect, m_settings);
    const bool prefersActualSize = m_settings.settings().editorZoom == AppSettings::EditorZoom::actualSize;
    auto* editor = new EditorViewController(std::move(state), prefersActualSize, makeActions());
    editor->canvas()->setDelegate(this);

    QWidget* previous = m_window->takeCentralWidget();
    m_editor = editor;
    // Replaced only after the flush above, which needed the old id to report the old document.
    m_historyID = historyID;

    // Later changes are reported 500 ms after the last one.
    disconnect(m_documentObserver);
    m_debounce.stop();
    m_documentObserver =
        connect(&editor->state(), &EditorState::documentChanged, &m_debounce, qOverload<>(&QTimer::start));

    const bool wasVisible = m_window->isVisible();
    // Taken before the new content goes in, so that replacing the document in a visible window
    // leaves its place and size as the user had them.
    const QRect frame = m_window->geometry();
    m_window->setCentralWidget(editor);
    if (previous) {
        previous->hide();
        // Deletion waits for the event loop, so a call that began in the old view, such as a
        // toolbar callback, can still return through it.
        previous->deleteLater();
    }
    if (wasVisible) {
        m_window->setGeometry(frame);
    } else {
        // On the screen of the pointer, frame and minimum inside its work
        // area; where the toolbar's designed layouts do not fit, it goes compact.
        QScreen* screen = ScreenGeometry::pointerScreen();
        WindowPlacement::fit(m_window.get(), screen, minimumSize, initialFrame(captured.image, screen).size(),
                             true);
    }
    // A hidden window is shown even when toFront is false; the flag matters only for a window
    // already visible.
    if (toFront || !wasVisible)
        bringToFront();
    editor->canvas()->setFocus(Qt::OtherFocusReason);
    // Emitted last, so listeners that call state(), canvas() or undoStack() get those of the new
    // document.
    emit documentReplaced();
}

// Sizes the window to the image in points and centres it in the visible area. The cap by the
// visible area is applied last and so wins over the minimum. For 2880 x 1800 pixels at scale 2 on
// a 1440 x 900 area, the width is min(1520, 1324.8) and the height min(1032, 810), which gives a
// frame of 1325 x 810 at (58, 45).
QRect EditorWindowController::frameFor(QSize imagePixels, const QRect& visible, double screenScale) {
    const double scale = screenScale > 0 ? screenScale : 2;
    const double imageWidth = imagePixels.width() / scale, imageHeight = imagePixels.height() / scale;
    const double width = std::min(std::max(double(minimumSize.width()), imageWidth + 80), 0.92 * visible.width());
    const double height = std::min(std::max(480.0, imageHeight + 132), 0.90 * visible.height());
    const QPointF mid = QRectF(visible).center();
    return QRect(int(std::lround(mid.x() - width / 2)), int(std::lround(mid.y() - height / 2)),
                 int(std::lround(width)), int(std::lround(height)));
}

QRect EditorWindowController::initialFrame(const QImage& image, const QScreen* screen) const {
    // With no screen to ask, a 1440 x 900 area at scale 2 stands in.
    if (!screen)
        return frameFor(image.size(), QRect(0, 0, 1440, 900), 2);
    return frameFor(image.size(), screen->availableGeometry(), screen->devicePixelRatio());
}

bool EditorWindowController::bringToFront() {
    if (!m_window || !m_editor)
        return false;
    WindowActivation::bringToFront(m_window.get());
    return true;
}

void EditorWindowController::setAlwaysOnTop(bool above) {
    // Remembered as well as applied: setWindowFlag() hides a visible window, so windowWillClose()
    // brings the flag in line once the window is hidden.
    m_alwaysOnTop = above;
    if (m_window)
        WindowLevel::setKeepAbove(m_window.get(), above);
}

// ---- Reporting and closing ----

void EditorWindowController::reportDocument() {
    // A document opened without a history id is never reported.
    if (!m_editor || !m_historyID || !onDocumentChange)
        return;
    const Document& document = m_editor->state().document();
    onDocumentChange(*m_historyID, document.annotations, document.cropRect);
}

void EditorWindowController::flushDocument() {
    if (!m_editor)
        return;
    // Must come before the report, or the text still being typed would be missing from it.
    m_editor->canvas()->commitTextEditing();
    reportDocument();
}

void EditorWindowController::windowWillClose() {
    flushDocument();
    // Stopped after the flush, because committing the text can start the timer again.
    m_debounce.stop();
    QPointer<EditorWindowController> self(this);
    // The close may have been started from the view itself, so the view is taken down only after
    // the close event has returned.
    QTimer::singleShot(0, this, [self] {
        if (!self || !self->m_window || self->m_window->isVisible())
            return; // reopened in the meantime: the new document stays
        disconnect(self->m_documentObserver);
        self->m_debounce.stop();
        if (self->m_editor)
            self->m_editor->closePopups();
        if (QWidget* content = self->m_window->takeCentralWidget())
            content->deleteLater();
        // Cleared before documentReplaced() is emitted, so listeners find no open document; the
        // view itself lives on until its deferred deletion.
        self->m_editor = nullptr;
        // The level is re-applied from the flags when the window maps again.
        if (self->m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != self->m_alwaysOnTop)
            self->m_window->setWindowFlag(Qt::WindowStaysOnTopHint, self->m_alwaysOnTop);
        emit self->documentReplaced();
    });
}

// ---- Images and triggers ----

std::optional<CapturedImage> EditorWindowController::currentImage() {
    if (!m_editor)
        return std::nullopt;
    // Rendering reads the document, so unfinished text has to be stored in it first.
    m_editor->canvas()->commitTextEditing();
    EditorState& state = m_editor->state();
    // Copy, save, pin and drag use the crop the user sees.
    if (state.tool() == ToolKind::crop)
        state.applyCrop();
    return Renderer::render(state.document(), m_settings.settings().downscaleToStandardResolution);
}

void EditorWindowController::run(WorkflowTrigger trigger) {
    if (!m_editor)
        return;
    m_editor->canvas()->commitTextEditing();
    // Reported now and not after the delay, so the latest content is handed over before the
    // workflow starts. This happens even when no executor is set.
    reportDocument();
    if (!executor)
        return;
    QPointer<EditorWindowController> self(this);
    WorkflowContext context;
    // Rendered when the workflow asks for it, so it shows the document open at that moment, or
    // gives nothing if the editor has gone by then.
    context.image = [self]() -> std::optional<CapturedImage> {
        return self ? self->currentImage() : std::nullopt;
    };
    context.closeEditor = [self] {
        // Goes through the normal close event, so the document is flushed as it is when the user
        // closes the window.
        if (self && self->m_window)
            self->m_window->close();
    };
    context.historyID = m_historyID;
    executor->run(trigger, context);
}

ToolbarActions EditorWindowController::makeActions() {
    // The toolbar keeps these callbacks; the guarded pointer turns each into a no-op once the
    // controller is gone.
    QPointer<EditorWindowController> self(this);
    ToolbarActions actions;
    actions.copy = [self] {
        if (self)
            self->run(WorkflowTrigger::copyShortcut);
    };
    actions.save = [self] {
        if (self)
            self->run(WorkflowTrigger::saveShortcut);
    };
    actions.pin = [self] {
        if (self)
            self->pinImage();
    };
    // Each successful call renders the picture anew and writes a file for it. No URL is returned
    // when there is no image or the write fails.
    actions.makeDragFile = [self]() -> std::optional<QUrl> {
        if (!self)
            return std::nullopt;
        const auto image = self->currentImage();
        if (!image)
            return std::nullopt;
        const SaveResult written = self->m_saveService.writeTemporaryFile(*image);
        if (!written)
            return std::nullopt;
        return QUrl::fromLocalFile(written.path());
    };
    actions.dragFinished = [self](bool dropped) {
        // A drag that ends without a drop starts no workflow.
        if (self && dropped)
            self->run(WorkflowTrigger::afterDrag);
    };
    actions.recognizeImage = [self] {
        if (self)
            self->recognize(std::nullopt);
    };
    actions.recognizeArea = [self] {
        if (self)
            self->beginAreaRecognition();
    };
    actions.showHistory = [self] {
        if (self && self->onShowHistory)
            self->onShowHistory();
    };
    return actions;
}

// ---- Canvas ----

void EditorWindowController::canvasViewDidPressReturn(CanvasView&) {
    run(WorkflowTrigger::enterKey);
}

void EditorWindowController::canvasViewDidPressEscape(CanvasView&) {
    run(WorkflowTrigger::escapeKey);
}

void EditorWindowController::canvasViewDidCopyColor(CanvasView&, const QString& text) {
    if (onConfirm)
        onConfirm(QStringLiteral("Copied ") + text, std::nullopt);
}

// ---- Commands ----

void EditorWindowController::copy() {
    run(WorkflowTrigger::copyShortcut);
}

void EditorWindowController::save() {
    run(WorkflowTrigger::saveShortcut);
}

void EditorWindowController::saveAs() {
    // Rendered before the save begins, so the image is fixed at this point. This path does not go
    // through run(), so no workflow trigger fires.
    const auto image = currentImage();
    if (!image)
        return;
    m_saveService.saveAs(*image, m_window.get(), [](std::optional<QString>) {});
}

void EditorWindowController::pinImage() {
    const auto image = currentImage();
    if (!image)
        return;
    // Pinned before the workflow runs, since the workflow can close the editor through its
    // context. The workflow runs even when no pin handler is installed.
    if (onPin)
        onPin(*image, m_historyID);
    run(WorkflowTrigger::afterPin);
}

void EditorWindowController::deleteSelection() {
    if (m_editor)
        m_editor->state().deleteSelected();
}

bool EditorWindowController::isOpen(const QPointer<EditorState>& document) const {
    // Both tests are needed. A closed or replaced document stays alive until its deferred
    // deletion, so a non-null pointer alone does not prove it is open; and with nothing open, a
    // null pointer would equal the null state().
    return document && document == state();
}

void EditorWindowController::paste() {
    if (!m_editor) {
        QApplication::beep();
        return;
    }
    // Into the document open now; nothing once another replaced it.
    QPointer<EditorState> target(&m_editor->state());
    m_imports.importClipboard([this, target](ImportQueue::Result result) {
        if (!isOpen(target))
            return;
        // Checked after the document, so a failed paste beeps only while its target is still open.
        if (!result.image) {
            QApplication::beep();
            return;
        }
        target->insertImage(*result.image);
    });
}

void EditorWindowController::insertImage() {
    if (!m_window || !m_editor)
        return;
    QFileDialog* dialog = FileDialogs::openFile(m_window.get(), ImageImport::fileDialogFilter());
    // Inserted into the document that was open when the dialog appeared;
    // nothing once that document is gone.
    QPointer<EditorState> target(&m_editor->state());
    // The document is checked when the file is chosen and again when the import ends, since it can
    // be closed or replaced during either wait. A file that gives no image is passed over without
    // a sound.
    connect(dialog, &QFileDialog::fileSelected, this, [this, target](const QString& path) {
        if (!isOpen(target))
            return;
        m_imports.importFile(path, [this, target](ImportQueue::Result result) {
            if (result.image && isOpen(target))
                target->insertImage(*result.image);
        });
    });
    // Returns at once; the choice arrives later through the signal connected above.
    dialog->open();
}

void EditorWindowController::recognizeText() {
    recognize(std::nullopt);
}

void EditorWindowController::recognizeTextInArea() {
    beginAreaRecognition();
}

void EditorWindowController::beginAreaRecognition() {
    if (!m_editor)
        return;
    QPointer<EditorWindowController> self(this);
    m_editor->canvas()->beginAreaSelection([self](QRectF region) {
        if (self)
            self->recognize(region);
    });
}

void EditorWindowController::recognize(std::optional<QRectF> region) {
    if (!m_editor || !recognition)
        return;
    // Text being typed is part of the rendered picture, so it is committed before the document is
    // read.
    m_editor->canvas()->commitTextEditing();
    const Document& document = m_editor->state().document();
    // At full resolution: recognition wants every pixel. The stored crop,
    // not a crop being edited, decides the area.
    const auto rendered = Renderer::render(document, false);
    if (!rendered)
        return;
    // The region is in document coordinates, while the rendered image starts at the corner of the
    // export rectangle. With that corner at (100, 50), a region at (130, 90) moves to (30, 40) and
    // keeps its size.
    if (region)
        region->translate(-document.exportRect().topLeft());
    QPointer<EditorWindowController> self(this);
    continueLater(recognition->recognizeAndCopy(rendered->image, region), this,
                  [self](const RecognitionResult& result) {
                      // Only the controller has to be alive here: the result is confirmed even if
                      // the document was closed while recognition ran.
                      if (!self || !self->onConfirm)
                          return;
                      const auto confirmation = result.confirmation();
                      self->onConfirm(confirmation.title, confirmation.detail);
                  });
}

void EditorWindowController::zoomIn() {
    if (m_editor)
        m_editor->zoom(ZoomCommand::zoomIn);
}

void EditorWindowController::zoomOut() {
    if (m_editor)
        m_editor->zoom(ZoomCommand::zoomOut);
}

void EditorWindowController::zoomToFit() {
    if (m_editor)
        m_editor->zoom(ZoomCommand::fit);
}

void EditorWindowController::zoomToActualSize() {
    if (m_editor)
        m_editor->zoom(ZoomCommand::actualSize);
}

void EditorWindowController::undo() {
    if (!m_editor)
        return;
    // Committed first so that text being typed enters the history, and undo() then takes back that
    // text and not the edit before it.
    m_editor->canvas()->commitTextEditing();
    m_editor->state().undoStack().undo();
}

void EditorWindowController::redo() {
    if (!m_editor)
        return;
    // If this commit pushes a command, QUndoStack drops the commands that could be redone, and
    // redo() then has nothing to do.
    m_editor->canvas()->commitTextEditing();
    m_editor->state().undoStack().redo();
}
