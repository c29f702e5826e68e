/*
 * Converts a key combination between stored JSON, Qt's key sequence and display text, with
 * KeyCodeTable translating keys and modifiers. Stored text is parsed to an object and then checked
 * by fromJson(); a failure at either step yields nothing, not a partly filled shortcut.
 */
#include "Platform/Shortcut.h"

#include "Platform/KeyCodeTable.h"

#include <QJsonDocument>

#include <cmath>

namespace {

std::optional<int> integerMember(const QJsonObject& object, const QString& key) {
    const QJsonValue v = object.value(key);
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // JSON numbers arrive as doubles. 5.5, -1 and 65536 are turned away here, since the cast below
    // would quietly cut 5.5 to 5.
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > 0xFFFF)
        return std::nullopt;
    return int(d);
}

} // namespace

QJsonObject Shortcut::toJson() const {
    return QJsonObject{{QStringLiteral("carbonKeyCode"), carbonKeyCode},
                       {QStringLiteral("carbonModifiers"), carbonModifiers}};
}

std::optional<Shortcut> Shortcut::fromJson(const QJsonObject& object) {
    const auto key = integerMember(object, QStringLiteral("carbonKeyCode"));
    const auto mods = integerMember(object, QStringLiteral("carbonModifiers"));
    // A mask of 768 (command 256 plus shift 512) passes; 769 leaves bit 1 outside the known
    // modifiers and is refused.
    if (!key || !mods || !KeyCodeTable::byCarbon(*key) || (*mods & ~CarbonModifier::all))
        return std::nullopt;
    return Shortcut{*key, *mods};
}

QString Shortcut::toStoredText() const {
    return QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

std::optional<Shortcut> Shortcut::fromStoredText(const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

QKeySequence Shortcut::keySequence() const {
    const KeyCodeTable::Key* key = KeyCodeTable::byCarbon(carbonKeyCode);
    if (!key)
        return {};
    Qt::KeyboardModifiers mods = KeyCodeTable::qtModifiers(carbonModifiers);
    // Qt uses the same key value for a digit on the keypad and in the main row; this flag tells
    // them apart.
    if (key->keypad)
        mods |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key->qtKey)));
}

QString Shortcut::displayText() const {
    return keySequence().toString(QKeySequence::NativeText);
}

std::optional<Shortcut> Shortcut::fromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    const KeyCodeTable::Key* key = KeyCodeTable::byQtKey(qtKey, modifiers.testFlag(Qt::KeypadModifier));
    if (!key)
        return std::nullopt;
    return Shortcut{key->carbonKeyCode, KeyCodeTable::carbonModifiersFromQt(modifiers)};
}
