/*
 * Translates stored key codes, X keysyms and Qt keys into one another by scanning one constant
 * table from top to bottom, and converts modifier sets between the same three worlds by testing
 * one bit at a time. The lookups return pointers into that table, which stay valid for the whole
 * run of the program, or null when no row fits, so callers have to check. The modifier functions
 * share one pairing: command goes with Ctrl, option with Alt, and control with Super, which Qt
 * calls Meta. Nothing here changes at run time, so the functions can be called in any order.
 */
#include "Platform/KeyCodeTable.h"

#include "Platform/Shortcut.h"

#include <X11/keysym.h>

namespace KeyCodeTable {

namespace {

// Virtual key codes of the original layout (ANSI positions). The Help key sits
// where PC keyboards have Insert, and the ISO section key where they have the
// extra "<>" key.
constexpr Key table[] = {
    {0x00, XK_a, Qt::Key_A, false},
    {0x01, XK_s, Qt::Key_S, false},
    {0x02, XK_d, Qt::Key_D, false},
    {0x03, XK_f, Qt::Key_F, false},
    {0x04, XK_h, Qt::Key_H, false},
    {0x05, XK_g, Qt::Key_G, false},
    {0x06, XK_z, Qt::Key_Z, false},
    {0x07, XK_x, Qt::Key_X, false},
    {0x08, XK_c, Qt::Key_C, false},
    {0x09, XK_v, Qt::Key_V, false},
    {0x0A, XK_less, Qt::Key_Less, false},
    {0x0B, XK_b, Qt::Key_B, false},
    {0x0C, XK_q, Qt::Key_Q, false},
    {0x0D, XK_w, Qt::Key_W, false},
    {0x0E, XK_e, Qt::Key_E, false},
    {0x0F, XK_r, Qt::Key_R, false},
    {0x10, XK_y, Qt::Key_Y, false},
    {0x11, XK_t, Qt::Key_T, false},
    {0x12, XK_1, Qt::Key_1, false},
    {0x13, XK_2, Qt::Key_2, false},
    {0x14, XK_3, Qt::Key_3, false},
    {0x15, XK_4, Qt::Key_4, false},
    {0x16, XK_6, Qt::Key_6, false},
    {0x17, XK_5, Qt::Key_5, false},
    {0x18, XK_equal, Qt::Key_Equal, false},
    {0x19, XK_9, Qt::Key_9, false},
    {0x1A, XK_7, Qt::Key_7, false},
    {0x1B, XK_minus, Qt::Key_Minus, false},
    {0x1C, XK_8, Qt::Key_8, false},
    {0x1D, XK_0, Qt::Key_0, false},
    {0x1E, XK_bracketright, Qt::Key_BracketRight, false},
    {0x1F, XK_o, Qt::Key_O, false},
    {0x20, XK_u, Qt::Key_U, false},
    {0x21, XK_bracketleft, Qt::Key_BracketLeft, false},
    {0x22, XK_i, Qt::Key_I, false},
    {0x23, XK_p, Qt::Key_P, false},
    {0x24, XK_Return, Qt::Key_Return, false},
    {0x25, XK_l, Qt::Key_L, false},
    {0x26, XK_j, Qt::Key_J, false},
    {0x27, XK_apostrophe, Qt::Key_Apostrophe, false},
    {0x28, XK_k, Qt::Key_K, false},
    {0x29, XK_semicolon, Qt::Key_Semicolon, false},
    {0x2A, XK_backslash, Qt::Key_Backslash, false},
    {0x2B, XK_comma, Qt::Key_Comma, false},
    {0x2C, XK_slash, Qt::Key_Slash, false},
    {0x2D, XK_n, Qt::Key_N, false},
    {0x2E, XK_m, Qt::Key_M, false},
    {0x2F, XK_period, Qt::Key_Period, false},
    {0x30, XK_Tab, Qt::Key_Tab, false},
    {0x31, XK_space, Qt::Key_Space, false},
    {0x32, XK_grave, Qt::Key_QuoteLeft, false},
    {0x33, XK_BackSpace, Qt::Key_Backspace, false},
    {0x35, XK_Escape, Qt::Key_Escape, false},
    {0x40, XK_F17, Qt::Key_F17, false},
    {0x41, XK_KP_Decimal, Qt::Key_Period, true},
    {0x43, XK_KP_Multiply, Qt::Key_Asterisk, true},
    {0x45, XK_KP_Add, Qt::Key_Plus, true},
    {0x4B, XK_KP_Divide, Qt::Key_Slash, true},
    {0x4C, XK_KP_Enter, Qt::Key_Enter, true},
    {0x4E, XK_KP_Subtract, Qt::Key_Minus, true},
    {0x4F, XK_F18, Qt::Key_F18, false},
    {0x50, XK_F19, Qt::Key_F19, false},
    {0x51, XK_KP_Equal, Qt::Key_Equal, true},
    {0x52, XK_KP_0, Qt::Key_0, true},
    {0x53, XK_KP_1, Qt::Key_1, true},
    {0x54, XK_KP_2, Qt::Key_2, true},
    {0x55, XK_KP_3, Qt::Key_3, true},
    {0x56, XK_KP_4, Qt::Key_4, true},
    {0x57, XK_KP_5, Qt::Key_5, true},
    {0x58, XK_KP_6, Qt::Key_6, true},
    {0x59, XK_KP_7, Qt::Key_7, true},
    {0x5A, XK_F20, Qt::Key_F20, false},
    {0x5B, XK_KP_8, Qt::Key_8, true},
    {0x5C, XK_KP_9, Qt::Key_9, true},
    {0x60, XK_F5, Qt::Key_F5, false},
    {0x61, XK_F6, Qt::Key_F6, false},
    {0x62, XK_F7, Qt::Key_F7, false},
    {0x63, XK_F3, Qt::Key_F3, false},
    {0x64, XK_F8, Qt::Key_F8, false},
    {0x65, XK_F9, Qt::Key_F9, false},
    {0x67, XK_F11, Qt::Key_F11, false},
    {0x69, XK_F13, Qt::Key_F13, false},
    {0x6A, XK_F16, Qt::Key_F16, false},
    {0x6B, XK_F14, Qt::Key_F14, false},
    {0x6D, XK_F10, Qt::Key_F10, false},
    {0x6F, XK_F12, Qt::Key_F12, false},
    {0x71, XK_F15, Qt::Key_F15, false},
    {0x72, XK_Insert, Qt::Key_Insert, false},
    {0x73, XK_Home, Qt::Key_Home, false},
    {0x74, XK_Page_Up, Qt::Key_PageUp, false},
    {0x75, XK_Delete, Qt::Key_Delete, false},
    {0x76, XK_F4, Qt::Key_F4, false},
    {0x77, XK_End, Qt::Key_End, false},
    {0x78, XK_F2, Qt::Key_F2, false},
    {0x79, XK_Page_Down, Qt::Key_PageDown, false},
    {0x7A, XK_F1, Qt::Key_F1, false},
    {0x7B, XK_Left, Qt::Key_Left, false},
    {0x7C, XK_Right, Qt::Key_Right, false},
    {0x7D, XK_Down, Qt::Key_Down, false},
    {0x7E, XK_Up, Qt::Key_Up, false},
};

// Folds the capitals A to Z onto a to z by their distance from the start of the range: XK_Q is
// 0x51, and 0x51 - 0x41 + 0x61 = 0x71, which is XK_q. A keysym outside that range comes back
// unchanged.
uint32_t lowerLetter(uint32_t keysym) {
    return keysym >= XK_A && keysym <= XK_Z ? keysym - XK_A + XK_a : keysym;
}

} // namespace

// The span refers to the static table itself, so it does not dangle after the return and nothing
// is copied.
std::span<const Key> keys() {
    return table;
}

// Zero is a real code here, the A key, so it cannot stand for "no key".
const Key* byCarbon(int carbonKeyCode) {
    for (const Key& k : table) {
        if (k.carbonKeyCode == carbonKeyCode)
            return &k;
    }
    // The codes have gaps: 0x34, for one, has no row and ends up here.
    return nullptr;
}

// Matches the unshifted keysym of a row. Only letters are folded, so the symbol that Shift
// produces on another key, such as XK_exclam on the 1 key, finds nothing.
const Key* byKeysym(uint32_t keysym) {
    // The rows hold lower-case letters, so without this step a keysym taken with Shift or Caps
    // Lock on would miss its row.
    keysym = lowerLetter(keysym);
    for (const Key& k : table) {
        if (k.keysym == keysym)
            return &k;
    }
    return nullptr;
}

// Prefers the row whose keypad flag agrees and otherwise settles for the row that differs only in
// that flag. Qt::Key_5 with `keypad` set passes 0x17, the main 5, and returns 0x57; Qt::Key_Left
// with `keypad` set has just the row 0x7B and gets that one. Null means that no row has the Qt key
// at all.
const Key* byQtKey(int qtKey, bool keypad) {
    const Key* fallback = nullptr;
    for (const Key& k : table) {
        if (k.qtKey != qtKey)
            continue;
        // An exact match ends the search, even when a fallback was noted earlier.
        if (k.keypad == keypad)
            return &k;
        // No Qt key has two rows with the same keypad flag, so there is at most one candidate for
        // the fallback. A new row that breaks this would make the last such row win.
        fallback = &k;
    }
    // Keypad Enter comes without the keypad flag on some platforms, and a
    // keypad-only key is better than none.
    return fallback;
}

// Builds the X state for a stored combination: command and shift give 0x0004 | 0x0001 = 0x0005,
// and option with control gives 0x0008 | 0x0040 = 0x0048 under the default masks. Caps Lock and
// NumLock are not part of the result. A mask of zero adds no bit for its modifier.
uint16_t xModifiers(int carbonModifiers, const XModifierMasks& masks) {
    uint16_t state = 0;
    if (carbonModifiers & CarbonModifier::command)
        state |= xControlMask;
    if (carbonModifiers & CarbonModifier::shift)
        state |= xShiftMask;
    if (carbonModifiers & CarbonModifier::option)
        state |= masks.alt;
    // Control cannot use the X Control bit, which already stands for command; Super keeps the two
    // apart.
    if (carbonModifiers & CarbonModifier::control)
        state |= masks.super;
    return state;
}

// The reverse of xModifiers(), for the same masks. A state of 0x0015 is Shift, Control and
// NumLock; the first two become shift and command, and 0x0010 is dropped because no test looks at
// it.
int carbonModifiersFromX(uint16_t state, const XModifierMasks& masks) {
    int mods = 0;
    if (state & xControlMask)
        mods |= CarbonModifier::command;
    if (state & xShiftMask)
        mods |= CarbonModifier::shift;
    // A zero mask means that no bit carries this modifier, so it is not reported.
    if (masks.alt && (state & masks.alt))
        mods |= CarbonModifier::option;
    if (masks.super && (state & masks.super))
        mods |= CarbonModifier::control;
    return mods;
}

// Follows the same pairing as xModifiers(), so a combination means the same keys in Qt as it does
// in X.
Qt::KeyboardModifiers qtModifiers(int carbonModifiers) {
    Qt::KeyboardModifiers mods;
    if (carbonModifiers & CarbonModifier::command)
        mods |= Qt::ControlModifier;
    if (carbonModifiers & CarbonModifier::shift)
        mods |= Qt::ShiftModifier;
    if (carbonModifiers & CarbonModifier::option)
        mods |= Qt::AltModifier;
    if (carbonModifiers & CarbonModifier::control)
        mods |= Qt::MetaModifier;
    return mods;
}

// Undoes qtModifiers(). Other flags are dropped, among them Qt::KeypadModifier, which byQtKey()
// takes as its own argument.
int carbonModifiersFromQt(Qt::KeyboardModifiers modifiers) {
    int mods = 0;
    if (modifiers & Qt::ControlModifier)
        mods |= CarbonModifier::command;
    if (modifiers & Qt::ShiftModifier)
        mods |= CarbonModifier::shift;
    if (modifiers & Qt::AltModifier)
        mods |= CarbonModifier::option;
    if (modifiers & Qt::MetaModifier)
        mods |= CarbonModifier::control;
    return mods;
}

} // namespace KeyCodeTable
