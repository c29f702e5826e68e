/*
 * Checks how a RecognitionResult is presented: the string for the clipboard, the title and detail
 * of its confirmation, and the shortening of long details. The first test builds results through
 * the factory functions and compares both outputs; the second calls the static shortened()
 * directly.
 */
#include "OCR/RecognitionResult.h"

#include "OCR/OCRPrinting.h"

#include <gtest/gtest.h>

TEST(RecognitionResult, ClipboardAndConfirmation) {
    using R = RecognitionResult;
    struct Case {
        // One result drives both outputs: two codes are copied in full, one per row, while the
        // detail shows just the first, so "first\nline" becomes "first line". Without a result the
        // clipboard string is nullopt, not an empty string.
        RecognitionResult result;
        std::optional<QString> clipboard;
        QString title;
        std::optional<QString> detail;
    } cases[] = {
        {R::codes({{"https://example.org", "QR"}}), "https://example.org", "Copied QR Code",
         "https://example.org"},
        {R::codes({{"0123", "Barcode"}}), "0123", "Copied Barcode Code", "0123"},
        {R::codes({{"first\nline", "QR"}, {"4006381333931", "EAN-13"}}), "first\nline\n4006381333931",
         "Copied 2 Codes", "first line"},
        {R::recognizedText("Hello", 1), "Hello", "Copied Text", "Hello"},
        {R::recognizedText("one two three", 3), "one two three", "Copied 3 Lines of Text", "one two three"},
        {R::recognizedText("a\n\nb", 2), "a\n\nb", "Copied 2 Lines of Text", "a  b"},
        {R::nothingFound(), std::nullopt, "No Text Found", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.clipboardString(), c.clipboard);
        EXPECT_EQ(c.result.confirmation(), (R::Confirmation{c.title, c.detail})) << c.title.toStdString();
    }
}

TEST(RecognitionResult, ShortensDetailsByCharacters) {
    const QString sNfd = QStringLiteral("s\u0326");              // one character, two code units
    const QString flag = QStringLiteral("\U0001F1F7\U0001F1F4"); // one character, four code units
    const QString ellipsis = QStringLiteral("\u2026");
    // The limit is 60 characters; 61 are cut to 58 plus an ellipsis. QString counts code units, so
    // 60 of sNfd are 120 units and must still come back whole.
    struct Case {
        QString detail, shown;
    } cases[] = {
        {QString(60, 'x'), QString(60, 'x')},
        {QString(61, 'x'), QString(58, 'x') + ellipsis},
        {sNfd.repeated(60), sNfd.repeated(60)},
        {sNfd.repeated(61), sNfd.repeated(58) + ellipsis},
        {flag.repeated(61), flag.repeated(58) + ellipsis},
        {"a\nb\r\nc\rd", "a b c d"},
        {QString(58, 'x') + "\ny", QString(58, 'x') + " y"}, // 60 once on one line
        {"<b>not markup</b>", "<b>not markup</b>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecognitionResult::shortened(c.detail), c.shown) << c.detail.toStdString();
}
