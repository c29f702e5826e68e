#pragma once

#include "App/AppCommand.h"
#include "App/StatusItemController.h"
#include "Capture/CaptureCoordinator.h"
#include "Capture/CapturedImage.h"
#include "Capture/ImportQueue.h"
#include "Editor/Model/Annotation.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AccessibilityPermission;
class ActionExecutor;
class ClipboardService;
class EditorWindowController;
class FileManager;
class GlobalShortcuts;
class HistoryStore;
class KeyValueStore;
class MainMenu;
class PlatformPermissions;
class RecognitionService;
class SaveService;
class ScreenRecordingPermission;
class SettingsStore;
class SettingsWindowController;
class PermissionOnboarding;
struct WorkflowServices;
class ConfirmationHUD;
class HistoryWindowController;
class Notifications;
class Notifier;
class PinWindowController;
class ThumbnailController;

// The spine of the application: creates every long-lived service in a fixed
// order, wires them to each other, installs what the user can touch (menus,
// tray icon, hotkeys) and routes every command. One instance for the life of
// the process; GUI thread only.
//
// Each window has its own section below and its own source file
// (AppController+Editor.cpp, AppController+Panels.cpp,
// AppController+Settings.cpp): the window's members go into its section, and
// the hook functions there are where it is created, wired and called. A hook
// whose window does not exist yet does nothing.
class AppController : public QObject {
    Q_OBJECT
public:
    // What the controller takes from outside. Empty members get the real
    // ones; tests hand in their own.
    struct Environment {
        // The user defaults (settings and hotkeys); the user's file when null.
        KeyValueStore* defaults = nullptr;
        PlatformPermissions* permissions = nullptr;
        QString historyDirectory;
        std::function<std::unique_ptr<GlobalShortcuts>(KeyValueStore&)> makeShortcuts;
        FileManager* fileManager = nullptr;
        CaptureCoordinator::Parts captureParts;
        std::function<void()> beep;
        // False: no tray icon is made (tests on the offscreen platform).
        bool statusItem = true;
    };

    // Told when a capture's history entry could not be written whole.
    static inline const QString historyNotSavedMessage = QStringLiteral("Couldn\u2019t Save to History");

    AppController();
    explicit AppController(Environment environment, QObject* parent = nullptr);
    ~AppController() override;

    // Installs menus, tray icon and hotkeys; called once, right after construction.
    void start();

    // Every command ends here, whatever its source.
    void perform(AppCommand command);
    // Whether the command's tray menu item is enabled.
    bool isEnabled(AppCommand command) const;

    void showApp();
    void openFile();
    void openClipboard();
    // +1 the next older capture (Previous Image), -1 the next newer one.
    void showHistory(int offset);
    void openHistoryEntry(const QUuid& id);
    void recognizeArea();
    // The entry flattened with its annotations and crop.
    std::optional<CapturedImage> finishedImage(const QUuid& id) const;
    // The rows of the tray menu's History submenu, newest first, at most ten.
    QList<HistoryMenuRow> recentHistoryItems();

    // Before the process ends: stops answering other launches and releases
    // the key grabs (so a new instance can take them at once), lets the editor
    // report its document, then waits for the history's disk work.
    void prepareToQuit();

    PermissionModel& screenRecordingPermission();
    PermissionModel& accessibilityPermission();
    SettingsStore& settings() { return *m_settings; }
    HistoryStore& history() { return *m_history; }
    ClipboardService& clipboard() { return *m_clipboard; }
    SaveService& saveService() { return *m_saveService; }
    ActionExecutor& executor() { return *m_executor; }
    RecognitionService& recognition() { return *m_recognition; }
    CaptureCoordinator& capture() { return *m_capture; }
    GlobalShortcuts* shortcuts() const { return m_shortcuts.get(); }
    MainMenu* mainMenu() const { return m_mainMenu; }
    StatusItemController* statusItem() const { return m_statusItem.get(); }
    // The open-file panel while it is showing.
    QWidget* openPanel() const { return m_openPanel; }

    // Told once when the settings file cannot be written; the detail says why.
    static inline const QString settingsNotSavedMessage = QStringLiteral("Couldn\u2019t Save Settings");

    // Idle time after a capture before freed memory goes back to the system.
    static constexpr int returnMemoryAfterMs = 3000;
    // The longer side of the previews in the tray menu's history rows.
    static constexpr int menuPreviewPixels = 160;

    // Shows a window of ours and gives it the keyboard.
    void present(QWidget* window);
    // The one editor window; null only while the controller is being built.
    EditorWindowController* editorWindow() const { return m_editorWindow.get(); }

    // The floating windows (tests look at them).
    Notifier& notifier() { return *m_notifier; }
    ThumbnailController& thumbnails() { return *m_thumbnails; }
    const QList<PinWindowController*>& pins() const { return m_pins; }
    HistoryWindowController* historyWindow() const { return m_historyWindow.get(); }

signals:
    // A history entry was opened (in the editor, once there is one).
    void entryOpened(const QUuid& id);
    // A confirmation was posted (title and detail).
    void confirmationPosted(const QString& title, const std::optional<QString>& detail);

private:
    void beep() const;
    // Opens a history entry with its annotations; an entry whose image is
    // gone is removed, with a beep.
    void openEntry(const QUuid& id);
    bool checkScreenRecording();
    void settingsChanged(bool hideMenuBarIcon, bool editorAlwaysOnTop);
    void registerHotkeys();

    // ---- Editor window -----------------------------------------------------
    // Construction: makes the editor window (not shown).
    void createEditor();
    // Construction, once the executor and recognition exist: the workflow's
    // openEditor, the editor's executor, onDocumentChange, onConfirm and
    // recognition service.
    void wireEditor();
    // start(): onPin and onShowHistory, then, on the next turn of the event
    // loop, installEditorMenu().
    void startEditor();
    // The main menu in the editor window's menu bar, wired to the editor.
    void installEditorMenu();
    // The editor window with a new document.
    void openInEditor(const CapturedImage& image, const std::optional<QUuid>& historyID,
                      std::vector<Annotation> annotations, std::optional<QRectF> cropRect);
    // An opened file or the clipboard's image: a new history entry, in the editor.
    void openImported(const CapturedImage& image);
    // The editor's document, whose entry `id` was removed, gives way to
    // `neighbor`, or the editor closes.
    void letEditorGo(const QUuid& id, const std::optional<QUuid>& neighbor);
    // True when the editor window was visible with a document and came forward.
    bool bringEditorToFront();
    // The id of the entry the visible editor shows; none when it is hidden or empty.
    std::optional<QUuid> editorCurrentEntry() const;
    // The id of the document the editor last showed, also while it is hidden.
    std::optional<QUuid> editorLastHistoryID() const;
    // Quitting: the editor reports its open document at once.
    void reportEditorDocument();
    void setEditorAlwaysOnTop(bool onTop);

    // ---- Confirmations, thumbnails, pins, history window --------------------
    // Construction: the thumbnail controller and the notifier.
    void createPanels();
    // Construction, once the executor exists: the workflow's confirm.
    void wirePanels();
    // start(): the workflow's pin and showThumbnail, the thumbnail actions.
    void startPanels();
    // `image`, when given, rides along with a desktop notification.
    void postConfirmation(const QString& title, const std::optional<QString>& detail = std::nullopt,
                          const QImage& image = {});
    void pin(const CapturedImage& image, const std::optional<QUuid>& historyID);
    // Pins the window manager minimised, back on screen (before the window
    // that is to end in front).
    void restoreMinimisedPins();
    void showHistoryWindow();

    // ---- Settings and onboarding windows -------------------------------------
    void showSettingsWindow();
    // The Screen Recording onboarding window, made on first use and kept.
    void showScreenRecordingOnboarding();
    // The Accessibility onboarding window; `then` runs on its "Continue".
    void showAccessibilityOnboarding(std::function<void()> then);
    PermissionOnboarding& onboarding();
    // Before the hotkeys are released.
    void closeSettingsWindow();

    Environment m_environment;
    std::unique_ptr<KeyValueStore> m_ownDefaults;
    KeyValueStore* m_defaults = nullptr;
    std::unique_ptr<ScreenRecordingPermission> m_permission;
    std::unique_ptr<AccessibilityPermission> m_accessibility;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<ClipboardService> m_clipboard;
    std::unique_ptr<HistoryStore> m_history;
    std::unique_ptr<SaveService> m_saveService;
    std::unique_ptr<ActionExecutor> m_executor;
    std::unique_ptr<RecognitionService> m_recognition;
    std::unique_ptr<CaptureCoordinator> m_capture;
    std::unique_ptr<FileManager> m_ownFileManager;
    FileManager* m_fileManager = nullptr;
    std::unique_ptr<GlobalShortcuts> m_shortcuts;
    MainMenu* m_mainMenu = nullptr;
    std::unique_ptr<StatusItemController> m_statusItem;
    QPointer<QWidget> m_openPanel;
    // Opened files and the clipboard's images, decoded off the GUI thread.
    ImportQueue m_imports;
    // The newest recognition started; an older one finishing later is dropped.
    quint64 m_recognitionRun = 0;
    bool m_started = false;

    // ---- Editor window members ----
    std::unique_ptr<EditorWindowController> m_editorWindow;
    // Keeps the menu's window items in step with the open document.
    void refreshEditorMenu();
    QMetaObject::Connection m_editorUndoWatch;

    // ---- Confirmation, thumbnail, pin and history window members ----
    std::unique_ptr<Notifications> m_notifications;
    std::unique_ptr<ConfirmationHUD> m_hud;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<ThumbnailController> m_thumbnails;
    // Open pins, oldest first; each is deleted once its window has closed.
    QList<PinWindowController*> m_pins;
    std::unique_ptr<HistoryWindowController> m_historyWindow;
    // The capture flattened as the thumbnail actions use it.
    CapturedImage renderedCopy(const CapturedImage& image) const;
    // Opens a pin's or thumbnail's entry when its image can be read, else the
    // image in hand as a new document.
    void editOwnImage(const CapturedImage& image, const std::optional<QUuid>& historyID);

    // ---- Settings and onboarding window members ----
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    std::unique_ptr<PermissionOnboarding> m_onboarding;
};
