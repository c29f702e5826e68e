/*
 * Checks how TextAssembler turns recognized fragments with boxes into text. rows() groups
 * fragments by vertical overlap, text() splits the rows into paragraphs by the gaps between them,
 * and join() merges rows into running text, mending hyphenated words. The tests use hand-made
 * boxes placed right at the limits.
 */
#include "OCR/TextAssembler.h"

#include "OCR/OCRPrinting.h"

#include <gtest/gtest.h>

namespace {

// Takes top and bottom edges, so that overlaps and gaps can be read off the numbers; QRectF itself
// wants a height.
RecognizedLine line(const QString& text, double x, double top, double bottom, double width = 40) {
    return {text, QRectF(x, top, width, bottom - top)};
}

} // namespace

TEST(TextAssembler, GroupsFragmentsIntoRows) {
    // A fragment joins a row when it overlaps the last one by more than half: 109 to 120 is 11 of
    // 20, while 110 to 120 is just 10. In the third case C shares 12 of its 16 pixels with the
    // union of A and B, but only 4 with B, so it starts a row.
    struct Case {
        const char* name;
        RecognizedLines lines;
        QStringList rows;
    } cases[] = {
        {"overlap 11 of 20 is one row, read left to right",
         {line("right", 100, 109, 129), line("left", 0, 100, 120)},
         {"left right"}},
        {"overlap of exactly half starts a new row",
         {line("a", 0, 100, 120), line("b", 100, 110, 130)},
         {"a", "b"}},
        // C overlaps the row's union box enough, but not B, the last fragment added.
        {"only the last fragment of a row counts",
         {line("A", 0, 100, 130), line("B", 50, 110, 122), line("C", 100, 118, 134)},
         {"A B", "C"}},
        {"empty texts are dropped, spaces stay",
         {line("", 0, 0, 10), line(" ", 0, 50, 60), line("x", 50, 50, 60)},
         {"  x"}},
        {"rows are ordered by their middles",
         {line("low", 0, 200, 220), line("high", 0, 0, 20)},
         {"high", "low"}},
    };
    for (const Case& c : cases) {
        QStringList texts;
        for (const RecognizedLine& row : TextAssembler::rows(c.lines))
            texts.append(row.text);
        EXPECT_EQ(texts, c.rows) << c.name;
    }
}

TEST(TextAssembler, RowBoxIsTheUnion) {
    const RecognizedLines rows =
        TextAssembler::rows({line("b", 60, 102, 118, 30), line("a", 10, 100, 120, 30)});
    ASSERT_EQ(rows.size(), 1);
    // Across, 10 to 40 and 60 to 90 unite to 10 to 90, a width of 80; the taller fragment gives
    // 100 to 120.
    EXPECT_EQ(rows[0], (RecognizedLine{"a b", QRectF(10, 100, 80, 20)}));
}

TEST(TextAssembler, ParagraphsAndJoining) {
    // For rows 20 high, a gap of 18 stays in the paragraph and 19 starts a new one. In the last
    // case the blank row still counts for the gaps: without it, "infor-" and "mation" would be 30
    // apart and fall into separate paragraphs.
    struct Case {
        const char* name;
        RecognizedLines lines;
        bool join;
        QString text;
    } cases[] = {
        {"nothing", {}, false, ""},
        {"only empty texts", {line("", 0, 0, 10)}, true, ""},
        {"gap 18 keeps the paragraph", {line("a", 0, 100, 120), line("b", 0, 138, 158)}, false, "a\nb"},
        {"gap 19 starts one", {line("a", 0, 100, 120), line("b", 0, 139, 159)}, false, "a\n\nb"},
        {"rows keep their spaces without joining",
         {line(" a ", 0, 100, 120), line("b\t", 0, 125, 145)},
         false,
         " a \nb\t"},
        {"joining trims rows and drops blank ones",
         {line(" infor-\t", 0, 100, 120), line("   ", 0, 125, 145), line(" mation ", 0, 150, 170),
          line("next", 0, 300, 320)},
         true,
         "information\n\nnext"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextAssembler::text(c.lines, c.join), c.text) << c.name;
}

TEST(TextAssembler, JoinsHyphenatedWords) {
    // The hyphen goes only between a letter and a lower-case letter; otherwise it stays and a
    // space follows, as in "well- Known" and "2- way". The en dash and the soft hyphen do not
    // count as hyphens.
    struct Case {
        QStringList rows;
        QString joined;
    } cases[] = {
        {{"infor-", "mation"}, "information"},
        {{"well-", "Known"}, "well- Known"},
        {{"2-", "way"}, "2- way"},
        {{"-", "next"}, "- next"},
        {{QStringLiteral("pre\u2013"), "fix"}, QStringLiteral("pre\u2013 fix")}, // en dash
        {{QStringLiteral("pre\u00AD"), "fix"}, QStringLiteral("pre\u00AD fix")}, // soft hyphen
        {{QStringLiteral("\u00EEnv\u0103\u021B\u0103-"), QStringLiteral("m\u00E2nt")},
         QStringLiteral("\u00EEnv\u0103\u021B\u0103m\u00E2nt")},
        {{"a", "\t", "b"}, "a b"},
        {{QStringLiteral("line\u00A0"), QStringLiteral("\u2003next")},
         "line next"}, // space separators trimmed
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextAssembler::join(c.rows), c.joined) << c.rows.join('|').toStdString();
}
