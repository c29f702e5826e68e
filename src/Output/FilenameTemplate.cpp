/*
 * Fills a template's braced tokens from a date in the given time zone, then makes the result
 * usable as one file name, with a fixed name when nothing but blanks is left.
 */
#include "Output/FilenameTemplate.h"

#include <QLocale>

namespace FilenameTemplate {

QString render(const QString& text, const QDateTime& date, const QTimeZone& timeZone) {
    static const char* const tokens[] = {"yyyy", "yy", "MM", "dd", "HH", "mm", "ss"};
    const QDateTime local = date.toTimeZone(timeZone);
    const QLocale c = QLocale::c();
    QString result = text;
    for (const char* token : tokens) {
        const QString field = QLatin1String(token);
        const QString braced = QLatin1Char('{') + field + QLatin1Char('}');
        if (result.contains(braced))
            result.replace(braced, c.toString(local, field));
    }
    // Done after the tokens, so separators typed in the template go too: "a/b {HH}:{mm}" at 09:05
    // gives "a-b 09.05".
    result.replace(QLatin1Char('/'), QLatin1Char('-'));
    result.replace(QLatin1Char(':'), QLatin1Char('.'));
    result = result.trimmed();
    if (result.isEmpty())
        return QStringLiteral("Corvilant");
    return result;
}

QString renderNow(const QString& text) {
    return render(text, QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

} // namespace FilenameTemplate
