#include "App/SingleInstance.h"

#include "support/QtPrinting.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <gtest/gtest.h>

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
