#pragma once

#include "Editor/Model/Annotation.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QRectF>
#include <QUuid>

#include <optional>
#include <vector>

// One capture of the history: the editable record stored as "entry.json"
// beside the untouched bitmap "image.png", in a folder named by `id`.
struct HistoryEntry {
    QUuid id;
    QDateTime date; // UTC; stored to the millisecond
    double scale = 1;
    std::vector<Annotation> annotations;
    std::optional<QRectF> cropRect; // image pixels

    // Keys "id", "date" (seconds since 2001-01-01 00:00 UTC), "scale",
    // "annotations" and, only when there is a crop, "cropRect" as
    // [[x, y], [width, height]]. Nothing when a number is not finite.
    std::optional<QJsonObject> toJson() const;
    // Strict: every key but "cropRect" is required and typed; one bad
    // annotation fails the whole entry. A null "cropRect" is no crop.
    // Numbers no capture could have made are brought into range (see
    // clampedToStoredRange; a date into 1970...9999), so that edits of the
    // entry stay savable.
    static std::optional<HistoryEntry> fromJson(const QJsonValue& value);

    // The compact JSON text of toJson(), and its reverse.
    std::optional<QByteArray> encoded() const;
    static std::optional<HistoryEntry> decode(const QByteArray& data);

    // The stored number of a date, and back (nothing outside the range a
    // date can hold).
    static double secondsSinceReference(const QDateTime& date);
    static std::optional<QDateTime> dateFromReference(double seconds);

    // Ranges for numbers read from a file: a scale within 0.25...8 (1 when
    // not positive), sizes within 0...1e5, coordinates within ±1e6 pixels.
    static constexpr double minScale = 0.25, maxScale = 8;
    static constexpr double maxSize = 1e5, maxCoordinate = 1e6;
    HistoryEntry clampedToStoredRange() const;

    friend bool operator==(const HistoryEntry& a, const HistoryEntry& b);
};

// Exact equality of optional crop rectangles (QRectF's == is fuzzy).
bool sameCropRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b);
