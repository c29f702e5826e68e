#include "App/SingleInstance.h"

#include "support/QtPrinting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TEST(SingleInstance, OneClaimWinsAndTheOthersAskItToReopen) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    ASSERT_TRUE(first.listen());
    // The socket is the user's alone.
    const QFile::Permissions perms = QFileInfo(first.socketPath()).permissions();
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.claim());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    // The second one blocks while it waits: the first must keep answering.
    QFuture<bool> answer = QtConcurrent::run([&] { return second.sendReopen(10000); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 15000));
    EXPECT_TRUE(answer.result());
    EXPECT_EQ(reopened.size(), 1);
}

TEST(SingleInstance, AfterClosingNobodyAnswersAndTheLockPassesOn) {
    QTemporaryDir dir;
    {
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.claim());
        ASSERT_TRUE(first.listen());
        first.close();
        EXPECT_FALSE(first.isListening());
        SingleInstance second(dir.path());
        EXPECT_FALSE(second.sendReopen(300));
    }
    // The first has gone: its lock is free.
    SingleInstance third(dir.path());
    EXPECT_TRUE(third.claim());
}

TEST(SingleInstance, AStaleSocketIsReplaced) {
    QTemporaryDir dir;
    SingleInstance probe(dir.path());
    // A file left where the socket goes by a process that died.
    QFile stale(probe.socketPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(probe.claim());
    EXPECT_TRUE(probe.listen());
    EXPECT_TRUE(probe.isListening());
}

TEST(SingleInstance, OtherMessagesAreIgnored) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.claim());
    ASSERT_TRUE(first.listen());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 5000));
    socket.write("quit\n");
    socket.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(reopened.size(), 0);
}

// Connections that never speak, hundreds of them, must not shut later launches
// out: the listener runs in a process of its own with few descriptors to
// spare, and afterwards a real "reopen" is still answered. With 40 to spare,
// holding at most a few and dropping the idle ones is what keeps it open; with
// 4, accepts fail outright, which closes the listener, and it must listen again.
TEST(SingleInstance, IdleConnectionsNeverShutLaterLaunchesOut) {
    for (const int spare : {40, 4}) {
        SCOPED_TRACE(testing::Message() << spare << " descriptors to spare");
        QTemporaryDir dir;
        QProcess holder;
        holder.start(QStringLiteral(TEST_BINARY_DIR "/single_instance"), {dir.path(), QString::number(spare)});
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        ASSERT_EQ(holder.readLine().trimmed(), "listening");
        // The holder's open descriptors, before and during the flood.
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(holder.processId()));
        const auto open = [&] { return int(descriptors.entryList(QDir::AllEntries | QDir::System).size()); };
        const int before = open();
        int most = before;

        const QByteArray path = QFile::encodeName(SingleInstance(dir.path()).socketPath());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        std::vector<int> idle;
        for (int i = 0; i < 300; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
                idle.push_back(fd);
            } else {
                ::close(fd);
                QThread::msleep(2); // the backlog is full: let the holder take some
            }
            most = std::max(most, open());
        }
        EXPECT_GT(idle.size(), size_t(spare)) << "connections made";
        // It holds a few at a time, however many there are (a new listener
        // and the connection being answered besides).
        EXPECT_LE(most, before + SingleInstance::maxConnections + 3) << "descriptors held at most";

        // Every one of them is dropped before long: it reads as ended.
        const auto ended = [&] {
            for (const int fd : idle) {
                pollfd p{fd, POLLIN, 0};
                char byte;
                if (::poll(&p, 1, 0) != 1 || ::recv(fd, &byte, 1, MSG_DONTWAIT) > 0)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor(ended, 15000)) << "idle connections are held";

        SingleInstance launch(dir.path());
        EXPECT_TRUE(launch.sendReopen(10000)) << "nobody answered";
        EXPECT_TRUE(holder.waitForReadyRead(5000) || holder.canReadLine());
        EXPECT_EQ(holder.readLine().trimmed(), "reopen");
        EXPECT_EQ(holder.state(), QProcess::Running);
        for (const int fd : idle)
            ::close(fd);
        holder.kill();
        holder.waitForFinished(5000);
    }
}
