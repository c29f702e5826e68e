/*
 * Tests the JSON type before each conversion, because Qt's own converters return a default on a
 * mismatch and would hide it.
 */
#include "Support/JsonValues.h"

#include <cmath>
#include <limits>

namespace JsonValues {

std::optional<bool> toBool(const QJsonValue& value) {
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<double> toDouble(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<int> toInt(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // Checked while still a double, since casting an out-of-range double to int is undefined:
    // 2147483647 passes, 2147483648 gives no value.
    if (!std::isfinite(d) || std::trunc(d) != d || d < double(std::numeric_limits<int>::min()) ||
        d > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(d);
}

std::optional<QString> toString(const QJsonValue& value) {
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace JsonValues
