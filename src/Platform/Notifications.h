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

    // Asks once whether notifications can be shown; `answer` runs later on the
    // GUI thread with true when a notification server answered.
    virtual void requestAuthorization(std::function<void(bool granted)> answer) = 0;
    // Shows one notification at once; the outcome is not reported. `image`
    // (may be null) is attached where the server shows images.
    virtual void deliver(const QString& title, const std::optional<QString>& body, const QImage& image = {}) = 0;

    // The backend of the running session (D-Bus).
    static std::unique_ptr<Notifications> createDefault();
};
