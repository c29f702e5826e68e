/*
 * Follows the X11 clipboard over a connection of its own and fetches its data without waiting on
 * the owner. Each change of owner clears what was known; a new owner is asked for its targets,
 * whose MIME names, with the file list if there is one, become the contents whenKnown hands out.
 * Questions stand in one queue and only its front is in progress: startNext asks, selection and
 * property events lead to a read, answerArrived collects it, and finishFront delivers the result
 * and starts the next. A generation count exposes answers that belong to an earlier owner.
 */
#include "Platform/X11ClipboardOffers.h"

#include "Platform/X11Connection.h"
#include "Support/FutureContinuation.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QtConcurrent>
#include <QtEndian>

#include <cstdlib>
#include <memory>

#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

namespace {

// Runs f from the event loop of the context's thread, so a callback cannot re-enter the queue code
// that is delivering to it. With a null context f is dropped.
template <typename F> void later(QObject* context, F f) {
    if (context)
        QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

QList<QUrl> uriList(const QByteArray& list) {
    QList<QUrl> urls;
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
            urls << QUrl::fromEncoded(trimmed);
    }
    return urls;
}

} // namespace

// Null without X11 or when the setup failed. The one attempt is used up only once the application
// object and a connection exist, so an earlier call does not spoil a later one. The application
// owns the object, and the QPointer turns null when it goes.
ClipboardOffers* ClipboardOffers::shared() {
    static QPointer<ClipboardOffers> instance;
    static bool tried = false;
    if (!tried && qGuiApp && X11Connection::available()) {
        tried = true;
        auto* offers = new X11ClipboardOffers(qGuiApp);
        if (offers->isValid())
            instance = offers;
        else
            delete offers;
    }
    return instance;
}

X11ClipboardOffers::X11ClipboardOffers(QObject* parent) : ClipboardOffers(parent) {
    m_connection = xcb_connect(nullptr, nullptr);
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    m_xfixesEvent = xfixes->first_event;
    // XFIXES requires the client to announce its version before other requests; the answer itself
    // is not needed, only freed.
    std::free(
        xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr));

    m_clipboard = intern("CLIPBOARD");
    m_targets = intern("TARGETS");
    m_incr = intern("INCR");
    for (int i = 0; i < 4; ++i)
        m_properties.push_back(intern("CORVILANT_CLIPBOARD_" + QByteArray::number(m_propertyNames++)));

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    // Property changes on this unmapped window announce the steps of an incremental transfer.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    // Selected before the owner is asked for, so that a change between the two still arrives as an
    // event.
    xcb_xfixes_select_selection_input(m_connection, window, m_clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    auto* owner = xcb_get_selection_owner_reply(m_connection,
                                                xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
    if (!owner)
        return;
    const xcb_window_t current = owner->owner;
    std::free(owner);
    // Set only once the whole setup has worked; the early returns above leave it untouched.
    m_window = window;

    m_timeout.setSingleShot(true);
    m_timeout.setInterval(answerTimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &X11ClipboardOffers::abandonFront);
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ClipboardOffers::readEvents);
    ownerChanged(current);
    // The replies awaited above may have read events into xcb's queue already, and the socket
    // would not signal those again.
    readEvents();
}

X11ClipboardOffers::~X11ClipboardOffers() {
    // The notifier goes first because disconnecting closes the descriptor it watches.
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

xcb_atom_t X11ClipboardOffers::intern(const QByteArray& name) {
    auto* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

QString X11ClipboardOffers::atomName(xcb_atom_t atom) {
    auto* reply = xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr);
    if (!reply)
        return {};
    const QString name =
        QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

// Answers at once, though still through the event loop, when the contents are known. Otherwise the
// request waits in m_waiting, which a change of owner does not clear, so it gets the contents of
// whichever owner is learned first.
void X11ClipboardOffers::whenKnown(QObject* context, std::function<void(Contents)> done) {
    if (m_contents) {
        later(context, [done = std::move(done), contents = *m_contents] { done(contents); });
        return;
    }
    m_waiting.emplace_back(context, std::move(done));
}

// The limit is in bytes. The handler gets nothing when the transfer timed out, was too long or
// lost its owner, and an empty array when the owner refused the type. The question waits its turn
// behind those already queued.
void X11ClipboardOffers::fetch(const QString& type, qint64 limit, QObject* context, DataHandler done) {
    Transfer transfer;
    transfer.target = intern(type.toLatin1());
    transfer.limit = limit;
    transfer.context = context;
    transfer.done = std::move(done);
    m_transfers.push_back(std::move(transfer));
    startNext();
    // intern() waited for a reply and may have queued events that the socket no longer signals.
    readEventsSoon();
}

void X11ClipboardOffers::readEventsSoon() {
    if (m_readQueued)
        return;
    m_readQueued = true;
    QMetaObject::invokeMethod(this, &X11ClipboardOffers::readEvents, Qt::QueuedConnection);
}

void X11ClipboardOffers::readEvents() {
    // Cleared first, so that a request made during this pass queues another one.
    m_readQueued = false;
    if (!m_connection)
        return;
    // Replies to the few requests made here (atoms) leave events queued:
    // everything queued is read, not only what the socket says. Answers are
    // taken one per pass: a fast owner has its next step ready by the time
    // one is read, and the app's own events come first.
    bool answered = answerArrived();
    while (!answered) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event) {
            answered = answerArrived(); // read in with the last events
            break;
        }
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        // The top bit marks events sent by a client, as an owner's SelectionNotify is; without the
        // mask such answers would go unrecognised.
        const uint8_t type = event->response_type & 0x7f;
        if (type == m_xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
            if (e->selection == m_clipboard)
                ownerChanged(e->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ? e->owner
                                                                                          : XCB_NONE);
        } else if (type == XCB_SELECTION_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (e->requestor == m_window && e->selection == m_clipboard)
                selectionNotify(e->target, e->property);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (e->window == m_window && e->state == XCB_PROPERTY_NEW_VALUE)
                propertyNewValue(e->atom);
        }
        answered = answerArrived();
    }
    // Stopping after an answer can leave events in xcb's queue with the socket silent, so another
    // pass is queued to take them.
    if (answered)
        readEventsSoon();
    xcb_flush(m_connection);
}

// Only the front can have been started, so it alone has a read to discard and a property to give
// up. The handlers still waiting get nothing. Without an owner the contents are known at once, and
// empty.
void X11ClipboardOffers::ownerChanged(xcb_window_t owner) {
    ++m_generation;
    m_contents.reset();
    // Whatever was asked of the old owner is not the clipboard's any more.
    std::deque<Transfer> asked = std::move(m_transfers);
    m_transfers.clear();
    m_timeout.stop();
    if (!asked.empty() && asked.front().started)
        forget(asked.front());
    for (Transfer& transfer : asked)
        later(transfer.context.data(), [done = std::move(transfer.done)] { done(std::nullopt); });
    if (owner == XCB_NONE)
        setContents({});
    else
        learnTargets();
}

void X11ClipboardOffers::learnTargets() {
    const quint64 generation = m_generation;
    Transfer transfer;
    transfer.target = m_targets;
    transfer.limit = listLimit;
    transfer.context = this;
    transfer.done = [this, generation](std::optional<QByteArray> data) {
        // The handler runs later than the answer: if it was asked in generation 3 and a new owner
        // has made it 4 by then, the old list must not be taken for the new one.
        if (generation == m_generation)
            targetsArrived(std::move(data));
    };
    m_transfers.push_back(std::move(transfer));
    startNext();
}

// The data is an array of 32-bit atoms, so 20 bytes name five targets; names past the first 256
// are not looked up. Missing or refused data leaves the formats empty, and the contents still
// become known, so those waiting are answered.
void X11ClipboardOffers::targetsArrived(std::optional<QByteArray> data) {
    Contents contents;
    if (data) {
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(data->constData());
        const qsizetype count = data->size() / qsizetype(sizeof(xcb_atom_t));
        // The names in one round trip to the server.
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        for (qsizetype i = 0; i < count && i < 256; ++i)
            cookies.push_back(xcb_get_atom_name(m_connection, atoms[i]));
        for (const auto cookie : cookies) {
            auto* reply = xcb_get_atom_name_reply(m_connection, cookie, nullptr);
            if (!reply)
                continue;
            const QString name =
                QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
            std::free(reply);
            // MIME types only; X's own names (TARGETS, UTF8_STRING, ...) say nothing of images.
            if (name.contains(u'/') && !contents.formats.contains(name))
                contents.formats << name;
        }
    }
    readEventsSoon();
    if (!contents.formats.contains(QStringLiteral("text/uri-list"))) {
        setContents(std::move(contents));
        return;
    }
    const quint64 generation = m_generation;
    fetch(QStringLiteral("text/uri-list"), listLimit, this,
          [this, generation, contents](std::optional<QByteArray> list) mutable {
              // Checked again here and after the parsing, since the owner may change during either
              // wait.
              if (generation != m_generation)
                  return;
              // A copy of a large folder lists hundreds of thousands of files.
              continueLater(QtConcurrent::run(uriList, list.value_or(QByteArray())), this,
                            [this, generation, contents](QList<QUrl> urls) mutable {
                                if (generation != m_generation)
                                    return;
                                contents.urls = std::move(urls);
                                setContents(std::move(contents));
                            });
          });
}

void X11ClipboardOffers::setContents(Contents contents) {
    m_contents = std::move(contents);
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& [context, done] : waiting)
        later(context, [done = std::move(done), contents = *m_contents] { done(contents); });
}

// Does nothing while the front is in progress, so it may be called after every push or pop.
void X11ClipboardOffers::startNext() {
    if (m_transfers.empty() || m_transfers.front().started)
        return;
    Transfer& transfer = m_transfers.front();
    transfer.started = true;
    // A property of its own per question: a late answer to one given up
    // never passes for the next.
    transfer.slot = m_nextProperty++ % m_properties.size();
    transfer.property = m_properties[transfer.slot];
    xcb_delete_property(m_connection, m_window, transfer.property);
    xcb_convert_selection(m_connection, m_window, m_clipboard, transfer.target, transfer.property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    m_timeout.start();
}

// Takes the front off before starting the next, since startNext looks only at the front. A read
// still under way is discarded, or its reply would stay in xcb's memory.
void X11ClipboardOffers::finishFront(std::optional<QByteArray> data) {
    if (m_transfers.empty())
        return;
    Transfer transfer = std::move(m_transfers.front());
    m_transfers.pop_front();
    m_timeout.stop();
    if (transfer.reading)
        xcb_discard_reply(m_connection, transfer.read.sequence);
    later(transfer.context.data(), [done = std::move(transfer.done), data = std::move(data)] { done(data); });
    startNext();
}

void X11ClipboardOffers::abandonFront() {
    if (m_transfers.empty())
        return;
    if (m_transfers.front().started)
        forget(m_transfers.front());
    finishFront(std::nullopt);
}

// Clears the reading flag, so that finishFront does not discard the same reply twice. The names
// first end in 0 to 3; giving up slot 2 then puts a name ending in 4 there.
void X11ClipboardOffers::forget(Transfer& transfer) {
    if (transfer.reading)
        xcb_discard_reply(m_connection, transfer.read.sequence);
    transfer.reading = false;
    // The owner may still answer, or wait to send more: its property is left
    // as it is (deleting it would ask for the next step) and later questions
    // get one of their own.
    m_properties[transfer.slot] = intern("CORVILANT_CLIPBOARD_" + QByteArray::number(m_propertyNames++));
}

// The length is counted in 4-byte words. With 10 bytes allowed, 10 / 4 + 1 asks for 3 words, or 12
// bytes: a 13-byte value leaves one byte over, and an 11-byte value arrives whole but exceeds the
// allowance, so answerArrived turns both away.
void X11ClipboardOffers::readProperty(Transfer& transfer) {
    // A word more than may be taken: whatever is left beyond it says the
    // value is too long. Read when it comes, without waiting for it here.
    const qint64 allowance = transfer.limit - transfer.data.size();
    transfer.read = xcb_get_property(m_connection, 0, m_window, transfer.property, XCB_GET_PROPERTY_TYPE_ANY,
                                     0, uint32_t(std::min<qint64>(allowance / 4 + 1, UINT32_MAX / 4)));
    transfer.reading = true;
    xcb_flush(m_connection);
}

// Only the first answer to a question comes this way; once a transfer is incremental or being
// read, further notices are ignored. The target and property must both match, which keeps out late
// answers to other questions.
void X11ClipboardOffers::selectionNotify(xcb_atom_t target, xcb_atom_t property) {
    if (m_transfers.empty() || !m_transfers.front().started || m_transfers.front().incr ||
        m_transfers.front().reading)
        return;
    Transfer& transfer = m_transfers.front();
    if (target != transfer.target)
        return;
    if (property == XCB_NONE) {
        finishFront(QByteArray()); // refused
        return;
    }
    if (property == transfer.property)
        readProperty(transfer);
}

// Serves incremental transfers alone. For a plain answer the owner writes the property before it
// sends SelectionNotify, and that notice starts the read, so the earlier property event is passed
// over.
void X11ClipboardOffers::propertyNewValue(xcb_atom_t property) {
    if (!m_transfers.empty() && m_transfers.front().incr && !m_transfers.front().reading &&
        property == m_transfers.front().property)
        readProperty(m_transfers.front());
}

bool X11ClipboardOffers::answerArrived() {
    if (m_transfers.empty() || !m_transfers.front().reading)
        return false;
    Transfer& transfer = m_transfers.front();
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    // Polls without blocking; false means the reply is not here yet. A failed request also counts
    // as arrived, with a null reply, and ends in abandonFront below.
    if (!xcb_poll_for_reply(m_connection, transfer.read.sequence, &answer, &error))
        return false;
    transfer.reading = false;
    std::free(error);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        static_cast<xcb_get_property_reply_t*>(answer), &std::free);
    // What earlier steps brought counts against the limit: with 1000 bytes allowed and 900 held, a
    // step of 101 ends the transfer.
    const qint64 allowance = transfer.limit - transfer.data.size();
    if (!reply || reply->bytes_after > 0 || xcb_get_property_value_length(reply.get()) > allowance) {
        abandonFront(); // gone, or more than may be taken
        return true;
    }
    const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    if (!transfer.incr && reply->type == m_incr) {
        // It names the least it will send: more than may be taken is refused
        // before a byte of it is asked for.
        const qint64 announced = length >= 4 ? qFromUnaligned<quint32>(value) : 0;
        if (announced > transfer.limit) {
            abandonFront();
            return true;
        }
        // Room for all it may send, taken only as it comes: growing the
        // buffer as it fills would copy hundreds of megabytes on the way.
        transfer.data.reserve(transfer.limit);
        // From here on propertyNewValue, not selectionNotify, starts the reads.
        transfer.incr = true;
        // Deleting the property asks for the first step; silence is counted
        // from each step.
        xcb_delete_property(m_connection, m_window, transfer.property);
        xcb_flush(m_connection);
        m_timeout.start();
        return true;
    }
    // Asks for the next step (or, after the last, tidies up).
    xcb_delete_property(m_connection, m_window, transfer.property);
    xcb_flush(m_connection);
    // A plain value is complete in one read, while an incremental one ends with an empty step.
    // finishFront removes the entry that transfer refers to, so the reference must not be used
    // after it.
    if (!transfer.incr) {
        finishFront(QByteArray(value, length));
    } else if (length == 0) {
        finishFront(std::move(transfer.data));
    } else {
        transfer.data.append(value, length);
        m_timeout.start();
    }
    return true;
}
