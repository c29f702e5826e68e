#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// The stored text form of identifiers: 36 characters, hexadecimal groups
// 8-4-4-4-12 with hyphens, upper case, no braces.
namespace UUIDText {

QString format(const QUuid& id);
// Accepts either case, nothing else (no braces, no missing hyphens).
std::optional<QUuid> parse(const QString& text);

} // namespace UUIDText
