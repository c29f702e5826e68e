/*
 * Holds key combinations for the whole desktop as X key grabs and turns the presses that arrive
 * into calls to pressed(). The key symbols and modifier bits are loaded first, because grab() uses
 * them to translate a shortcut into key codes and masks; m_grabs records the outcome, and the
 * event filter matches presses against it. A changed keyboard starts a zero-length timer, whose
 * remap() reloads the tables and grabs again. The lock variants to release are worked out from
 * m_masks, so the masks must not change between a grab and the release meant for it.
 */
#include "Platform/X11GlobalShortcuts.h"

#include "Platform/X11Connection.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>

namespace {

// BadAccess of the X core protocol: on a key grab it means that another client holds the
// combination.
constexpr uint8_t badAccess = 10;
// XKB event subtypes (the byte after the response type).
constexpr uint8_t xkbNewKeyboardNotify = 0;
constexpr uint8_t xkbMapNotify = 1;

// Keeps the lowest set bit: 0x18 (Mod1 and Mod2) gives 0x08, and 0 stays 0. A symbol may sit on
// several modifiers, while a grab needs one exact mask.
uint16_t lowestBit(uint16_t mask) {
    return mask & uint16_t(-mask);
}

// Turns Latin capitals into small letters and passes other symbols through, so that a keyboard
// listing XK_A in its first column still matches XK_a in keycodesFor.
uint32_t lowerLetter(uint32_t keysym) {
    return keysym >= XK_A && keysym <= XK_Z ? keysym - XK_A + XK_a : keysym;
}

} // namespace

X11GlobalShortcuts::X11GlobalShortcuts(KeyValueStore& store, QObject* parent)
    : GlobalShortcuts(store, parent), m_connection(X11Connection::connection()),
      m_root(X11Connection::rootWindow()) {
    Q_ASSERT(m_connection);
    const char xkb[] = "XKEYBOARD";
    if (auto* reply = xcb_query_extension_reply(
            m_connection, xcb_query_extension(m_connection, uint16_t(std::strlen(xkb)), xkb), nullptr)) {
        // Without the extension m_xkbFirstEvent stays 0, which turns off the XKB branch of the
        // event filter.
        if (reply->present)
            m_xkbFirstEvent = reply->first_event;
        std::free(reply);
    }
    loadKeyboard();
    // One mapping change arrives as several events: grab again once.
    m_remapTimer.setSingleShot(true);
    m_remapTimer.setInterval(0);
    connect(&m_remapTimer, &QTimer::timeout, this, &X11GlobalShortcuts::remap);
    // Installed last, when the symbols and masks that the filter relies on are loaded.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalShortcuts::~X11GlobalShortcuts() {
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // Done here and not left to the base destructor, from which the ungrab() of this class could
    // no longer be reached.
    releaseAll();
    xcb_flush(m_connection);
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

// Reads the key symbols and the modifier map anew. If either cannot be had, the masks stay at
// their defaults; without m_symbols keycodesFor finds no key, so grabs end as unavailable.
void X11GlobalShortcuts::loadKeyboard() {
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    m_symbols = xcb_key_symbols_alloc(m_connection);

    m_masks = {};
    auto* reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply || !m_symbols) {
        std::free(reply);
        return;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    uint16_t alt = 0, meta = 0, super = 0, numLock = 0;
    // The map lists eight modifiers in the order Shift, Lock, Control, Mod1 to Mod5, with
    // perModifier key codes for each. Index 3 is thus Mod1 with bit 0x08, and at 4 codes per
    // modifier its codes start at codes[12].
    for (int mod = 3; mod < 8; ++mod) { // Mod1…Mod5
        const auto bit = uint16_t(1u << mod);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[mod * perModifier + i];
            if (code == 0)
                continue;
            // Alt and Meta often share a key, one in each column, so both columns are looked at.
            for (int column = 0; column < 2; ++column) {
                switch (xcb_key_symbols_get_keysym(m_symbols, code, column)) {
                case XK_Num_Lock:
                    numLock |= bit;
                    break;
                case XK_Alt_L:
                case XK_Alt_R:
                    alt |= bit;
                    break;
                case XK_Meta_L:
                case XK_Meta_R:
                    meta |= bit;
                    break;
                case XK_Super_L:
                case XK_Super_R:
                    super |= bit;
                    break;
                default:
                    break;
                }
            }
        }
    }
    std::free(reply);
    // Alt wins over Meta where both are mapped; a lone Meta serves as Alt.
    if (alt || meta)
        m_masks.alt = lowestBit(alt ? alt : meta);
    if (super)
        m_masks.super = lowestBit(super);
    if (numLock)
        m_masks.numLock = lowestBit(numLock);
}

void X11GlobalShortcuts::remap() {
    // Grab everything wanted on the new key codes before letting go of the
    // old ones: a press in between would reach whichever window has the
    // focus. A keyboard change comes while the user types (a press on another
    // device announces one), often without moving any key. Grabbing a
    // combination we hold again simply keeps it.
    const QSet<QPair<xcb_keycode_t, uint16_t>> before = heldCombinations();
    // The old combinations have to be collected before this point: the release empties m_grabs,
    // and loadKeyboard may move NumLock to another bit, which changes lockVariants().
    m_keepGrabs = true;
    releaseAll();
    m_keepGrabs = false;
    m_down.clear();
    loadKeyboard();
    syncAll();
    const QSet<QPair<xcb_keycode_t, uint16_t>> after = heldCombinations();
    // If a key moves from code 24 to 38, its combinations with 24 are in before but not in after
    // and are released; those found in both are left untouched.
    for (const auto& [keycode, modifiers] : before) {
        if (!after.contains({keycode, modifiers}))
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
    }
    xcb_flush(m_connection);
}

QSet<QPair<xcb_keycode_t, uint16_t>> X11GlobalShortcuts::heldCombinations() const {
    QSet<QPair<xcb_keycode_t, uint16_t>> held;
    for (const QList<KeyGrab>& keys : m_grabs) {
        for (const KeyGrab& k : keys) {
            for (uint16_t variant : lockVariants())
                held.insert({k.keycode, uint16_t(k.modifiers | variant)});
        }
    }
    return held;
}

// Lists the key codes that carry the symbol. Where some give it unshifted, the others are left
// out, so a grab does not take keys that merely have the symbol in a further column. The array
// from xcb ends with a zero code and is ours to free.
QList<xcb_keycode_t> X11GlobalShortcuts::keycodesFor(uint32_t keysym) const {
    QList<xcb_keycode_t> primary, other;
    if (!m_symbols)
        return {};
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    for (xcb_keycode_t* c = codes; c && *c != XCB_NO_SYMBOL; ++c) {
        // Prefer keys that give the symbol unshifted; keypad digits sit in
        // the second column.
        if (lowerLetter(xcb_key_symbols_get_keysym(m_symbols, *c, 0)) == keysym)
            primary.append(*c);
        else
            other.append(*c);
    }
    std::free(codes);
    return primary.isEmpty() ? other : primary;
}

QList<uint16_t> X11GlobalShortcuts::lockVariants() const {
    QList<uint16_t> variants{0, KeyCodeTable::xLockMask};
    if (m_masks.numLock) {
        variants.append(m_masks.numLock);
        variants.append(uint16_t(m_masks.numLock | KeyCodeTable::xLockMask));
    }
    return variants;
}

// All or nothing: one refused variant releases the whole set, and nothing enters m_grabs. With
// NumLock mapped, a symbol on two key codes takes 2 times 4 = 8 grabs.
GlobalShortcuts::GrabResult X11GlobalShortcuts::grab(const Shortcut& shortcut) {
    const KeyCodeTable::Key* key = KeyCodeTable::byCarbon(shortcut.carbonKeyCode);
    if (!key)
        return GrabResult::unavailable;
    const uint16_t modifiers = KeyCodeTable::xModifiers(shortcut.carbonModifiers, m_masks);
    QList<KeyGrab> keys;
    for (xcb_keycode_t code : keycodesFor(key->keysym))
        keys.append(KeyGrab{code, modifiers});
    if (keys.isEmpty())
        return GrabResult::unavailable; // no key on this keyboard gives the symbol

    // The requests go out together and their answers are collected afterwards, which saves waiting
    // a full round trip for each grab.
    QList<xcb_void_cookie_t> cookies;
    for (const KeyGrab& k : std::as_const(keys)) {
        for (uint16_t variant : lockVariants()) {
            // owner_events false: the press reaches the root window even
            // while one of our own windows has the focus.
            cookies.append(xcb_grab_key_checked(m_connection, 0, m_root, uint16_t(k.modifiers | variant),
                                                k.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool heldElsewhere = false, failed = false;
    for (xcb_void_cookie_t cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            heldElsewhere = heldElsewhere || error->error_code == badAccess;
            failed = true;
            std::free(error);
        }
    }
    if (failed) {
        // Some variants may have been granted; ungrabbing one that was not has no effect in X.
        ungrabKeys(keys);
        if (!heldElsewhere)
            qCWarning(lcShortcuts, "Could not grab %s", qUtf8Printable(shortcut.displayText()));
        return heldElsewhere ? GrabResult::heldElsewhere : GrabResult::unavailable;
    }
    m_grabs.insert(shortcut, keys);
    return GrabResult::grabbed;
}

// take() yields an empty list for a shortcut that was not grabbed, so no key is ungrabbed then.
// The keys leave m_down as well, or the first press after a new grab could pass for a repeat.
void X11GlobalShortcuts::ungrab(const Shortcut& shortcut) {
    const QList<KeyGrab> keys = m_grabs.take(shortcut);
    if (!m_keepGrabs)
        ungrabKeys(keys);
    for (const KeyGrab& k : keys)
        m_down.remove(k.keycode);
}

void X11GlobalShortcuts::ungrabKeys(const QList<KeyGrab>& keys) {
    for (const KeyGrab& k : keys) {
        for (uint16_t variant : lockVariants())
            xcb_ungrab_key(m_connection, k.keycode, m_root, uint16_t(k.modifiers | variant));
    }
    xcb_flush(m_connection);
}

// Returning true keeps the event from Qt. A press that matches a grab is swallowed, its repeats
// included, while mapping events are passed on.
bool X11GlobalShortcuts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks events made with SendEvent; it is cleared so that the type compares alike
    // for both kinds.
    const uint8_t type = event->response_type & ~0x80;
    switch (type) {
    case XCB_KEY_PRESS: {
        auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        if (press->event != m_root)
            return false;
        constexpr uint16_t relevant = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                      XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;
        // CapsLock is not among the relevant bits and NumLock is masked out: Control+Mod1 with
        // both locks on, 0x1e when NumLock is Mod2, becomes 0x0c, the form kept in KeyGrab.
        const auto state = uint16_t(press->state & relevant & ~m_masks.numLock);
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
            for (const KeyGrab& k : it.value()) {
                if (k.keycode != press->detail || k.modifiers != state)
                    continue;
                // The server repeats a held key as a release and a press at
                // the same time; a key we saw go down and not up is held too.
                const auto released = m_released.constFind(press->detail);
                const bool repeat = m_down.contains(press->detail) ||
                                    (released != m_released.cend() && released.value() == press->time);
                m_down.insert(press->detail);
                if (repeat)
                    return true;
                // Handlers may open windows or run event loops: not inside
                // the event filter.
                QMetaObject::invokeMethod(
                    this, [this, shortcut = it.key()] { pressed(shortcut); }, Qt::QueuedConnection);
                return true;
            }
        }
        return false;
    }
    case XCB_KEY_RELEASE: {
        // The key is up wherever its release went: a window of ours that took
        // the keyboard after the press (the selector) gets the release, and
        // the next press must not count as a repeat.
        auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        // The release takes the key out of m_down, so a server repeat is told by its time:
        // released at 5000 and pressed at 5000 is a repeat, pressed at 5030 is a new press.
        m_released.insert(release->detail, release->time);
        const bool down = m_down.remove(release->detail);
        return down && release->event == m_root;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
        // A pointer remapping leaves key grabs as they are and is ignored.
        if (mapping->request == XCB_MAPPING_KEYBOARD || mapping->request == XCB_MAPPING_MODIFIER)
            m_remapTimer.start();
        return false;
    }
    default:
        if (m_xkbFirstEvent && type == m_xkbFirstEvent) {
            const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
            if (xkbType == xkbNewKeyboardNotify || xkbType == xkbMapNotify)
                m_remapTimer.start();
        }
        return false;
    }
}

// Works from the key itself when the event carries an X key code, 1 to 255; the base class handles
// the rest, including keys that the table does not know.
std::optional<Shortcut> X11GlobalShortcuts::shortcutFromKeyEvent(const QKeyEvent& event) const {
    const quint32 code = event.nativeScanCode();
    if (code == 0 || code > 255 || !m_symbols)
        return GlobalShortcuts::shortcutFromKeyEvent(event);
    // The key's own symbol, not the shifted one Qt reports ("2", not "@").
    const KeyCodeTable::Key* key =
        KeyCodeTable::byKeysym(xcb_key_symbols_get_keysym(m_symbols, xcb_keycode_t(code), 0));
    if (!key) {
        // A keypad digit has XK_KP_End in the first column and XK_KP_1 in the second, so the
        // second is tried too. It counts for keypad keys alone, since elsewhere it is the shifted
        // symbol.
        key = KeyCodeTable::byKeysym(xcb_key_symbols_get_keysym(m_symbols, xcb_keycode_t(code), 1));
        if (key && !key->keypad)
            key = nullptr;
    }
    if (!key)
        return GlobalShortcuts::shortcutFromKeyEvent(event);
    return Shortcut{key->carbonKeyCode, KeyCodeTable::carbonModifiersFromQt(event.modifiers())};
}
