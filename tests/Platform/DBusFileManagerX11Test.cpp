#include "Platform/DBusFileManager.h"

#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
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
    void ShowItems(const QStringList& uris, const QString& /*startupId*/) { shown = uris; }
};

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

const QString weirdPath = QStringLiteral("/tmp/Corvilant shots/My Shot #1 \"ă\" $(touch x).png");

} // namespace

TEST(DBusFileManagerX11Test, ShowsTheFileByUrlThroughTheFileManager) {
    QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
    ASSERT_TRUE(peer.isConnected());
    FakeFileManager fake;
    ASSERT_TRUE(peer.registerObject(DBusFileManager::path, &fake, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(peer.registerService(DBusFileManager::service));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    DBusFileManager files;
    files.reveal(weirdPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.shown.isEmpty(); }, 5000));
    ASSERT_EQ(fake.shown.size(), 1);
    EXPECT_EQ(QUrl(fake.shown[0]).toLocalFile(), weirdPath);
    EXPECT_TRUE(fake.shown[0].startsWith("file:///tmp/Corvilant%20shots/"));
    QTest::qWait(50);
    EXPECT_TRUE(catcher.opened.isEmpty()) << "no fallback when the call succeeds";

    QDesktopServices::unsetUrlHandler("file");
    peer.unregisterService(DBusFileManager::service);
    peer.unregisterObject(DBusFileManager::path);
    QDBusConnection::disconnectFromBus("fake-file-manager");
}

TEST(DBusFileManagerX11Test, OpensTheFolderWhenNoFileManagerAnswers) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(DBusFileManager::service));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");

    DBusFileManager onBus;
    onBus.reveal(weirdPath);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.opened.isEmpty(); }, 5000));
    DBusFileManager noBus(QDBusConnection(QStringLiteral("not connected")));
    noBus.reveal(weirdPath);

    const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/Corvilant shots"));
    EXPECT_EQ(catcher.opened, (QList<QUrl>{folder, folder}));
    QDesktopServices::unsetUrlHandler("file");
}

#include "DBusFileManagerX11Test.moc"
