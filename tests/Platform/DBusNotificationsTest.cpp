/*
 * Checks desktop notifications against a server played by the test itself on a private bus. The
 * client learns the server's capabilities, uses them to decide whether the body needs escaping,
 * and then sends Notify; the fake records what arrives and can refuse it. Server and client have
 * separate connections but share this thread, so answers arrive only while a wait runs the event
 * loop. The fixture gives each test a bus of its own and closes both connections afterwards.
 */
#include "Platform/DBusNotifications.h"

#include "support/PrivateBus.h"
#include "support/QtPrinting.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

TEST(DBusNotifications, BodyIsEscapedOnlyForServersThatReadMarkup) {
    // Holds tags as well as a bare ampersand, so both kinds of escaping show. Without body-markup
    // the same text must pass unchanged, or users would read the entities.
    const QString payload = QStringLiteral("<b>x</b> & y");
    EXPECT_EQ(DBusNotifications::bodyText(payload, {QStringLiteral("body"), QStringLiteral("body-markup")}),
              QStringLiteral("&lt;b&gt;x&lt;/b&gt; &amp; y"));
    EXPECT_EQ(DBusNotifications::bodyText(payload, {QStringLiteral("body")}), payload);
}

// A notification server of our own on a private bus: it records what it is
// sent and advertises the capabilities it is given.
class FakeServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    QList<QStringList> received; // summary, body, whether an image came along
    int capabilityCalls = 0;
    bool refuseNotify = false; // answers Notify with an error

public slots:
    QStringList GetCapabilities() {
        ++capabilityCalls;
        return capabilities;
    }
    uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body,
                const QStringList&, const QVariantMap& hints, int) {
        // Index 0 is the app name, 1 the summary, 2 the body and 3 the image mark. The entry is
        // made before a refusal, so refused notifications count in received as well.
        received.append({app, summary, body, hints.contains(QStringLiteral("image-data")) ? "image" : "-"});
        if (refuseNotify)
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        // The size after appending, so IDs start at 1. After an error reply Qt ignores this return
        // value.
        return uint(received.size());
    }
};

struct PrivateBusTest : ::testing::Test {
    PrivateBus bus;
    QString address;

    void SetUp() override {
        ASSERT_TRUE(bus.start());
        address = bus.address;
    }
    void TearDown() override {
        // Qt keeps connections by name for the whole process. Without this the next test would ask
        // for "server" and get the connection to the bus of the test before.
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(address, name); }
    // The fake server on the bus under the notification service's name.
    bool serve(FakeServer& server) {
        // The local handle may go out of scope: the connection stays open under its name until
        // TearDown. The object comes before the service name, so a client that finds the name can
        // call it.
        QDBusConnection bus = connect(QStringLiteral("server"));
        return bus.isConnected() &&
               bus.registerObject(DBusNotifications::path, &server, QDBusConnection::ExportAllSlots) &&
               bus.registerService(DBusNotifications::service);
    }
    // Whether the client was authorised; nothing when it got no answer.
    static std::optional<bool> authorise(DBusNotifications& notifications, int timeoutMs = 10000) {
        std::optional<bool> granted;
        // A failure that holds nothing means success, hence the negation. Comparing with
        // optional(true) or optional(false) then also tells a refusal from no answer at all.
        notifications.requestAuthorization([&](const Notifications::Failure& failure) { granted = !failure; });
        (void)QTest::qWaitFor([&] { return granted.has_value(); }, timeoutMs);
        return granted;
    }
};

TEST_F(PrivateBusTest, AuthorisedWhenTheServerAnswersAndSendsTheEscapedBody) {
    FakeServer server;
    ASSERT_TRUE(serve(server));

    DBusNotifications notifications(connect(QStringLiteral("client")));
    EXPECT_EQ(authorise(notifications), std::optional<bool>(true));

    QImage image(640, 480, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    notifications.deliver(QStringLiteral("QR Code Copied"), QStringLiteral("<b>hi</b>"), image);
    // No body and no image: the server must get an empty string and no image-data hint.
    notifications.deliver(QStringLiteral("Copied to Clipboard"), std::nullopt);
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 2, 10000);
    EXPECT_EQ(server.received[0], (QStringList{"Corvilant", "QR Code Copied", "&lt;b&gt;hi&lt;/b&gt;", "image"}));
    EXPECT_EQ(server.received[1], (QStringList{"Corvilant", "Copied to Clipboard", "", "-"}));
    // One question serves the authorisation and both deliveries; the answer is kept.
    EXPECT_EQ(server.capabilityCalls, 1);
}

TEST_F(PrivateBusTest, NotAuthorisedWithoutAServer) {
    DBusNotifications notifications(connect(QStringLiteral("client")));
    EXPECT_EQ(authorise(notifications, 30000), std::optional<bool>(false));
}

TEST_F(PrivateBusTest, DeliveryBeforeTheCapabilitiesAreKnownWaitsForThem) {
    FakeServer server;
    server.capabilities = {QStringLiteral("body")};
    ASSERT_TRUE(serve(server));

    DBusNotifications notifications(connect(QStringLiteral("client")));
    // Sent without asking for authorisation first, so the delivery itself has to fetch the
    // capabilities. Escaping before they are known would turn the text into "a &lt; b", which this
    // server would show literally.
    notifications.deliver(QStringLiteral("Text Copied"), QStringLiteral("a < b"));
    QTRY_COMPARE_WITH_TIMEOUT(server.received.size(), 1, 10000);
    // A server without markup gets the text as it is.
    EXPECT_EQ(server.received[0][2], QStringLiteral("a < b"));
}

// Once the server has answered its capabilities, each notification's outcome
// is the server's answer to it; after a refusal the capabilities are asked
// again, as the server may have changed.
TEST_F(PrivateBusTest, EachDeliveryAfterTheCapabilitiesIsToldTheServersAnswer) {
    FakeServer server;
    ASSERT_TRUE(serve(server));

    DBusNotifications notifications(connect(QStringLiteral("client")));
    ASSERT_EQ(authorise(notifications), std::optional<bool>(true));

    std::vector<Notifications::Failure> outcomes;
    // Sends one notification and waits until exactly one more outcome is there, so outcomes.back()
    // belongs to the delivery just made.
    const auto deliver = [&](const QString& title) {
        const size_t before = outcomes.size();
        notifications.deliver(title, std::nullopt, {},
                              [&](const Notifications::Failure& failure) { outcomes.push_back(failure); });
        return QTest::qWaitFor([&] { return outcomes.size() == before + 1; }, 10000);
    };
    ASSERT_TRUE(deliver(QStringLiteral("Copied to Clipboard")));
    EXPECT_FALSE(outcomes.back());
    server.refuseNotify = true;
    ASSERT_TRUE(deliver(QStringLiteral("Image Saved")));
    // An assertion, because the next line reads the text inside. That text must carry the server's
    // own message.
    ASSERT_TRUE(outcomes.back());
    EXPECT_TRUE(outcomes.back()->contains(QStringLiteral("refused"))) << outcomes.back()->toStdString();
    // The refusal alone has not asked again; the count reaches 2 with the delivery after it.
    EXPECT_EQ(server.capabilityCalls, 1);
    server.refuseNotify = false;
    ASSERT_TRUE(deliver(QStringLiteral("Text Copied")));
    EXPECT_FALSE(outcomes.back());
    EXPECT_EQ(server.capabilityCalls, 2);
    // Three and not two, as the refused one was recorded too. None was sent twice.
    EXPECT_EQ(server.received.size(), 3);
}

} // namespace

#include "DBusNotificationsTest.moc"
