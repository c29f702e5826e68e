/*
 * Checks how a file is shown to the user: by a D-Bus call to the file manager, or by opening its
 * folder when that call can't succeed. A fake file manager on a second connection records the
 * call, and an injected opener records the fallback, so a test sees which of the two ways was
 * taken. The last test uses the default constructor and instead watches onFailure and the log,
 * through a message handler that it has to put back.
 */
#include "Platform/DBusFileManager.h"

#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

// Runs in the private session of the X11 harness, which has its own D-Bus
// session bus with no file manager on it.

class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Slot name and parameter types make up the D-Bus method, so changing either means the call no
    // longer finds it.
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) { shown = uris; }
};

namespace {

// Characters that break careless handling: spaces, quotes, a letter outside ASCII, a # that would
// start a URL fragment if left bare, and $( ) that a shell would run.
const QString weirdPath = QStringLiteral("/tmp/Corvilant shots/My Shot #1 \"ă\" $(touch x).png");

} // namespace

TEST(DBusFileManagerX11Test, ShowsTheFileByUrlThroughTheFileManager) {
    // A named connection of its own, so the fake is a different client on the bus from the
    // sessionBus() that makes the call.
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    ASSERT_TRUE(peer.isConnected());
    FakeFileManager fake;
    ASSERT_TRUE(peer.registerObject(DBusFileManager::path, &fake, QDBusConnection::ExportAllSlots));
    // The object is registered before the name, so whoever sees the service can already call it.
    ASSERT_TRUE(peer.registerService(DBusFileManager::service));
    QList<QUrl> opened;
    DBusFileManager files(QDBusConnection::sessionBus(), [&](const QUrl& url, std::function<void(bool)> done) {
        opened << url;
        done(true);
    });
    files.reveal(weirdPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
    ASSERT_EQ(fake.shown.size(), 1);
    // Decoding must give back the exact path; the next check makes sure that it was encoded on the
    // way.
    EXPECT_EQ(QUrl(fake.shown[0]).toLocalFile(), weirdPath);
    EXPECT_TRUE(fake.shown[0].startsWith("file:///tmp/Corvilant%20shots/"));
    // Leaves time for a fallback that comes late, before its absence is checked.
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty()) << "no fallback when the call succeeds";

    peer.unregisterService(DBusFileManager::service);
    peer.unregisterObject(DBusFileManager::path);
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

TEST(DBusFileManagerX11Test, OpensTheFolderWhenNoFileManagerAnswers) {
    // The fallback is only tested if nobody owns the name, so the fake of the test above has to be
    // unregistered by now.
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(DBusFileManager::service));
    QList<QUrl> opened;
    const DBusFileManager::Opener opener = [&](const QUrl& url, std::function<void(bool)> done) {
        opened << url;
        done(true);
    };
    int failures = 0;

    DBusFileManager onBus(QDBusConnection::sessionBus(), opener);
    onBus.onFailure = [&] { ++failures; };
    onBus.reveal(weirdPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
    // No connection was made under this name, so this object is a disconnected one and the call
    // fails without a bus.
    DBusFileManager noBus(QDBusConnection(QStringLiteral("not connected")), opener);
    noBus.reveal(weirdPath);

    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/Corvilant shots"));
    // Both requests open the folder that holds the file, not the file. The second is checked
    // without waiting, so with no bus the opener must have run before reveal returned.
    EXPECT_EQ(opened, (QList<QUrl>{folder, folder}));
    EXPECT_EQ(failures, 0);
}

namespace {

// Global because a Qt message handler is a plain function pointer and can't capture anything.
QStringList messages;

void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& text) {
    messages << QString::fromLatin1(context.category) + QStringLiteral(": ") + text;
}

} // namespace

// The session's xdg-open finds no way to open a folder: one line and one
// failure per request, whether revealing a file or opening a folder.
TEST(DBusFileManagerX11Test, WhenNothingCanShowItItSaysSoOnce) {
    DBusFileManager files;
    int failures = 0;
    files.onFailure = [&] { ++failures; };
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    files.reveal(weirdPath);
    // The result is kept instead of asserted, since an early return would leave the handler
    // installed for the tests that follow. Waiting here also fixes the order of the two log lines.
    const bool revealed = QTest::qWaitFor([&] { return failures == 1; }, 20000);
    files.openFolder(QStringLiteral("/tmp"));
    const bool opened = QTest::qWaitFor([&] { return failures == 2; }, 20000);
    // Time for a second line or a second failure from the same request to show up, which the exact
    // comparisons below would catch.
    QTest::qWait(300);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(revealed);
    EXPECT_TRUE(opened);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(messages, (QStringList{"corvilant.files: No file manager could show /tmp/Corvilant shots",
                                     "corvilant.files: No file manager could show /tmp"}));
}

#include "DBusFileManagerX11Test.moc"
