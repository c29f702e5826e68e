#pragma once

#include "OCR/RecognizedLine.h"

#include <QHash>
#include <QString>

// Puts the Romanian diacritics that a pass over an enlarged copy of the image
// reads into the plain letters of the normal pass. Characters are
// user-perceived characters compared under canonical equivalence, so an "s"
// with a combining comma below is the letter ș.
namespace DiacriticMerger {

// The 14 Romanian diacritic letters (comma-below and cedilla forms of s and t
// included), NFC, mapped to their base letters.
const QHash<QString, QString>& bases();
bool isTableLetter(const QString& character);

// Every table letter replaced by its base letter.
QString base(const QString& text);
// The diacritics of `second` added to the plain letters of `first`, when both
// have the same number of characters and the same base text; otherwise `first`.
QString merge(const QString& first, const QString& second);
// Each first-pass line merged with the first unused second-pass line that has
// the same base text; first-pass boxes and order are kept.
RecognizedLines merge(const RecognizedLines& first, const RecognizedLines& second);
// ş Ş ţ Ţ (cedilla) rewritten as the Romanian ș Ș ț Ț (comma below).
QString commaBelow(const QString& text);

} // namespace DiacriticMerger
