#include "App/AppController.h"

#include "App/AccessibilityPermission.h"
#include "App/AppLog.h"
#include "App/LaunchAtLogin.h"
#include "App/MainMenu.h"
#include "App/PermissionOnboarding.h"
#include "App/ScreenRecordingPermission.h"
#include "App/StartupTrace.h"
#include "App/StatusItemController.h"
#include "Capture/CaptureService.h"
#include "Editor/EditorWindowController.h"
#include "Editor/Model/Renderer.h"
#include "History/HistoryStore.h"
#include "History/HistoryWindowController.h"
#include "Pin/PinWindowController.h"
#include "Platform/Notifications.h"
#include "Support/MemoryRelease.h"
#include "Support/WindowActivation.h"
#include "Thumbnail/ThumbnailController.h"
#include "Workflow/ConfirmationHUD.h"
#include "Workflow/Notifier.h"
#include "OCR/RecognitionService.h"
#include "Output/ClipboardService.h"
#include "Output/SaveService.h"
#include "Platform/DBusFileManager.h"
#include "Platform/GlobalShortcuts.h"
#include "Platform/KeyValueStore.h"
#include "Platform/PlatformPermissions.h"
#include "Platform/TrayMenus.h"
#include "Settings/SettingsStore.h"
#include "Settings/SettingsWindowController.h"
#include "Workflow/ActionExecutor.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QSystemTrayIcon>
#include <QWidget>


namespace {

// "~/…" for a path inside the home folder.
QString homeRelative(const QString& path) {
    const QString home = QDir::homePath();
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace

AppController::AppController() : AppController(Environment{}) {}

AppController::AppController(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment)) {
    PlatformPermissions& platform =
        m_environment.permissions ? *m_environment.permissions : PlatformPermissions::system();

    // 1-2. The permission models, as the desktop answers now.
    m_permission = std::make_unique<ScreenRecordingPermission>(platform);
    m_accessibility = std::make_unique<AccessibilityPermission>(platform);

    // 4. The settings store, installed as the shared one.
    m_defaults = m_environment.defaults;
    SettingsFileStore* settingsFile = nullptr;
    if (!m_defaults) {
        auto file = std::make_unique<SettingsFileStore>();
        settingsFile = file.get();
        m_ownDefaults = std::move(file);
        m_defaults = m_ownDefaults.get();
    }
    m_settings = std::make_unique<SettingsStore>(*m_defaults);
    SettingsStore::setShared(m_settings.get());

    // 5 and 11. Thumbnails and the notifier.
    createPanels();
    if (settingsFile) {
        // The app goes on with what it holds; the user learns the change will not last.
        settingsFile->onWriteFailure = [self = QPointer<AppController>(this)](const QString& path,
                                                                              const QString& reason) {
            if (self)
                self->postConfirmation(settingsNotSavedMessage, QDir::toNativeSeparators(homeRelative(path)) +
                                                                    QStringLiteral(": ") + reason);
        };
    }

    // 6. The clipboard.
    m_clipboard = std::make_unique<ClipboardService>();

    // 8. The history reads every entry now.
    SettingsStore* settings = m_settings.get();
    m_history = std::make_unique<HistoryStore>(
        m_environment.historyDirectory.isEmpty() ? HistoryStore::defaultDirectory() : m_environment.historyDirectory,
        [settings] { return settings->settings().historyLimit; });
    m_history->setRenderFunction(
        [](const Document& document, QSize size) { return Renderer::render(document, size); });

    StartupTrace::mark("history loaded");
    // 9. Saving.
    m_saveService = std::make_unique<SaveService>(*m_settings);

    // 10. The editor window.
    createEditor();
    // The entry the editor shows keeps its folder through pruning.
    QPointer<EditorWindowController> editor = m_editorWindow.get();
    m_history->setOpenEntry([editor]() -> std::optional<QUuid> {
        return editor && editor->hasDocument() ? editor->historyID() : std::nullopt;
    });

    // 12. The workflow; open editor, confirm, pin and show thumbnail are
    // filled in by their windows' wiring.
    if (m_environment.fileManager) {
        m_fileManager = m_environment.fileManager;
    } else {
        auto files = std::make_unique<DBusFileManager>();
        files->onFailure = [self = QPointer<AppController>(this)] {
            if (self)
                self->beep();
        };
        m_ownFileManager = std::move(files);
        m_fileManager = m_ownFileManager.get();
    }
    WorkflowServices services;
    ClipboardService* clipboard = m_clipboard.get();
    SaveService* saveService = m_saveService.get();
    FileManager* fileManager = m_fileManager;
    QPointer<HistoryStore> history = m_history.get();
    services.copy = [clipboard](const CapturedImage& image) { return clipboard->copy(image); };
    services.save = [saveService](const CapturedImage& image) { return saveService->saveToDefaultFolder(image); };
    services.reveal = [fileManager](const QString& path) { fileManager->reveal(path); };
    services.removeFromHistory = [history](const QUuid& id) {
        if (history)
            history->remove(id);
    };
    m_executor = std::make_unique<ActionExecutor>(*m_settings, std::move(services));

    // 14. Recognition.
    m_recognition = std::make_unique<RecognitionService>(*m_settings);

    // 13-14. The editor's and the panels' part of the wiring.
    wireEditor();
    wirePanels();

    // 16. The capture coordinator; the dispatcher checks the permission itself.
    m_capture = std::make_unique<CaptureCoordinator>(*m_permission, *m_settings, *m_executor, *m_history,
                                                     std::function<void()>(),
                                                     std::move(m_environment.captureParts));

    StartupTrace::mark("services");
    // A capture passes through several large buffers (snapshot, rendering,
    // encodings). Once the app has been idle for a moment after one, give
    // the freed pages back instead of keeping the peak for good, and with
    // them the screen buffer kept for the next capture (a whole display).
    auto* trim = new QTimer(this);
    trim->setSingleShot(true);
    trim->setInterval(returnMemoryAfterMs);
    CaptureCoordinator* capture = m_capture.get();
    connect(trim, &QTimer::timeout, this, [capture] {
        capture->service().releaseIdleBuffers();
        MemoryRelease::soon();
    });
    connect(m_capture.get(), &CaptureCoordinator::delivered, trim, qOverload<>(&QTimer::start));
    connect(m_capture.get(), &CaptureCoordinator::notice, this,
            [this](const QString& message, const std::optional<QString>& detail) {
                postConfirmation(message, detail);
            });
}

AppController::~AppController() {
    // A last write that fails is told while the notifier is still there.
    m_defaults->sync();
    SettingsStore::setShared(nullptr);
}

PermissionModel& AppController::screenRecordingPermission() {
    return *m_permission;
}

PermissionModel& AppController::accessibilityPermission() {
    return *m_accessibility;
}

void AppController::beep() const {
    if (m_environment.beep)
        m_environment.beep();
    else
        QApplication::beep();
}

void AppController::start() {
    if (m_started)
        return;
    m_started = true;

    // 1. The menu commands.
    QPointer<AppController> self(this);
    MainMenu::Target target;
    target.showSettings = [self] {
        if (self)
            self->perform(AppCommand::settings);
    };
    target.previousImage = [self] {
        if (self)
            self->perform(AppCommand::previousImage);
    };
    target.nextImage = [self] {
        if (self)
            self->perform(AppCommand::nextImage);
    };
    target.hide = [] { WindowActivation::hideApplication(); };
    target.quit = [] { QCoreApplication::quit(); };
    m_mainMenu = MainMenu::make(std::move(target), this);

    // 2. Drag files of earlier runs.
    SaveService::cleanTemporaryFiles();

    // 3-4. Pins and thumbnails.
    startPanels();

    // 5. Tray icon visibility and the editor's level follow the settings.
    connect(m_settings.get(), &SettingsStore::settingsChanged, this,
            [this](const AppSettings& now, const AppSettings& old) {
                if (now.hideMenuBarIcon != old.hideMenuBarIcon || now.editorAlwaysOnTop != old.editorAlwaysOnTop)
                    settingsChanged(now.hideMenuBarIcon, now.editorAlwaysOnTop);
            });
    setEditorAlwaysOnTop(m_settings->settings().editorAlwaysOnTop);

    // 6 and 10. The editor's pin and history callbacks.
    startEditor();

    StartupTrace::mark("editor wired");
    // 11 comes before the tray menu here: the menu shows the hotkeys.
    if (m_environment.makeShortcuts)
        m_shortcuts = m_environment.makeShortcuts(*m_defaults);
    else
        m_shortcuts = GlobalShortcuts::create(*m_defaults);
    m_shortcuts->addMenuItems(m_mainMenu->actions());

    StartupTrace::mark("shortcuts");
    // 7-9. The tray icon and its menu.
    if (m_environment.statusItem) {
        m_statusItem = std::make_unique<StatusItemController>(
            *m_permission,
            [self](AppCommand command) {
                if (self)
                    self->perform(command);
            },
            [self](AppCommand command) { return self ? self->isEnabled(command) : false; },
            [self] {
                if (self)
                    self->showScreenRecordingOnboarding();
            },
            [] { LaunchAtLogin::set(LaunchAtLogin::status() != LoginItemStatus::enabled); });
        m_statusItem->setShortcuts(m_shortcuts.get());
        m_statusItem->setRowWidgets(!TrayMenus::exportedOverDBus());
        // Without a tray the application behaves as with the icon hidden.
        m_statusItem->setVisible(!m_settings->settings().hideMenuBarIcon);
        m_statusItem->recentHistory = [self] { return self ? self->recentHistoryItems() : QList<HistoryMenuRow>(); };
        m_statusItem->openHistoryEntry = [self](const QUuid& id) {
            if (self)
                self->openHistoryEntry(id);
        };
        connect(m_history.get(), &HistoryStore::thumbnailReady, this, [this](const QUuid& id, int maxPixels) {
            if (maxPixels != menuPreviewPixels || !m_statusItem)
                return;
            if (const auto preview = m_history->cachedThumbnail(id, maxPixels))
                m_statusItem->setHistoryImage(id, *preview);
        });
    }

    StartupTrace::mark("tray icon");
    // 11. One handler per hotkey name.
    registerHotkeys();

    StartupTrace::mark("hotkeys");
    // 12. Without Screen Recording the onboarding window comes first.
    if (!m_permission->isGranted())
        showScreenRecordingOnboarding();
}

void AppController::registerHotkeys() {
    HotkeyNames::declareAll(*m_shortcuts);
    QPointer<AppController> self(this);
    for (AppCommand command : AppCommands::withHotkeys()) {
        m_shortcuts->onKeyDown(AppCommands::hotkey(command)->name, this, [self, command] {
            if (self)
                self->perform(command);
        });
    }
}

void AppController::settingsChanged(bool hideMenuBarIcon, bool editorAlwaysOnTop) {
    if (m_statusItem)
        m_statusItem->setVisible(!hideMenuBarIcon);
    setEditorAlwaysOnTop(editorAlwaysOnTop);
}

void AppController::prepareToQuit() {
    // Hotkeys first: a relaunched instance grabs them as soon as it starts.
    closeSettingsWindow();
    m_shortcuts.reset();
    reportEditorDocument();
    m_history->flush();
    m_defaults->sync();
    // Dropped files stay: a receiver may read one after we are gone. The
    // next start clears them.
}

void AppController::present(QWidget* window) {
    WindowActivation::bringToFront(window);
}
