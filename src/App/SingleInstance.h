#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Which of several launches runs. A lock file in the user's runtime folder
// decides (before anything else is loaded), so an autostart and a user launch
// at the same moment cannot both run; the one that runs listens on a
// user-only local socket beside it, and the others send it "reopen" and end.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `folder` empty: $XDG_RUNTIME_DIR (Qt's runtime location).
    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process holds the lock and runs; then listen().
    bool claim();
    // Starts answering other launches; a socket left by a process that died
    // is removed first. Keeps answering until close(): a listener that went
    // (an accept that failed shuts it) is made again. A connection that
    // has not sent its message within `idleTimeoutMs` is dropped, and at
    // most `maxConnections` are held, the oldest going first.
    bool listen();
    // Stops answering: a launch after this waits for the lock instead.
    void close();
    bool isListening() const;

    // For a launch that did not get the lock: asks the running one to reopen
    // and waits up to `timeoutMs` for its answer. False when none answered.
    bool sendReopen(int timeoutMs = 5000);

    QString lockPath() const;
    QString socketPath() const;

    static inline const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
    static inline const QByteArray answer = QByteArrayLiteral("ok\n");
    static constexpr int idleTimeoutMs = 2000;
    static constexpr int maxConnections = 8;

signals:
    void reopenRequested();

private:
    bool startServer();
    void accept(QLocalSocket* socket);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_wanted = false; // listen() was called, close() not since
    QTimer m_watch;        // makes the listener again when it went
    std::deque<QLocalSocket*> m_connections; // oldest first
};
