#include "Support/RelativeDate.h"

#include <algorithm>
#include <limits>

namespace RelativeDate {

namespace {

QString plural(qint64 n, const char* unit) {
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit)).arg(n == 1 ? "" : "s");
}

// One step in the past or future with its named form, e.g. "yesterday".
QString named(qint64 n, const char* unit, const char* last, const char* next) {
    if (n == -1 && last)
        return QLatin1String(last);
    if (n == 1 && next)
        return QLatin1String(next);
    return n < 0 ? plural(-n, unit) + QLatin1String(" ago") : QLatin1String("in ") + plural(n, unit);
}

// Elapsed calendar components from `from` to `to` (from <= to), largest
// unit first, as a calendar would count them.
struct Elapsed {
    qint64 years = 0, months = 0, weeks = 0, days = 0, hours = 0, minutes = 0, seconds = 0;
};

// Whole months, then whole days, counted from `from` itself (not step by
// step, which would cost one step per month of even an absurd distance).
Elapsed elapsed(const QDateTime& from, const QDateTime& to) {
    Elapsed e;
    qint64 months = qint64(to.date().year() - from.date().year()) * 12 + (to.date().month() - from.date().month());
    if (months > std::numeric_limits<int>::max()) {
        e.years = months / 12;
        return e;
    }
    // At most a month over, or a year and a month across the missing year 0.
    while (months > 0 && from.addMonths(int(months)) > to)
        --months;
    const QDateTime monthsOn = from.addMonths(int(months));
    qint64 days = monthsOn.date().daysTo(to.date());
    if (days > 0 && monthsOn.addDays(days) > to)
        --days;
    const QDateTime daysOn = monthsOn.addDays(days);
    e.years = months / 12;
    e.months = months % 12;
    e.weeks = days / 7;
    e.days = days % 7;
    const qint64 rest = std::max<qint64>(0, daysOn.secsTo(to));
    e.hours = rest / 3600;
    e.minutes = rest % 3600 / 60;
    e.seconds = rest % 60;
    return e;
}

QString raw(const QDateTime& date, const QDateTime& now) {
    const bool past = date < now;
    const Elapsed e = past ? elapsed(date.toLocalTime(), now.toLocalTime())
                           : elapsed(now.toLocalTime(), date.toLocalTime());
    const qint64 sign = past ? -1 : 1;
    if (e.years)
        return named(sign * e.years, "year", "last year", "next year");
    if (e.months)
        return named(sign * e.months, "month", "last month", "next month");
    if (e.weeks)
        return named(sign * e.weeks, "week", "last week", "next week");
    if (e.days)
        return named(sign * e.days, "day", "yesterday", "tomorrow");
    if (e.hours)
        return named(sign * e.hours, "hour", nullptr, nullptr);
    if (e.minutes)
        return named(sign * e.minutes, "minute", nullptr, nullptr);
    if (e.seconds)
        return named(sign * e.seconds, "second", nullptr, nullptr);
    return QStringLiteral("now");
}

} // namespace

QString capitalizeWords(const QString& text) {
    QString out = text;
    bool start = true;
    for (QChar& c : out) {
        if (c.isLetter()) {
            c = start ? c.toUpper() : c.toLower();
            start = false;
        } else {
            start = c.isSpace();
        }
    }
    return out;
}

QString format(const QDateTime& date, const QDateTime& now) {
    return capitalizeWords(raw(date, now));
}

} // namespace RelativeDate
