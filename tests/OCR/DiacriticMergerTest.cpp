#include "OCR/DiacriticMerger.h"
#include "OCR/Graphemes.h"

#include "OCR/OCRPrinting.h"

#include <gtest/gtest.h>

namespace {

// Written with escapes so that the composed and decomposed forms are plain.
const QString s_comma = QStringLiteral("\u0219");       // ș
const QString s_cedilla = QStringLiteral("\u015F");     // ş
const QString s_nfd = QStringLiteral("s\u0326");        // s + combining comma below
const QString s_cedillaNfd = QStringLiteral("s\u0327"); // s + combining cedilla

} // namespace

TEST(DiacriticMerger, MergesTexts) {
    struct Case {
        QString first, second, merged;
    } cases[] = {
        {"Romania", QStringLiteral("Rom\u00E2nia"), QStringLiteral("Rom\u00E2nia")},
        {"Brasov", "Bra" + s_comma + "ov", "Bra" + s_comma + "ov"},
        // Where the first pass already read a diacritic, its letter stays.
        {"Bra" + s_cedilla + "ov", "Bra" + s_comma + "ov", "Bra" + s_cedilla + "ov"},
        {QStringLiteral("Rom\u00E2nia"), "Romania", QStringLiteral("Rom\u00E2nia")},
        // Different lengths or different base texts keep the first pass.
        {"Romania", QStringLiteral("Rom\u00E2nia!"), "Romania"},
        {"Romania", "Romanio", "Romania"},
        {"tara", QStringLiteral("\u021Bar\u0103"), QStringLiteral("\u021Bar\u0103")},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiacriticMerger::merge(c.first, c.second), c.merged) << c.first.toStdString();
}

TEST(DiacriticMerger, DecomposedInputIsOneCharacter) {
    // s + U+0326 is one character and the same letter as ș.
    const QString merged = DiacriticMerger::merge("Brasov", "Bra" + s_nfd + "ov");
    EXPECT_TRUE(Graphemes::equivalent(merged, "Bra" + s_comma + "ov"));
    EXPECT_EQ(DiacriticMerger::merge("Bra" + s_nfd + "ov", "Brasov"), "Bra" + s_nfd + "ov");
    EXPECT_EQ(DiacriticMerger::base("Bra" + s_nfd + "ov"), "Brasov");
    EXPECT_TRUE(DiacriticMerger::isTableLetter(s_cedillaNfd));
    EXPECT_FALSE(DiacriticMerger::isTableLetter(QStringLiteral("\u00E9")));
}

TEST(DiacriticMerger, BaseAndCommaBelow) {
    EXPECT_EQ(DiacriticMerger::base(
                  QStringLiteral("\u0218tiin\u021B\u0103 \u00EEn \u00CEnv\u0103\u021B\u0103m\u00E2nt "
                                 "\u015E\u0162\u0102\u00C2 \u00E9")),
              QStringLiteral("Stiinta in Invatamant STAA \u00E9"));
    EXPECT_EQ(DiacriticMerger::commaBelow(QStringLiteral("\u015F\u015E\u0163\u0162 \u00E7")),
              QStringLiteral("\u0219\u0218\u021B\u021A \u00E7"));
    EXPECT_EQ(DiacriticMerger::commaBelow("Bra" + s_cedillaNfd + "ov"), "Bra" + s_comma + "ov");
}

TEST(DiacriticMerger, MergesLineLists) {
    const RecognizedLines first{
        {"Romania", QRectF(0, 0, 50, 10)},
        {"Romania", QRectF(0, 20, 50, 10)},
        {"Brasov", QRectF(0, 40, 50, 10)},
        {"no match", QRectF(0, 60, 50, 10)},
    };
    const RecognizedLines second{
        {"Bra" + s_comma + "ov", QRectF(0, 80, 100, 20)},
        {QStringLiteral("Rom\u00E2nia"), QRectF(0, 0, 100, 20)},
        {"unused", QRectF(0, 0, 100, 20)},
    };
    // Only the first of two equal lines finds the one matching line; boxes
    // and order are the first pass's; unmatched second-pass lines are dropped.
    const RecognizedLines expected{
        {QStringLiteral("Rom\u00E2nia"), QRectF(0, 0, 50, 10)},
        {"Romania", QRectF(0, 20, 50, 10)},
        {"Bra" + s_comma + "ov", QRectF(0, 40, 50, 10)},
        {"no match", QRectF(0, 60, 50, 10)},
    };
    EXPECT_EQ(DiacriticMerger::merge(first, second), expected);
    EXPECT_TRUE(DiacriticMerger::merge(RecognizedLines{}, second).isEmpty());
    EXPECT_EQ(DiacriticMerger::merge(first, RecognizedLines{}), first);
}

TEST(DiacriticMerger, MatchedLineIsUsedUpEvenWhenItsTextIsNotTaken) {
    // Same base text, but the first pass already has â where the second has
    // a: the second line is consumed, so the next equal line stays plain.
    const RecognizedLines first{{QStringLiteral("Rom\u00E2nia"), {}}, {"Romania", {}}};
    const RecognizedLines second{{"Romania", {}}, {QStringLiteral("Rom\u00E2nia"), {}}};
    const RecognizedLines merged = DiacriticMerger::merge(first, second);
    EXPECT_EQ(merged[0].text, QStringLiteral("Rom\u00E2nia"));
    EXPECT_EQ(merged[1].text, QStringLiteral("Rom\u00E2nia"));
}
