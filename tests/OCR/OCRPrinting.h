/*
 * Overloads that gtest finds through the argument's type when a comparison fails, so a message
 * shows text and boxes instead of raw bytes. They build on one another and must stay in the
 * namespace of the types they print.
 */
#pragma once

// Readable gtest messages for the recognition values.
#include "OCR/DecodedBarcode.h"
#include "OCR/RecognitionResult.h"
#include "OCR/RecognizedLine.h"

#include "support/QtPrinting.h"

#include <ostream>

inline void PrintTo(const RecognizedLine& l, std::ostream* os) {
    PrintTo(l.text, os);
    *os << " at ";
    PrintTo(l.box, os);
}
inline void PrintTo(const DecodedBarcode& c, std::ostream* os) {
    *os << c.kind.toStdString() << ' ';
    PrintTo(c.payload, os);
}
inline void PrintTo(const RecognitionResult::Confirmation& c, std::ostream* os) {
    PrintTo(c.title, os);
    *os << " / ";
    if (c.detail)
        PrintTo(*c.detail, os);
    else
        *os << "no detail";
}
inline void PrintTo(const RecognitionResult& r, std::ostream* os) {
    PrintTo(r.confirmation(), os);
    *os << " copying ";
    // A result without a clipboard string prints as "nothing".
    PrintTo(r.clipboardString().value_or(QStringLiteral("nothing")), os);
}
