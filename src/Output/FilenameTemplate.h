#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Expands the user's file-name template. Tokens: {yyyy} {yy} {MM} {dd} {HH}
// {mm} {ss}, case-sensitive; anything else in braces stays as written.
namespace FilenameTemplate {

inline constexpr const char* defaultTemplate = "Corvilant {yyyy}-{MM}-{dd} {HH}.{mm}.{ss}";

// The file name (without extension) for `date` seen in `timeZone`. Slashes
// and colons become "-" and "." so the name is one path component; an empty
// result becomes "Corvilant".
QString render(const QString& text, const QDateTime& date, const QTimeZone& timeZone);

// render() for the present moment in the local time zone.
QString renderNow(const QString& text);

} // namespace FilenameTemplate
