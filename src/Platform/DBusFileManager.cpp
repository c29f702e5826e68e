/*
 * Asks the session bus to have a file selected in its folder, and falls back to an opener that
 * takes only the folder. reveal() returns once the call is sent; an error reply, or a missing bus
 * connection, leads to openOrReport(), which turns a false result from the opener into a log line
 * and the failure callback. A pending request holds its own copies of the opener and onFailure, so
 * setting onFailure later does not affect it.
 */
#include "Platform/DBusFileManager.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

Q_LOGGING_CATEGORY(lcFiles, "corvilant.files")

namespace {

void openOrReport(const DBusFileManager::Opener& opener, const QString& folder, const std::function<void()>& failed) {
    opener(QUrl::fromLocalFile(folder), [folder, failed](bool opened) {
        if (opened)
            return;
        qCWarning(lcFiles, "No file manager could show %s", qUtf8Printable(folder));
        if (failed)
            failed();
    });
}

} // namespace

// An empty opener is replaced here, so m_opener can be called without a check.
DBusFileManager::DBusFileManager(QDBusConnection bus, Opener opener)
    : m_bus(std::move(bus)), m_opener(opener ? std::move(opener) : Opener(&DBusFileManager::openWithDesktop)) {}

void DBusFileManager::openWithDesktop(const QUrl& folder, std::function<void(bool opened)> done) {
    // Not parented: a file manager that xdg-open runs in the foreground
    // keeps running when we quit.
    auto* process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // After FailedToStart no finished signal follows, so done runs here. A crash emits both
    // signals and is left to the handler below, which keeps done to one call.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        done(false);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        done(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    process->start(QStringLiteral("xdg-open"), {folder.toString(QUrl::FullyEncoded)});
}

void DBusFileManager::openFolder(const QString& folderPath) {
    openOrReport(m_opener, QFileInfo(folderPath).absoluteFilePath(), onFailure);
}

void DBusFileManager::reveal(const QString& filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!m_bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("ShowItems"));
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString(QUrl::FullyEncoded);
    call << QStringList{uri} << QString();
    // The application owns the watcher, so the fallback still runs when this object is destroyed
    // before the reply.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), QCoreApplication::instance());
    // Copies: the reply may come after this object is gone.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, opener = m_opener, failed = onFailure] {
                         if (watcher->isError())
                             openOrReport(opener, folder, failed);
                         watcher->deleteLater();
                     });
}
