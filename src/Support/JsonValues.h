#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Strict readers of single JSON values: each gives no value when the JSON type
// does not match, so callers can fall back field by field.
namespace JsonValues {

std::optional<bool> toBool(const QJsonValue& value);
std::optional<double> toDouble(const QJsonValue& value);
// Integral numbers within int range only: 30 and 30.0 are accepted, 30.5 and
// "30" are not.
std::optional<int> toInt(const QJsonValue& value);
std::optional<QString> toString(const QJsonValue& value);

} // namespace JsonValues

namespace CanonicalText {

// Unicode canonical equivalence: "é" precomposed equals "e" + combining acute.
inline bool equal(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace CanonicalText
