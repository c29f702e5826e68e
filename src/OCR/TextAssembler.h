#pragma once

#include "OCR/RecognizedLine.h"

#include <QString>
#include <QStringList>

// Turns recognised line fragments into rows read left to right, top to
// bottom, and rows into paragraphs separated by a blank line.
namespace TextAssembler {

// Fragments that overlap vertically by more than half the smaller height
// form one row; rows are ordered top to bottom.
RecognizedLines rows(const RecognizedLines& lines);
// The rows grouped into paragraphs (a vertical gap above 0.9 of the smaller
// row height starts one), each paragraph's rows joined by "\n" or, with
// `joinLines`, by `join`; paragraphs separated by "\n\n".
QString text(const RecognizedLines& lines, bool joinLines);
// The rows of one paragraph as one line, with hyphenated words rejoined.
QString join(const QStringList& rowTexts);

} // namespace TextAssembler
