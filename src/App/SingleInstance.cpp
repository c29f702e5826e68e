#include "App/SingleInstance.h"

#include "App/AppLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace {

const QString baseName = QStringLiteral("org.corvilant.Corvilant");

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), m_folder(std::move(folder)) {
    if (m_folder.isEmpty())
        // Qt makes sure it exists, belongs to us and is 0700.
        m_folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An accept that fails (no descriptor left) closes a QLocalServer for
    // good, without a signal: look now and then, and listen again.
    m_watch.setInterval(1000);
    connect(&m_watch, &QTimer::timeout, this, [this] {
        if (!m_wanted || isListening())
            return;
        qCWarning(lcApp, "The listener on %s went; listening again", qUtf8Printable(socketPath()));
        startServer();
    });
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
    m_wanted = true;
    m_watch.start();
    return startServer();
}

bool SingleInstance::startServer() {
    if (m_server && m_server->isListening())
        return true;
    // Its connections go with it.
    m_server.reset();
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
        while (QLocalSocket* socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return true;
}

void SingleInstance::accept(QLocalSocket* socket) {
    // Each held connection is a descriptor: a flood of idle ones must not
    // use them all up.
    if (m_connections.size() >= size_t(maxConnections)) {
        QLocalSocket* oldest = m_connections.front();
        m_connections.pop_front();
        oldest->abort();
        oldest->deleteLater();
    }
    m_connections.push_back(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { std::erase(m_connections, socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(idleTimeoutMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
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

void SingleInstance::close() {
    m_wanted = false;
    m_watch.stop();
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
