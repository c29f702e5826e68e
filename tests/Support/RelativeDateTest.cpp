/*
 * Checks the wording RelativeDate::format gives for the distance between a date and a fixed now,
 * so the results do not depend on the clock. The cases climb from seconds to years, past and
 * future, then go to the far ends of the calendar.
 */
#include "Support/RelativeDate.h"

#include <gtest/gtest.h>

TEST(RelativeDate, NamedWideCapitalised) {
    const QDateTime now(QDate(2026, 6, 17), QTime(15, 30, 0));
    struct Case {
        QDateTime date;
        const char* text;
    };
    // Units are cut down, not rounded: 5 min 30 s is 5 minutes. Days are elapsed time, not
    // calendar dates: 20:00 the evening before is 19.5 hours back and stays in hours, while 10:00
    // is 29.5 hours back and becomes "Yesterday".
    const Case cases[] = {
        {now, "Now"},
        {now.addSecs(-1), "1 Second Ago"},
        {now.addSecs(-45), "45 Seconds Ago"},
        {now.addSecs(-60), "1 Minute Ago"},
        {now.addSecs(-5 * 60 - 30), "5 Minutes Ago"},
        {now.addSecs(-3 * 3600), "3 Hours Ago"},
        {QDateTime(QDate(2026, 6, 16), QTime(20, 0)), "19 Hours Ago"},
        {QDateTime(QDate(2026, 6, 16), QTime(10, 0)), "Yesterday"},
        {QDateTime(QDate(2026, 6, 14), QTime(9, 0)), "3 Days Ago"},
        {QDateTime(QDate(2026, 6, 9), QTime(9, 0)), "Last Week"},
        {QDateTime(QDate(2026, 5, 25), QTime(9, 0)), "3 Weeks Ago"},
        {QDateTime(QDate(2026, 5, 10), QTime(9, 0)), "Last Month"},
        {QDateTime(QDate(2026, 1, 10), QTime(9, 0)), "5 Months Ago"},
        {QDateTime(QDate(2025, 3, 10), QTime(9, 0)), "Last Year"},
        {QDateTime(QDate(2020, 3, 10), QTime(9, 0)), "6 Years Ago"},
        {now.addSecs(120), "In 2 Minutes"},
        {QDateTime(QDate(2026, 6, 18), QTime(16, 0)), "Tomorrow"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDate::format(c.date, now).toStdString(), c.text) << c.date.toString().toStdString();
}

TEST(RelativeDate, CapitalizeWords) {
    // The rest of each word is lowered as well as its first letter raised.
    EXPECT_EQ(RelativeDate::capitalizeWords("5 mINUTES ago").toStdString(), "5 Minutes Ago");
    EXPECT_EQ(RelativeDate::capitalizeWords("").toStdString(), "");
}

// However far a date lies, the text is the whole distance, counted from the
// date itself rather than month by month.
TEST(RelativeDate, FarDatesInClosedForm) {
    const QDateTime now(QDate(2026, 6, 17), QTime(15, 30, 0));
    struct Case {
        QDateTime date;
        const char* text;
    };
    // A year counts only once complete: 300000 - 2026 is 297974, but 1 January comes before 17
    // June, so 297973. Across the missing year 0 it is 200000 + 2026 - 1 = 202025, and one minute
    // short of that gives 202024.
    const Case cases[] = {
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), "56 Years Ago"},
        {QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59)), "In 7973 Years"},
        {QDateTime(QDate(300000, 1, 1), QTime(0, 0)), "In 297973 Years"},
        // No year 0 between 1 BC and AD 1.
        {QDateTime(QDate(-200000, 6, 17), QTime(15, 30)), "202025 Years Ago"},
        {QDateTime(QDate(-200000, 6, 17), QTime(15, 31)), "202024 Years Ago"},
        {QDateTime(QDate(2026, 3, 31), QTime(9, 0)), "2 Months Ago"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDate::format(c.date, now).toStdString(), c.text) << c.date.toString().toStdString();
}
