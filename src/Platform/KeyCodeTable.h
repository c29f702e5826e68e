#pragma once

#include <Qt>

#include <cstdint>
#include <span>

// The one table between stored key codes (virtual key codes of the original
// keyboard layout), X keysyms and Qt keys, and the matching modifier
// conversions.
namespace KeyCodeTable {

struct Key {
    int carbonKeyCode;
    uint32_t keysym; // unshifted keysym; lower case for letters
    int qtKey;
    bool keypad; // Qt reports the key with Qt::KeypadModifier
};

std::span<const Key> keys();
const Key* byCarbon(int carbonKeyCode);
// Letters match in either case.
const Key* byKeysym(uint32_t keysym);
const Key* byQtKey(int qtKey, bool keypad);

// Which X modifier bits carry Alt, Super and NumLock on this server (read
// from the modifier mapping; these are the usual values).
struct XModifierMasks {
    uint16_t alt = 0x0008;     // Mod1
    uint16_t super = 0x0040;   // Mod4
    uint16_t numLock = 0x0010; // Mod2
};
inline constexpr uint16_t xShiftMask = 0x0001;
inline constexpr uint16_t xLockMask = 0x0002;
inline constexpr uint16_t xControlMask = 0x0004;

uint16_t xModifiers(int carbonModifiers, const XModifierMasks& masks = {});
// Lock bits, pointer buttons and the keyboard group are ignored.
int carbonModifiersFromX(uint16_t state, const XModifierMasks& masks = {});
Qt::KeyboardModifiers qtModifiers(int carbonModifiers);
int carbonModifiersFromQt(Qt::KeyboardModifiers modifiers);

} // namespace KeyCodeTable
