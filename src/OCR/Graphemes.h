#pragma once

#include <QString>
#include <QStringList>

// User-perceived characters (extended grapheme clusters) of a string.
namespace Graphemes {

QStringList split(const QString& text);
qsizetype count(const QString& text);
// The first `n` user-perceived characters.
QString left(const QString& text, qsizetype n);
// Canonical equivalence: the two strings are equal once both are in NFC.
bool equivalent(const QString& a, const QString& b);

} // namespace Graphemes
