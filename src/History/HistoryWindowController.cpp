/*
 * Builds the History window around a HistoryView, puts it back where it was last left and stores
 * its frame whenever it changes. The constructor wires the view's callbacks, places the window and
 * installs the event filter last, so its own placement schedules no save. After that, move and
 * resize events restart a timer that ends in saveFrame, while hiding saves at once. The destructor
 * writes a save that is still pending, then deletes the window, which has no parent to do so.
 */
#include "History/HistoryWindowController.h"

#include "History/HistoryStore.h"
#include "History/HistoryView.h"
#include "Platform/FileManager.h"
#include "Platform/KeyValueStore.h"
#include "Platform/ScreenGeometry.h"
#include "Settings/SettingsStore.h"
#include "Support/WindowPlacement.h"

#include <QCursor>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

HistoryWindowController::HistoryWindowController(HistoryStore& history, Actions actions, KeyValueStore* defaults,
                                                 FileManager* fileManager, std::function<int()> limit,
                                                 QObject* parent)
    : QObject(parent), m_defaults(defaults) {
    auto* window = new QWidget(nullptr, Qt::Window);
    m_window = window;
    window->setObjectName(QStringLiteral("HistoryWindow"));
    window->setWindowTitle(QStringLiteral("History"));

    if (!limit)
        limit = [] { return SettingsStore::shared().settings().historyLimit; };
    const auto openFolder = [fileManager](const QString& folder) {
        if (fileManager)
            fileManager->openFolder(folder);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    // Without a file manager the last path part is cut off and the folder opened: /a/b/c.png opens
    // /a/b.
    const auto reveal = [fileManager, openFolder](const QString& filePath) {
        if (fileManager)
            fileManager->reveal(filePath);
        else
            openFolder(filePath.section(u'/', 0, -2));
    };
    m_view = new HistoryView(history, HistoryView::Actions{actions.open, actions.copy, actions.pin}, limit, reveal,
                             openFolder, window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    // Centred on the screen of the pointer first; a frame the user left it
    // in wins. Either way it fits inside the work area of its screen.
    bool restored = false;
    if (m_defaults) {
        const QVariant saved = m_defaults->value(frameKey);
        if (saved.typeId() == QMetaType::QByteArray)
            restored = window->restoreGeometry(saved.toByteArray());
    }
    // The centre of a restored frame can lie on no screen, for instance after a monitor was
    // unplugged; the pointer's screen then takes over.
    QScreen* screen = restored ? QGuiApplication::screenAt(window->geometry().center()) : nullptr;
    if (!screen)
        screen = ScreenGeometry::pointerScreen();
    WindowPlacement::fit(window, screen, minimumSize, restored ? window->size() : designedSize, !restored);

    m_saveFrame.setSingleShot(true);
    // Each move or resize restarts the 300 ms, so events at 0, 100 and 200 ms give one write at
    // about 500 ms.
    m_saveFrame.setInterval(300);
    connect(&m_saveFrame, &QTimer::timeout, this, &HistoryWindowController::saveFrame);
    window->installEventFilter(this);
}

HistoryWindowController::~HistoryWindowController() {
    // Must come before the delete, since saveFrame reads the geometry from the live window.
    if (m_saveFrame.isActive())
        saveFrame();
    delete m_window.data();
}

QWidget* HistoryWindowController::window() const {
    return m_window.data();
}

void HistoryWindowController::saveFrame() {
    // A direct save also covers the pending one, so the timer need not fire again.
    m_saveFrame.stop();
    if (!m_defaults || !m_window)
        return;
    m_defaults->setValue(frameKey, m_window->saveGeometry());
    m_defaults->sync();
}

bool HistoryWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // Geometry changes made while the window is hidden schedule nothing.
            if (m_window->isVisible())
                m_saveFrame.start();
            break;
        case QEvent::Hide:
            saveFrame();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
