#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Desktop notifications. Title and body are plain text; a backend whose
// server reads markup escapes them itself.
class Notifications {
public:
    virtual ~Notifications() = default;

    // Why a notification could not be shown; nothing when it was.
    using Failure = std::optional<QString>;

    // Asks once whether notifications can be shown; `answer` runs later on the
    // GUI thread with nothing when a notification server answered, else why not.
    virtual void requestAuthorization(std::function<void(Failure)> answer) = 0;
    // Shows one notification at once. `image` (may be null) is attached where
    // the server shows images. `outcome`, when given, runs later on the GUI
    // thread: nothing once the server took it, else why it did not, at the
    // latest after a short bound when the server does not answer. A
    // notification the server takes only after that bound is withdrawn.
    virtual void deliver(const QString& title, const std::optional<QString>& body, const QImage& image = {},
                         std::function<void(Failure)> outcome = {}) = 0;

    // The backend of the running session (D-Bus).
    static std::unique_ptr<Notifications> createDefault();
};
