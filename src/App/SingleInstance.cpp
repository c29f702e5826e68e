#include "App/SingleInstance.h"

#include "App/AppLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

const QString baseName = QStringLiteral("org.corvilant.Corvilant");

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {
    if (m_folder.isEmpty())
        // Qt makes sure it exists, belongs to us and is 0700.
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance() {
    close();
}

QString SingleInstance::lockPath() const {
    return QDir(m_folder).filePath(baseName + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const {
    return QDir(m_folder).filePath(baseName + QStringLiteral(".socket"));
}

bool SingleInstance::claim() {
    if (m_lock && m_lock->isLocked())
        return true;
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: only a lock whose process has died is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() != QLockFile::LockFailedError)
        qCWarning(lcApp, "Cannot create the lock file %s", qUtf8Printable(lockPath()));
    return false;
}

bool SingleInstance::listen() {
    if (m_server && m_server->isListening())
        return true;
    // We hold the lock, so a socket file there is left from a process that died.
    QLocalServer::removeServer(socketPath());
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        qCWarning(lcApp, "Cannot listen on %s: %s", qUtf8Printable(socketPath()),
                  qUtf8Printable(m_server->errorString()));
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Only the one message is understood; anything else is dropped.
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine();
                if (line == reopenMessage) {
                    socket->write(answer);
                    socket->flush();
                    qCInfo(lcApp, "Another launch asked to reopen");
                    emit reopenRequested();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

void SingleInstance::close() {
    if (m_server) {
        m_server->close();
        m_server.reset();
        QLocalServer::removeServer(socketPath());
    }
}

bool SingleInstance::isListening() const {
    return m_server && m_server->isListening();
}

bool SingleInstance::sendReopen(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The running launch may still be starting: it takes the lock before it
    // listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(reopenMessage);
            socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())));
            while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
                   socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            }
            if (socket.canReadLine() && socket.readLine() == answer)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}
