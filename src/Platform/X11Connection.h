#pragma once

#include <QByteArray>

#include <xcb/xcb.h>

// Access to the X server through Qt's own xcb connection, so that our requests
// are ordered with Qt's and events arrive in Qt's native event filters.
//
// Every platform service lives in this folder behind a small interface of its
// own (e.g. ScreenCapture, WindowListSource, GlobalShortcuts) with an X11
// implementation next to it; the rest of the system includes only the
// interfaces, so another backend can be added without touching callers.
namespace X11Connection {

// Null when the application does not run on the xcb platform.
xcb_connection_t* connection();
bool available();
xcb_window_t rootWindow();
xcb_screen_t* screen();
// Interned once per name and cached; XCB_ATOM_NONE on failure.
xcb_atom_t atom(const QByteArray& name);

} // namespace X11Connection
