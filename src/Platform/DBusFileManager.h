#pragma once

#include "Platform/FileManager.h"

#include <QDBusConnection>

// Reveals files through org.freedesktop.FileManager1.ShowItems on the session
// bus; when that call fails, opens the file's folder with the desktop's URL
// handler. The path travels only as a URL argument, never through a shell.
class DBusFileManager : public FileManager {
public:
    explicit DBusFileManager(QDBusConnection bus = QDBusConnection::sessionBus());

    void reveal(const QString& filePath) override;

    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");

private:
    QDBusConnection m_bus;
};
