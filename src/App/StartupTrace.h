#pragma once

// With CORVILANT_STARTUP_TRACE=1 the app logs, for each step of its start,
// the milliseconds since the process began (the kernel's start time, so the
// first step includes loading the libraries). Silent otherwise.
namespace StartupTrace {

bool enabled();
void mark(const char* step);
// Marks the tray icon's first paint, once it is docked and exposed.
void watchTrayIcon();

} // namespace StartupTrace
