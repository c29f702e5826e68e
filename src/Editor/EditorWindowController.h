#pragma once

#include "Capture/CapturedImage.h"
#include "Capture/ImportQueue.h"
#include "Editor/CanvasView.h"
#include "Editor/EditorViewController.h"
#include "Editor/Model/Annotation.h"
#include "Editor/ToolbarActions.h"
#include "Workflow/WorkflowTrigger.h"

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ActionExecutor;
class EditorState;
class EditorViewController;
class QScreen;
class QUndoStack;
class RecognitionService;
class SaveService;
class SettingsStore;

// The editor's top-level window; its closing is reported to the controller.
class EditorWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit EditorWindow(QWidget* parent = nullptr);
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Owns the one editor window of the process and hands it every image to
// edit: each open() replaces the document with a fresh model and view. While
// a document is open it reports its annotations and crop back to the history
// (500 ms after the last change and at once at every hand-over), runs the
// editor's workflow triggers and serves the editor's menu commands. Closing
// the window keeps the controller and the window for the next image.
class EditorWindowController final : public QObject, public CanvasViewDelegate {
    Q_OBJECT

public:
    static constexpr int debounceMs = 500;
    static constexpr QSize contentSize{1100, 600};
    // The narrowest the toolbar keeps every label it must in, with DejaVu
    // Sans at any scale: crop controls, an rgb colour readout and 3200%.
    static constexpr QSize minimumSize{1276, 420};

    EditorWindowController(SettingsStore& settings, const SaveService& saveService,
                           QObject* parent = nullptr);
    ~EditorWindowController() override;

    // Assigned by the application after construction; each may stay empty.
    ActionExecutor* executor = nullptr;
    RecognitionService* recognition = nullptr;
    std::function<void(const QUuid&, const std::vector<Annotation>&, const std::optional<QRectF>&)>
        onDocumentChange;
    std::function<void(const CapturedImage&, const std::optional<QUuid>&)> onPin;
    std::function<void(const QString& title, const std::optional<QString>& detail)> onConfirm;
    std::function<void()> onShowHistory;

    // Shows an image for editing, replacing the open document (which is
    // reported first, with any text being typed); brings the window forward
    // unless `toFront` is false.
    void open(const CapturedImage& captured, std::optional<QUuid> historyID,
              std::vector<Annotation> annotations = {}, std::optional<QRectF> cropRect = std::nullopt,
              bool toFront = true);
    // Forward when a document is shown; false (and nothing) otherwise.
    bool bringToFront();
    // Commits the text being typed and reports the document now. Whoever
    // reads a history entry that may be the open one calls this first.
    void flushDocument();
    // The window's level; a mapped window changes it in place.
    void setAlwaysOnTop(bool above);

    EditorWindow* window() const { return m_window.get(); }
    EditorViewController* editor() const { return m_editor; }
    EditorState* state() const;
    CanvasView* canvas() const;
    std::optional<QUuid> historyID() const { return m_historyID; }
    bool hasDocument() const { return m_editor != nullptr; }
    // The open document's undo history; null without a document.
    QUndoStack* undoStack() const;

    // The flattened document as copy, save, pin and drag use it: the text
    // being typed and a pending crop applied first.
    std::optional<CapturedImage> currentImage();
    // One workflow trigger over the open document.
    void run(WorkflowTrigger trigger);

    // The initial window frame for an image on a screen: visible frame and
    // pixel ratio of that screen.
    static QRect frameFor(QSize imagePixels, const QRect& visibleFrame, double screenScale);

    // Menu commands; each does nothing without a document (paste beeps).
    void copy();
    void save();
    void saveAs();
    void pinImage();
    void deleteSelection();
    void paste();
    void insertImage();
    void recognizeText();
    void recognizeTextInArea();
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoomToActualSize();
    // The text being typed is committed first, so undo never removes it.
    void undo();
    void redo();

    // CanvasViewDelegate
    void canvasViewDidPressReturn(CanvasView& canvas) override;
    void canvasViewDidPressEscape(CanvasView& canvas) override;
    void canvasViewDidCopyColor(CanvasView& canvas, const QString& text) override;

signals:
    // After every open() and after the close clean-up.
    void documentReplaced();

private:
    void reportDocument();
    void windowWillClose();
    void recognize(std::optional<QRectF> region);
    void beginAreaRecognition();
    ToolbarActions makeActions();
    QRect initialFrame(const QImage& image, const QScreen* screen) const;
    // Whether the document is still the one open.
    bool isOpen(const QPointer<EditorState>& document) const;

    SettingsStore& m_settings;
    const SaveService& m_saveService;
    std::unique_ptr<EditorWindow> m_window;
    QPointer<EditorViewController> m_editor;
    std::optional<QUuid> m_historyID;
    QTimer m_debounce;
    QMetaObject::Connection m_documentObserver;
    bool m_alwaysOnTop = false;
    // Pasted and inserted images, decoded off the GUI thread and inserted in
    // the order asked for.
    ImportQueue m_imports;
};
