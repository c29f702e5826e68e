/*
 * Carries out the commands and moves images between history, clipboard, files and editor.
 * perform() dispatches; capture commands first pass checkScreenRecording(). Images reach the
 * editor by two paths: openEntry() reads one that the history has, openImported() adds a new one
 * to it first. Both end in openInEditor() and then emit entryOpened. Since the open document may
 * hold edits the history lacks, openEntry() and finishedImage() flush the editor before they read
 * an entry.
 */
#include "App/AppController.h"

#include "Editor/EditorWindowController.h"

#include "App/AccessibilityPermission.h"
#include "App/ScreenRecordingPermission.h"
#include "Capture/ImageImport.h"
#include "Editor/EditorWindowController.h"
#include "Editor/Model/Document.h"
#include "Editor/Model/Renderer.h"
#include "History/HistoryStore.h"
#include "OCR/RecognitionService.h"
#include "Output/ClipboardService.h"
#include "Platform/ClipboardOffers.h"
#include "Settings/SettingsStore.h"
#include "Support/FileDialogs.h"
#include "Support/FutureContinuation.h"
#include "Support/RelativeDate.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFileDialog>
#include <QLocale>
#include <QtConcurrent>

void AppController::perform(AppCommand command) {
    // For the onboarding callback below, which may run after the controller is gone.
    QPointer<AppController> self(this);
    switch (command) {
    case AppCommand::showApp:
        showApp();
        return;
    case AppCommand::captureScreen:
        if (checkScreenRecording())
            m_capture->captureScreen();
        return;
    case AppCommand::captureArea:
        if (checkScreenRecording())
            m_capture->captureArea();
        return;
    case AppCommand::captureScrolling:
    case AppCommand::captureScrollingUp: {
        if (!checkScreenRecording())
            return;
        m_accessibility->refresh();
        if (!m_accessibility->isGranted()) {
            // Unlike a missing screen recording permission, this one keeps the command: the
            // callback runs perform() again from the start, so both permissions are checked once
            // more.
            showAccessibilityOnboarding([self, command] {
                if (self)
                    self->perform(command);
            });
            return;
        }
        // Only the two scrolling commands get here, so whatever isn't captureScrolling means up.
        m_capture->captureScrolling(command == AppCommand::captureScrolling ? ScrollStitcher::Direction::down
                                                                            : ScrollStitcher::Direction::up);
        return;
    }
    case AppCommand::recognizeText:
        if (checkScreenRecording())
            recognizeArea();
        return;
    case AppCommand::repeatArea:
        if (checkScreenRecording())
            m_capture->repeatArea();
        return;
    case AppCommand::captureActiveWindow:
        if (checkScreenRecording())
            m_capture->captureActiveWindow();
        return;
    case AppCommand::captureAnyWindow:
        if (checkScreenRecording())
            m_capture->captureAnyWindow();
        return;
    case AppCommand::captureDelayed:
        if (checkScreenRecording())
            m_capture->captureAreaDelayed();
        return;
    case AppCommand::openFile:
        openFile();
        return;
    case AppCommand::openClipboard:
        openClipboard();
        return;
    case AppCommand::previousImage:
        // Previous is +1 and next is -1. isEnabled() uses the same signs; if the two differed, an
        // item would be enabled for the wrong direction.
        showHistory(+1);
        return;
    case AppCommand::nextImage:
        showHistory(-1);
        return;
    case AppCommand::showHistory:
        showHistoryWindow();
        return;
    case AppCommand::settings:
        showSettingsWindow();
        return;
    }
}

// Refreshes first, so that a permission changed since the last command counts. Returns false after
// showing the onboarding, and the caller then simply stops.
bool AppController::checkScreenRecording() {
    m_permission->refresh();
    if (m_permission->isGranted())
        return true;
    // The command is dropped, not remembered.
    showScreenRecordingOnboarding();
    return false;
}

// Commands without a case are always enabled; perform() deals with whatever stands in their way
// when they run.
bool AppController::isEnabled(AppCommand command) const {
    switch (command) {
    case AppCommand::openClipboard: {
        // Another client's clipboard as last learnt: it may never answer.
        ClipboardOffers* foreign = ClipboardOffers::shared();
        // Only contents that another client owns go through the offers, and with none learnt yet
        // the command is disabled. Our own clipboard, or a platform without offers, is read
        // directly.
        if (foreign && !QApplication::clipboard()->ownsClipboard()) {
            const auto contents = foreign->contents();
            return contents && ImageImport::canRead(contents->formats, contents->urls);
        }
        return ImageImport::canRead(QApplication::clipboard()->mimeData());
    }
    case AppCommand::previousImage:
        return m_history->neighbor(editorCurrentEntry(), +1).has_value();
    case AppCommand::nextImage: {
        const std::optional<QUuid> current = editorCurrentEntry();
        // Next needs an entry on show in the editor to count from. Previous doesn't: it passes an
        // empty current entry on to the history.
        return current && m_history->neighbor(current, -1).has_value();
    }
    default:
        return true;
    }
}

void AppController::openEntry(const QUuid& id) {
    // The entry may be the open document: its last edits go to the history first.
    reportEditorDocument();
    // Looked up after the flush, so that its annotations and crop include the edits just reported.
    // An unknown id skips the load and ends in the beep.
    const std::optional<HistoryEntry> entry = m_history->entry(id);
    HistoryStore::ImageLoad load = entry ? m_history->loadImage(id) : HistoryStore::ImageLoad{};
    if (!entry || !load.image) {
        // Only an image that is gone for good takes its entry (and its
        // annotations) with it; a read that failed now may work later.
        if (load.status == HistoryStore::ImageStatus::gone)
            m_history->remove(id);
        beep();
        return;
    }
    openInEditor(CapturedImage{std::move(*load.image), entry->scale}, entry->id, entry->annotations, entry->cropRect);
    emit entryOpened(entry->id);
}

// Tries one thing after another: the editor window if it can come to the front, the entry it last
// held, the first entry of the history, and the settings window when the history is empty.
// Minimised pins come back in every case.
void AppController::showApp() {
    restoreMinimisedPins();
    if (bringEditorToFront())
        return;
    std::optional<HistoryEntry> entry;
    // The last entry may have been deleted since; the lookup then finds nothing and the first
    // entry takes its place.
    if (const std::optional<QUuid> last = editorLastHistoryID())
        entry = m_history->entry(*last);
    if (!entry && !m_history->entries().empty())
        entry = m_history->entries().front();
    if (!entry) {
        showSettingsWindow();
        return;
    }
    openEntry(entry->id);
}

// The offset counts from the entry on show in the editor. At the end of the history there is no
// neighbour, which beeps and leaves the editor as it is.
void AppController::showHistory(int offset) {
    const std::optional<HistoryEntry> entry = m_history->neighbor(editorCurrentEntry(), offset);
    if (!entry) {
        beep();
        return;
    }
    openEntry(entry->id);
}

// An id that is no longer in the history is ignored without a sound, where openEntry() would beep.
void AppController::openHistoryEntry(const QUuid& id) {
    if (m_history->entry(id))
        openEntry(id);
}

void AppController::openFile() {
    // One panel at a time: a second command brings it forward.
    if (m_openPanel) {
        present(m_openPanel);
        return;
    }
    // Not modal: a hotkey while it is open still gets a working selector.
    QFileDialog* panel = FileDialogs::openFile(nullptr, ImageImport::fileDialogFilter());
    m_openPanel = panel;
    // fileSelected comes only when the user accepts, so cancelling does nothing. The import
    // reports back through a callback, and a file that gives no image beeps.
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (path.isEmpty())
            return;
        m_imports.importFile(path, [this](ImportQueue::Result result) {
            if (!result.image) {
                beep();
                return;
            }
            openImported(*result.image);
        });
    });
    present(panel);
}

void AppController::openClipboard() {
    m_imports.importClipboard([this](ImportQueue::Result result) {
        // Must come before the next test: an image that is too large is missing from the result as
        // well, and would be reported as not found.
        if (!result.image && result.tooLarge) {
            beep(); // there is an image, but the history could not keep it
            return;
        }
        if (!result.image) {
            postConfirmation(QStringLiteral("Couldn\u2019t Find an Image on the Clipboard"));
            return;
        }
        openImported(*result.image);
    });
}

// Added to the history first, because the editor needs the id: it reports later edits under it.
// The document starts without annotations or crop.
void AppController::openImported(const CapturedImage& image) {
    const QUuid id = m_history->add(image, QDateTime::currentDateTime());
    openInEditor(image, id, {}, std::nullopt);
    emit entryOpened(id);
}

void AppController::recognizeArea() {
    QPointer<AppController> self(this);
    m_capture->selectAreaForRecognition([self](const CapturedImage& image) {
        if (!self)
            return;
        // The number is taken once an area has been selected, not when the command is given. If
        // run 2 starts while run 1 is still working, run 1 finds 2 here at its end and stays
        // silent.
        const quint64 run = ++self->m_recognitionRun;
        continueLater(self->m_recognition->recognizeAndCopy(image.image), self.data(),
                      [self, run](RecognitionResult result) {
                          // An older run that ends after a newer one has nothing to report:
                          // the clipboard holds the newer result.
                          if (!self || run != self->m_recognitionRun)
                              return;
                          const RecognitionResult::Confirmation confirmation = result.confirmation();
                          self->postConfirmation(confirmation.title, confirmation.detail);
                      });
    });
}

// Renders the entry anew on each call, from the stored image with its annotations and crop. Gives
// nothing when the entry or its image can't be had.
std::optional<CapturedImage> AppController::finishedImage(const QUuid& id) const {
    // The entry may be the open document: its last edits go to the history first.
    if (m_editorWindow)
        m_editorWindow->flushDocument();
    const std::optional<HistoryEntry> entry = m_history->entry(id);
    if (!entry)
        return std::nullopt;
    std::optional<QImage> image = m_history->image(id);
    if (!image)
        return std::nullopt;
    Document document = Document::fromCaptured(CapturedImage{std::move(*image), entry->scale}, entry->annotations,
                                               entry->cropRect);
    // With the downscale setting on, the result can have fewer pixels than the stored image.
    return Renderer::render(document, m_settings->settings().downscaleToStandardResolution);
}

QList<HistoryMenuRow> AppController::recentHistoryItems() {
    QList<HistoryMenuRow> rows;
    const std::vector<HistoryEntry>& entries = m_history->entries();
    // Read once, so that all rows are dated against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    // At most ten rows, in the order of the history.
    for (size_t i = 0; i < entries.size() && i < 10; ++i) {
        const HistoryEntry& entry = entries[i];
        HistoryMenuRow row;
        row.id = entry.id;
        row.title = RelativeDate::format(entry.date, now);
        // The detail grows by the parts that are known, for example "09:41  ·  3840 × 2160  ·  ✎
        // 2"; an unknown size or an entry without annotations just leaves its part out.
        QString detail = locale.toString(entry.date.toLocalTime().time(), QLocale::ShortFormat);
        if (const std::optional<QSizeF> size = m_history->pixelSize(entry.id))
            detail += QStringLiteral("  \u00b7  %1 \u00d7 %2").arg(qRound64(size->width())).arg(qRound64(size->height()));
        if (!entry.annotations.empty())
            detail += QStringLiteral("  \u00b7  \u270e %1").arg(entry.annotations.size());
        row.detail = detail;
        // Drawn off this thread; a row without one gets it once drawn.
        row.image = m_history->cachedThumbnail(entry.id, menuPreviewPixels);
        if (!row.image)
            m_history->requestThumbnail(entry.id, menuPreviewPixels);
        rows.append(row);
    }
    return rows;
}
