/*
 * Switches the login item on or off and reads its status, keeping no copy.
 */
#include "App/LaunchAtLogin.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "corvilant.login")

namespace LaunchAtLogin {

bool set(bool enabled) {
    return set(LoginItem::mainApp(), enabled);
}

bool set(LoginItem& item, bool enabled) {
    QString error;
    // Only the chosen call runs; it gets the string that is logged on failure.
    const bool ok = enabled ? item.registerApp(&error) : item.unregisterApp(&error);
    if (!ok)
        qCCritical(lcLogin, "Launch at login: %s", qUtf8Printable(error));
    return ok;
}

LoginItemStatus status() {
    return LoginItem::mainApp().status();
}

} // namespace LaunchAtLogin
