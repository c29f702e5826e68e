#pragma once

#include <QDateTime>
#include <QString>

// English relative dates in the "named" style with wide units ("Yesterday",
// "5 Minutes Ago", "Last Week"), every word capitalised. Shared by the tray
// menu's history rows and the history window so both read the same.
namespace RelativeDate {

// `date` relative to `now`, both compared in the local calendar.
QString format(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

// Upper-cases the first letter of every word and lower-cases the rest.
QString capitalizeWords(const QString& text);

} // namespace RelativeDate
