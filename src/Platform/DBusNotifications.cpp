/*
 * Sends desktop notifications over D-Bus and reports through callbacks whether the server took
 * them. The server's capabilities are fetched first: until they arrive, permission requests
 * collect in m_waiting and notifications in m_queued, and one reply settles both lists. With
 * capabilities cached in m_capabilities, deliver() goes straight to send(). A failed or overdue
 * Notify that has an outcome callback clears the cache, so the next request asks the server again.
 * Callbacks run from the event loop, not from inside the public call that registered them.
 */
#include "Platform/DBusNotifications.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>
#include <QVariantMap>

namespace {

// The "image-data" hint: (width, height, rowstride, has alpha, bits per
// sample, channels, RGBA bytes).
struct ImageData {
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

// The order of the fields is the wire format, (iiibiiay) in D-Bus terms. The reading operator has
// to follow the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const ImageData& image) {
    arg.beginStructure();
    arg << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
        << image.channels << image.data;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, ImageData& image) {
    arg.beginStructure();
    arg >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    arg.endStructure();
    return arg;
}

} // namespace

Q_DECLARE_METATYPE(ImageData)

namespace {

// Small enough for the bus; servers show a thumbnail anyway.
constexpr int hintImageSide = 256;

// Gives nothing for a null image, so the hint is left out. Larger images are scaled to fit the
// square with their proportions kept: 1024 by 512 becomes 256 by 128. Smaller ones keep their
// size.
std::optional<ImageData> imageHint(const QImage& source) {
    if (source.isNull())
        return std::nullopt;
    QImage image = source.width() > hintImageSide || source.height() > hintImageSide
                       ? source.scaled(hintImageSide, hintImageSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : source;
    // This format stores the bytes as R, G, B, A whatever the machine's byte order, which is what
    // the default 8 bits and 4 channels in ImageData describe.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull())
        return std::nullopt;
    ImageData data;
    data.width = image.width();
    data.height = image.height();
    data.rowStride = int(image.bytesPerLine());
    // This constructor copies the pixels, so the data outlives the local image. Its size is
    // rowStride times height: a 256 by 128 image has rows of 1024 bytes and 131072 bytes in all.
    data.data = QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    return data;
}

} // namespace

std::unique_ptr<Notifications> Notifications::createDefault() {
    return std::make_unique<DBusNotifications>();
}

DBusNotifications::DBusNotifications(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {
    // Has to happen before the first Notify with an image: QtDBus cannot marshal the struct inside
    // a variant until its type is registered.
    qDBusRegisterMetaType<ImageData>();
}

QString DBusNotifications::bodyText(const QString& body, const QStringList& capabilities) {
    if (!capabilities.contains(QStringLiteral("body-markup")))
        return body;
    // A recognised QR payload or file name is text, never markup.
    QString escaped;
    // One pass over the original characters, so the ampersands that the escapes bring in are not
    // escaped again: "R&D" becomes "R&amp;D" and no more.
    escaped.reserve(body.size());
    for (const QChar c : body) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void DBusNotifications::requestAuthorization(std::function<void(Failure)> answer) {
    // The answer is known but still queued, so callers see the same order of events whether or not
    // the capabilities are cached.
    if (m_capabilities) {
        QMetaObject::invokeMethod(
            this, [answer = std::move(answer)] { answer(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    m_waiting.push_back(std::move(answer));
    fetchCapabilities();
}

void DBusNotifications::fetchCapabilities() {
    if (m_fetching)
        return;
    // Ends a fetch, successful or not. m_fetching is cleared first, so that a callback which calls
    // back into this object can start a new fetch.
    const auto finish = [this](std::optional<QStringList> capabilities, const QString& error) {
        m_fetching = false;
        // Without an answer it is asked again next time: the server may start later.
        m_capabilities = capabilities;
        // Both lists are emptied before any callback runs. A callback may add entries, which then
        // wait for the next fetch instead of changing a list while it is being walked.
        auto waiting = std::exchange(m_waiting, {});
        auto queued = std::exchange(m_queued, {});
        const Failure failure = capabilities ? Failure() : Failure(error);
        for (auto& answer : waiting)
            answer(failure);
        for (const Pending& notification : queued) {
            if (capabilities)
                send(notification);
            else if (notification.outcome)
                notification.outcome(failure);
        }
    };
    // The failure is queued instead of reported here. m_fetching stays set until then, so requests
    // made in between join this attempt.
    if (!m_bus.isConnected()) {
        m_fetching = true;
        QString error = m_bus.lastError().message();
        if (error.isEmpty())
            error = QStringLiteral("no session bus");
        QMetaObject::invokeMethod(
            this, [finish, error] { finish(std::nullopt, error); }, Qt::QueuedConnection);
        return;
    }
    m_fetching = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, answerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, finish] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError())
            finish(std::nullopt, reply.error().name() + QStringLiteral(": ") + reply.error().message());
        else
            finish(reply.value(), {});
    });
}

void DBusNotifications::deliver(const QString& title, const std::optional<QString>& body, const QImage& image,
                                std::function<void(Failure)> outcome) {
    Pending notification{title, body, image, std::move(outcome)};
    if (!m_capabilities) {
        // The body can only be written once the server said whether it reads markup.
        m_queued.push_back(std::move(notification));
        fetchCapabilities();
        return;
    }
    send(notification);
}

void DBusNotifications::send(const Pending& notification) {
    const QStringList capabilities = m_capabilities.value_or(QStringList());
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    QVariantMap hints;
    if (const auto hint = imageHint(notification.image))
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(*hint));
    // The summary is plain text in the protocol; the body may be markup.
    call << appName << uint(0) << QString() << notification.title
         << bodyText(notification.body.value_or(QString()), capabilities) << QStringList() << hints << int(-1);
    // Waited for well past the bound: a late answer still says whether the
    // server showed it.
    const QDBusPendingCall pending = m_bus.asyncCall(call, lateAnswerTimeoutMs);
    // Without an outcome nobody is told of a failure, so no reply is watched: a late notification
    // stays on screen and the cached capabilities are kept.
    if (!notification.outcome)
        return;
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    // Two clocks run from here: this timer reports failure after 1.5 s, while the call itself may
    // be answered for up to 60 s. The timer belongs to the watcher and goes with it.
    auto* bound = new QTimer(watcher);
    bound->setSingleShot(true);
    connect(bound, &QTimer::timeout, this, [this, outcome = notification.outcome] {
        // Hangs or went away: learn its capabilities afresh next time.
        m_capabilities.reset();
        outcome(QStringLiteral("no answer within %1 ms").arg(answerTimeoutMs));
    });
    bound->start(answerTimeoutMs);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, bound, outcome = notification.outcome] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                // A stopped timer means the failure was already reported, so outcome must not run
                // again. A reply after 400 ms finds the timer active and reports success; one
                // after 5 s only has its notification closed.
                if (!bound->isActive()) {
                    // The message was told another way meanwhile: shown twice
                    // it would read as two events.
                    if (!reply.isError())
                        close(reply.value());
                    return;
                }
                // Stopped before the callback, as deleteLater leaves the timer alive until control
                // returns to the event loop.
                bound->stop();
                if (!reply.isError()) {
                    outcome(std::nullopt);
                    return;
                }
                m_capabilities.reset();
                outcome(reply.error().name() + QStringLiteral(": ") + reply.error().message());
            });
}

void DBusNotifications::close(uint id) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, service, QStringLiteral("CloseNotification"));
    call << id;
    m_bus.asyncCall(call, answerTimeoutMs);
}
