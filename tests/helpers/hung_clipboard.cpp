// Takes the CLIPBOARD selection and misbehaves as a hung or hostile program
// would. Prints "owner" once it owns the selection, then serves until killed.
//   hung_clipboard                 never answers any request (TARGETS included)
//   hung_clipboard TYPE...         lists these types but never sends their data
//   hung_clipboard [options] TYPE...
//     --incr BYTES    sends the data in INCR steps, BYTES in all (zeros)
//     --chunk BYTES   the size of each step (default 1 MB)
//     --pause MS      waits this long before each step (default 0)
//     --announce N    the size the INCR answer announces (default BYTES)
//     --eager         writes step after step once the first is asked for,
//                     without waiting for the requestor to take each (a flood)
// Prints "asked TYPE" for each data request and "sent N" as INCR data goes
// out (N: the bytes sent so far in that transfer; after each step that
// passes a multiple of 64 KiB, and after the last).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void notify(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t answer{};
    answer.response_type = XCB_SELECTION_NOTIFY;
    answer.time = request.time;
    answer.requestor = request.requestor;
    answer.selection = request.selection;
    answer.target = request.target;
    answer.property = property;
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
}

struct Transfer {
    xcb_atom_t type = 0;
    long long sent = 0;
    bool done = false;
    bool flowing = false;
};

} // namespace

int main(int argc, char** argv) {
    long long total = -1, chunk = 1 << 20, announce = -1;
    int pauseMs = 0;
    bool eager = false;
    std::vector<std::string> types;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--incr" && i + 1 < argc)
            total = std::atoll(argv[++i]);
        else if (arg == "--chunk" && i + 1 < argc)
            chunk = std::atoll(argv[++i]);
        else if (arg == "--pause" && i + 1 < argc)
            pauseMs = std::atoi(argv[++i]);
        else if (arg == "--eager")
            eager = true;
        else if (arg == "--announce" && i + 1 < argc)
            announce = std::atoll(argv[++i]);
        else
            types.push_back(arg);
    }
    if (announce < 0)
        announce = total;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD"), targets = intern(c, "TARGETS"),
                     incr = intern(c, "INCR");
    std::vector<xcb_atom_t> offered{targets};
    for (const std::string& type : types)
        offered.push_back(intern(c, type));
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    if (!owner || owner->owner != window)
        return 1;
    std::free(owner);
    std::printf("owner\n");
    std::fflush(stdout);

    const std::vector<char> zeros(size_t(chunk > 0 ? chunk : 1), 0);
    // INCR transfers under way, by requestor and property.
    std::map<std::pair<xcb_window_t, xcb_atom_t>, Transfer> transfers;
    const auto step = [&](xcb_window_t requestor, xcb_atom_t property, Transfer& transfer) {
        if (pauseMs > 0)
            usleep(useconds_t(pauseMs) * 1000);
        const long long size = std::min(chunk, total - transfer.sent);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, transfer.type, 8, uint32_t(size),
                            zeros.data());
        if (transfer.sent / 65536 != (transfer.sent + size) / 65536 || size == 0) {
            std::printf("sent %lld\n", transfer.sent + size);
            std::fflush(stdout);
        }
        transfer.sent += size;
        transfer.done = size == 0;
    };
    for (;;) {
        // An eager owner writes step after step without waiting to be asked.
        bool flowing = false;
        for (auto& [key, transfer] : transfers) {
            if (transfer.flowing && !transfer.done) {
                step(key.first, key.second, transfer);
                flowing = true;
            }
        }
        xcb_flush(c);
        xcb_generic_event_t* event = flowing ? xcb_poll_for_event(c) : xcb_wait_for_event(c);
        if (xcb_connection_has_error(c))
            break;
        if (!event)
            continue;
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_SELECTION_REQUEST && !types.empty()) {
            const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            const xcb_atom_t property = request.property ? request.property : request.target;
            if (request.target == targets) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                    uint32_t(offered.size()), offered.data());
                notify(c, request, property);
            } else {
                std::string name = "?";
                for (size_t i = 1; i < offered.size(); ++i)
                    if (offered[i] == request.target)
                        name = types[i - 1];
                std::printf("asked %s\n", name.c_str());
                if (total >= 0) {
                    // The requestor's deletions ask for each step.
                    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    xcb_change_window_attributes(c, request.requestor, XCB_CW_EVENT_MASK, &mask);
                    const uint32_t size = uint32_t(announce > 0xffffffffLL ? 0xffffffffLL : announce);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1,
                                        &size);
                    notify(c, request, property);
                    transfers[{request.requestor, property}] = Transfer{request.target, 0, false, false};
                }
                std::fflush(stdout);
            }
        } else if (kind == XCB_PROPERTY_NOTIFY) {
            const auto* e = reinterpret_cast<xcb_property_notify_event_t*>(event);
            const auto found = transfers.find({e->window, e->atom});
            if (e->state == XCB_PROPERTY_DELETE && found != transfers.end()) {
                Transfer& transfer = found->second;
                if (transfer.done)
                    transfers.erase(found);
                else if (eager)
                    transfer.flowing = true;
                else
                    step(e->window, e->atom, transfer);
            }
        }
        std::free(event);
    }
    return 0;
}
