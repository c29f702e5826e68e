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
    static std::optional<HistoryEntry> fromJson(const QJsonValue& value);

    // The compact JSON text of toJson(), and its reverse.
    std::optional<QByteArray> encoded() const;
    static std::optional<HistoryEntry> decode(const QByteArray& data);

    // The stored number of a date, and back (nothing outside the range a
    // date can hold).
    static double secondsSinceReference(const QDateTime& date);
    static std::optional<QDateTime> dateFromReference(double seconds);

    friend bool operator==(const HistoryEntry& a, const HistoryEntry& b);
};

// Exact equality of optional crop rectangles (QRectF's == is fuzzy).
bool sameCropRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b);
