#pragma once

#include "Platform/FileManager.h"

#include <QDBusConnection>
#include <QUrl>

#include <functional>

// Reveals files through org.freedesktop.FileManager1.ShowItems on the session
// bus; when that call fails, opens the file's folder with the desktop's
// opener. The path travels only as a URL argument, never through a shell.
// When nothing can show it, one line goes to the log and onFailure runs.
class DBusFileManager : public FileManager {
public:
    // Opens a folder URL and tells whether something opened it.
    using Opener = std::function<void(const QUrl& folder, std::function<void(bool opened)> done)>;

    explicit DBusFileManager(QDBusConnection bus = QDBusConnection::sessionBus(), Opener opener = {});

    void reveal(const QString& filePath) override;
    void openFolder(const QString& folderPath) override;

    // Runs `xdg-open` with the URL, its chatter kept out of our log.
    static void openWithDesktop(const QUrl& folder, std::function<void(bool opened)> done);

    std::function<void()> onFailure;

    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");

private:
    QDBusConnection m_bus;
    Opener m_opener;
};
