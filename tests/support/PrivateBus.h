/*
 * Writes a bus configuration into a temporary folder, runs dbus-daemon on it and keeps the address
 * the daemon prints for clients to connect to. The address is set only once start() has returned
 * true, and the bus lives as long as the object.
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// A session bus of our own that starts no service by itself: a session
// bus's usual configuration would start the desktop's notification daemon
// wherever a display is set.
struct PrivateBus {
    // Declared before the daemon, so it is destroyed after it and the folder outlasts the process
    // using it.
    QTemporaryDir dir;
    QProcess daemon;
    QString address;

    bool start() {
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        const QByteArray text =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
            "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=" +
            QFile::encodeName(dir.path()) +
            "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            return false;
        // Flushes the buffered text to disk before the daemon reads it.
        file.close();
        // With --nofork the daemon stays our direct child, so terminate() in the destructor
        // reaches it.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10000) || !QTest::qWaitFor([&] { return daemon.canReadLine(); }, 10000))
            return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus() {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};
