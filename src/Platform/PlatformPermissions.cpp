/*
 * Answers each permission question by probing the X server over the shared connection, keeping no
 * result between calls. A missing connection, a failed request and an absent extension all come
 * back as false.
 */
#include "Platform/PlatformPermissions.h"

#include "Platform/X11Connection.h"

#include <QString>

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <cstdlib>

PlatformPermissions& PlatformPermissions::system() {
    static X11PlatformPermissions permissions;
    return permissions;
}

bool isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) ==
               0;
}

bool X11PlatformPermissions::canCaptureScreen() {
    if (isWaylandSession())
        return false;
    xcb_connection_t* c = X11Connection::connection();
    if (!c)
        return false;
    // Asks for one pixel with every plane. A refused or failed read leaves the reply null, and
    // free() accepts null, so both outcomes share the lines below.
    auto* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11Connection::rootWindow(), 0, 0, 1, 1, ~0u),
        nullptr);
    const bool ok = reply != nullptr;
    std::free(reply);
    return ok;
}

bool X11PlatformPermissions::canControlInput() {
    return offersInputControl(X11Connection::connection());
}

bool X11PlatformPermissions::offersInputControl(xcb_connection_t* c) {
    if (!c)
        return false;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (!xtest || !xtest->present)
        return false;
    const xcb_query_extension_reply_t* xinput = xcb_get_extension_data(c, &xcb_input_id);
    if (!xinput || !xinput->present)
        return false;
    // Presence alone would also admit a 1.x server, so the client announces 2.2 and checks the
    // major version the server answers with.
    auto* version = xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
    const bool ok = version && version->major_version >= 2;
    std::free(version);
    return ok;
}
