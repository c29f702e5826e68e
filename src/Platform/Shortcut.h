#pragma once

#include <QJsonObject>
#include <QKeySequence>
#include <QString>

#include <optional>

// Modifier bits of the stored shortcut form (the Carbon mask).
namespace CarbonModifier {
inline constexpr int command = 256; // Ctrl here
inline constexpr int shift = 512;
inline constexpr int option = 2048;  // Alt
inline constexpr int control = 4096; // Meta (Super)
inline constexpr int all = command | shift | option | control;
} // namespace CarbonModifier

// One key combination as it is stored: a virtual key code of the original
// keyboard layout plus a Carbon modifier mask. KeyCodeTable maps both to X
// and Qt.
struct Shortcut {
    int carbonKeyCode = 0;
    int carbonModifiers = 0;

    friend bool operator==(const Shortcut&, const Shortcut&) = default;

    // {"carbonKeyCode": …, "carbonModifiers": …}
    QJsonObject toJson() const;
    // Strict: both members must be integers, the key must be known and the
    // mask hold only modifier bits.
    static std::optional<Shortcut> fromJson(const QJsonObject& object);
    // The compact JSON text kept in the user defaults.
    QString toStoredText() const;
    static std::optional<Shortcut> fromStoredText(const QString& text);

    // Empty for a key the table does not know.
    QKeySequence keySequence() const;
    // "Ctrl+Shift+2", as the desktop shows shortcuts.
    QString displayText() const;
    // From a Qt key and modifiers; nothing for keys without a stored code.
    static std::optional<Shortcut> fromQt(int qtKey, Qt::KeyboardModifiers modifiers);
};

inline size_t qHash(const Shortcut& s, size_t seed = 0) {
    return ::qHash((s.carbonKeyCode << 16) ^ s.carbonModifiers, seed);
}
