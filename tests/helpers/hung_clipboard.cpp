// Takes the CLIPBOARD selection and never answers a request for it, as a hung
// program would. Prints "owner" once it owns the selection, then waits until
// killed.
//   hung_clipboard
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char name[] = "CLIPBOARD";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    if (!atom)
        return 1;
    xcb_set_selection_owner(c, window, atom->atom, XCB_CURRENT_TIME);
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    if (!owner || owner->owner != window)
        return 1;
    std::free(owner);
    std::free(atom);
    std::printf("owner\n");
    std::fflush(stdout);
    // Every request (TARGETS, data) is read and ignored.
    while (xcb_generic_event_t* event = xcb_wait_for_event(c))
        std::free(event);
    return 0;
}
