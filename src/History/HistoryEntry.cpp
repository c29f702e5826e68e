/*
 * Turns a capture's record into the compact JSON kept on disk and back, with an empty optional for
 * any failure. Writing runs from encoded() through toJson(), which refuses an invalid date or a
 * non-finite number instead of storing a damaged record. Reading runs from decode() through
 * fromJson(), which checks structure and types first and then passes the finished entry to
 * clampedToStoredRange(). Range limits are therefore applied on reading only; writing does not
 * clamp. The comparisons at the end are exact, so that small edits count as changes.
 */
#include "History/HistoryEntry.h"

#include "Support/UUIDText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceMsecs = 978307200000LL;
// Well inside what QDateTime holds; further out a stored number is junk.
constexpr double maxSeconds = 1e13;
// Dates a capture can carry, 1970-01-01 to the end of 9999: a date far out
// of them is junk, and every relative-date text made from it is nonsense.
constexpr double earliestSeconds = -978307200.0;
constexpr double latestSeconds = 252423993599.999;

// Takes an array of exactly two numbers. toArray() gives an empty array for any other type, so
// reading it before the type check is harmless.
std::optional<QPointF> pair(const QJsonValue& value) {
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
        return std::nullopt;
    return QPointF(a.at(0).toDouble(), a.at(1).toDouble());
}

} // namespace

double HistoryEntry::secondsSinceReference(const QDateTime& date) {
    // Subtracts as integers, so only the division can round: 978307200500 ms becomes 0.5.
    return double(date.toMSecsSinceEpoch() - referenceMsecs) / 1000.0;
}

std::optional<QDateTime> HistoryEntry::dateFromReference(double seconds) {
    // Must come before llround(), whose result is unspecified for NaN or a value too large. At the
    // limit, 1e13 s is 1e16 ms, which still fits 64 bits.
    if (!std::isfinite(seconds) || std::fabs(seconds) > maxSeconds)
        return std::nullopt;
    // Rounded, not truncated: a decimal fraction times 1000 can land just below the whole
    // millisecond that was stored.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + referenceMsecs, Qt::UTC);
}

std::optional<QJsonObject> HistoryEntry::toJson() const {
    if (!date.isValid() || !std::isfinite(scale))
        return std::nullopt;
    const auto list = Annotation::toJson(annotations);
    if (!list)
        return std::nullopt;
    QJsonObject o{
        {"id", UUIDText::format(id)},
        {"date", secondsSinceReference(date)},
        {"scale", scale},
        {"annotations", *list},
    };
    if (cropRect) {
        const QRectF& r = *cropRect;
        if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) ||
            !std::isfinite(r.height()))
            return std::nullopt;
        // The second pair is the size, not the far corner: a 300 × 200 crop at (10, 20) becomes
        // [[10,20],[300,200]].
        o.insert("cropRect", QJsonArray{QJsonArray{r.x(), r.y()}, QJsonArray{r.width(), r.height()}});
    }
    return o;
}

std::optional<HistoryEntry> HistoryEntry::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    HistoryEntry e;

    const QJsonValue id = o.value("id");
    const auto uuid = id.isString() ? UUIDText::parse(id.toString()) : std::nullopt;
    if (!uuid)
        return std::nullopt;
    e.id = *uuid;

    const QJsonValue date = o.value("date");
    // Beyond any calendar the record is refused; short of that brought into
    // the dates a capture can carry.
    const bool calendar = date.isDouble() && dateFromReference(date.toDouble());
    // Seconds of -2e9 (1937) become the start of 1970 and 1e12 becomes the end of 9999, while 2e13
    // has already failed the calendar test.
    const auto when = calendar ? dateFromReference(std::clamp(date.toDouble(), earliestSeconds, latestSeconds))
                               : std::nullopt;
    const QJsonValue scale = o.value("scale");
    if (!when || !scale.isDouble())
        return std::nullopt;
    e.date = *when;
    // Zero, negative or huge scales pass here; the clamp on return settles them.
    e.scale = scale.toDouble();

    auto annotations = Annotation::listFromJson(o.value("annotations"));
    if (!annotations)
        return std::nullopt;
    e.annotations = std::move(*annotations);

    const QJsonValue crop = o.value("cropRect");
    // A missing key reads as undefined. Any other value must be a well-formed crop, or the whole
    // entry fails.
    if (!crop.isUndefined() && !crop.isNull()) {
        const QJsonArray parts = crop.toArray();
        if (!crop.isArray() || parts.size() != 2)
            return std::nullopt;
        const auto origin = pair(parts.at(0));
        const auto size = pair(parts.at(1));
        if (!origin || !size)
            return std::nullopt;
        e.cropRect = QRectF(origin->x(), origin->y(), size->x(), size->y());
    }
    return e.clampedToStoredRange();
}

HistoryEntry HistoryEntry::clampedToStoredRange() const {
    // A scale of 1e308 makes every size the editor derives from it infinite,
    // and a record holding one can no longer be written: later edits would
    // be lost without a word.
    const auto within = [](double v, double low, double high, double otherwise) {
        // The finite test comes first because std::clamp would hand NaN straight back.
        return std::isfinite(v) ? std::clamp(v, low, high) : otherwise;
    };
    HistoryEntry e = *this;
    // NaN fails the comparison and gives 1, as do 0 and -3; 0.1 becomes 0.25, and 1e308 or
    // infinity becomes 8.
    e.scale = scale > 0 ? within(scale, minScale, maxScale, maxScale) : 1;
    for (Annotation& a : e.annotations) {
        a.lineWidth = within(a.lineWidth, 0, maxSize, 0);
        a.fontSize = within(a.fontSize, 0, maxSize, 0);
        for (QPointF& p : a.points)
            p = QPointF(within(p.x(), -maxCoordinate, maxCoordinate, 0),
                        within(p.y(), -maxCoordinate, maxCoordinate, 0));
    }
    if (cropRect) {
        const QRectF& r = *cropRect;
        const double x = within(r.x(), -maxCoordinate, maxCoordinate, 0);
        const double y = within(r.y(), -maxCoordinate, maxCoordinate, 0);
        // Twice the coordinate limit, the span from -1e6 to 1e6. Negative sizes keep their sign.
        e.cropRect = QRectF(x, y, within(r.width(), -2 * maxCoordinate, 2 * maxCoordinate, 0),
                            within(r.height(), -2 * maxCoordinate, 2 * maxCoordinate, 0));
    }
    return e;
}

std::optional<QByteArray> HistoryEntry::encoded() const {
    const auto o = toJson();
    if (!o)
        return std::nullopt;
    return QJsonDocument(*o).toJson(QJsonDocument::Compact);
}

std::optional<HistoryEntry> HistoryEntry::decode(const QByteArray& data) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    // Empty data is a parse error, and a top-level array is refused too.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJson(doc.object());
}

bool sameCropRect(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (!a || !b)
        return !a && !b;
    // HistoryStore::updateAnnotations skips the save when this holds, so a fuzzy match would drop
    // a tiny crop change.
    return a->x() == b->x() && a->y() == b->y() && a->width() == b->width() && a->height() == b->height();
}

bool operator==(const HistoryEntry& a, const HistoryEntry& b) {
    // Calls sameCropRect because comparing the optionals directly would use QRectF's fuzzy ==.
    return a.id == b.id && a.date == b.date && a.scale == b.scale && a.annotations == b.annotations &&
           sameCropRect(a.cropRect, b.cropRect);
}
