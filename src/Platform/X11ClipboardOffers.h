#pragma once

#include "Platform/ClipboardOffers.h"

#include <QByteArray>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <vector>

#include <xcb/xcb.h>

class QSocketNotifier;

// Over a connection of its own, so that its events and waits never mix with
// Qt's: XFixes tells when the owner changes, then TARGETS (and a file list)
// are asked for by ConvertSelection and read when the answer comes, large
// answers in INCR steps, one step per pass of the event loop.
class X11ClipboardOffers final : public ClipboardOffers {
    Q_OBJECT

public:
    explicit X11ClipboardOffers(QObject* parent = nullptr);
    ~X11ClipboardOffers() override;

    bool isValid() const { return m_window != 0; }

    std::optional<Contents> contents() const override { return m_contents; }
    void whenKnown(QObject* context, std::function<void(Contents)> done) override;
    void fetch(const QString& type, qint64 limit, QObject* context, DataHandler done) override;

    // How long the owner may stay silent before a question is given up.
    static constexpr int answerTimeoutMs = 1000;

private:
    struct Transfer {
        xcb_atom_t target = 0;
        xcb_atom_t property = 0;
        // Its place among m_properties.
        size_t slot = 0;
        qint64 limit = 0;
        QPointer<QObject> context;
        DataHandler done;
        QByteArray data;
        bool incr = false;
        bool started = false;
        // The property's value is asked for, not yet read.
        bool reading = false;
        xcb_get_property_cookie_t read{};
    };

    // The lists asked for here (types, file names): far longer than any real one.
    static constexpr qint64 listLimit = 64 * 1024 * 1024;

    void readEvents();
    // Replies waited for outside readEvents leave events in xcb's queue,
    // which the socket no longer announces.
    void readEventsSoon();
    void ownerChanged(xcb_window_t owner);
    void startNext();
    void finishFront(std::optional<QByteArray> data);
    // Given up before the owner is done with it.
    void abandonFront();
    void forget(Transfer& transfer);
    void selectionNotify(xcb_atom_t target, xcb_atom_t property);
    void propertyNewValue(xcb_atom_t property);
    void readProperty(Transfer& transfer);
    // Takes the value asked for by readProperty once it is there; whether it was.
    bool answerArrived();
    void learnTargets();
    void targetsArrived(std::optional<QByteArray> data);
    void setContents(Contents contents);
    xcb_atom_t intern(const QByteArray& name);
    QString atomName(xcb_atom_t atom);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    uint8_t m_xfixesEvent = 0;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_timeout;
    xcb_atom_t m_clipboard = 0, m_targets = 0, m_incr = 0;
    std::vector<xcb_atom_t> m_properties;
    size_t m_nextProperty = 0;
    int m_propertyNames = 0;
    bool m_readQueued = false;
    // Answers that arrive for an older owner are dropped.
    quint64 m_generation = 0;
    std::optional<Contents> m_contents;
    std::vector<std::pair<QPointer<QObject>, std::function<void(Contents)>>> m_waiting;
    std::deque<Transfer> m_transfers;
};
