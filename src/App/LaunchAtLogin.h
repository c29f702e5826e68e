#pragma once

#include "Platform/LoginItem.h"

// Starting the application when the user logs in. The desktop's login-item
// record is the only state: callers read LaunchAtLogin::status() afresh.
namespace LaunchAtLogin {

// Registers (true) or removes (false) the login item. A failure is logged as
// "Launch at login: <reason>" and returns false; nothing is shown.
bool set(bool enabled);
bool set(LoginItem& item, bool enabled);

LoginItemStatus status();

} // namespace LaunchAtLogin
