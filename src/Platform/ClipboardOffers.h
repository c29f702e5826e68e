#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// What another client's clipboard offers, learnt without waiting on it: its
// owner may never answer, and Qt's clipboard waits up to 5 s on the GUI thread
// for each question. The answer is cached until the owner changes; every
// question to the owner, and every step of a long answer, gives up after
// about a second of silence.
//
// Only for a clipboard owned by another client: the app's own clipboard is
// read through QClipboard, which answers at once.
class ClipboardOffers : public QObject {
    Q_OBJECT

public:
    struct Contents {
        // MIME types.
        QStringList formats;
        // Read from "text/uri-list" when offered.
        QList<QUrl> urls;
    };
    using DataHandler = std::function<void(std::optional<QByteArray>)>;

    // One per application, on the GUI thread; null where the platform's
    // clipboard answers at once (no X11).
    static ClipboardOffers* shared();

    // What the clipboard offers, as learnt since its owner last changed;
    // nothing while that is still being asked. Never waits.
    virtual std::optional<Contents> contents() const = 0;
    // `done` runs later, from `context`'s thread, once the contents are known
    // (nothing offered when the owner did not answer).
    virtual void whenKnown(QObject* context, std::function<void(Contents)> done) = 0;
    // The data of one type, later, from `context`'s thread. Nothing when the
    // owner stops answering, changes before it is all there, or has more than
    // `limit` bytes to give (refused as soon as it says so, or passes it);
    // empty data when it refuses the type.
    virtual void fetch(const QString& type, qint64 limit, QObject* context, DataHandler done) = 0;

protected:
    using QObject::QObject;
};
