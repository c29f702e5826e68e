#include "Output/FilenameTemplate.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    QDateTime instant; // in UTC
    int utcOffsetSeconds;
    const char* expected;
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

} // namespace

TEST(FilenameTemplateTest, RendersTokensInTheGivenZone) {
    const int plusTwo = 2 * 3600;
    const Case cases[] = {
        // 12:07:09 UTC is 14:07:09 two hours east.
        {FilenameTemplate::defaultTemplate, utc(2024, 3, 5, 12, 7, 9), plusTwo,
         "Corvilant 2024-03-05 14.07.09"},
        // The same instant five hours west is still the day before.
        {"{yyyy}-{MM}-{dd} {HH}", utc(2024, 3, 5, 2, 0, 0), -5 * 3600, "2024-03-04 21"},
        {"{yy}/{MM}:{dd}", utc(2024, 3, 5, 10, 0, 0), plusTwo, "24-03.05"},
        {"  {HH}  ", utc(2024, 3, 5, 7, 0, 0), plusTwo, "09"},
        {"{dd}{MM}{HH}{mm}{ss}", utc(2024, 1, 2, 1, 4, 5), plusTwo, "0201030405"},
        {"{yyyy}{yyyy}{yy}", utc(2024, 3, 5, 10, 0, 0), plusTwo, "2024202424"},
        // Case-sensitive tokens; braces around anything else stay.
        {"{YYYY} {hh} {M} {x", utc(2024, 3, 5, 10, 0, 0), plusTwo, "{YYYY} {hh} {M} {x"},
        // The user's own slashes and colons never make a path.
        {"a/b:c/../{ss}", utc(2024, 3, 5, 10, 0, 9), plusTwo, "a-b.c-..-09"},
        {"", utc(2024, 3, 5, 10, 0, 0), plusTwo, "Corvilant"},
        {" \t\n  ", utc(2024, 3, 5, 10, 0, 0), plusTwo, "Corvilant"},
    };
    for (const Case& c : cases) {
        const QTimeZone zone(c.utcOffsetSeconds);
        EXPECT_EQ(FilenameTemplate::render(QString::fromUtf8(c.text), c.instant, zone),
                  QString::fromUtf8(c.expected))
            << "template " << c.text;
    }
}
