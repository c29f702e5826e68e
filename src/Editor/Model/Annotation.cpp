/*
 * Compares annotations exactly and converts them to and from JSON, one at a time or as a list.
 * Both directions report failure with an empty optional, and the list functions give up at the
 * first member that fails, so a caller never gets a partial list. Decoding checks the JSON type of
 * a value before using it, because Qt's conversions quietly turn a wrong type into a default.
 */
#include "Editor/Model/Annotation.h"

#include "Support/UUIDText.h"

#include <cmath>

bool operator==(const Annotation& a, const Annotation& b) {
    // The point counts are compared here so that the loop below can index both vectors with one
    // counter. A NaN width or font size makes an annotation unequal even to itself.
    if (a.id != b.id || a.kind != b.kind || !(a.color == b.color) || a.lineWidth != b.lineWidth ||
        a.text != b.text || a.fontSize != b.fontSize || a.hasBackground != b.hasBackground ||
        a.rounded != b.rounded || a.imageData != b.imageData || a.points.size() != b.points.size())
        return false;
    for (size_t i = 0; i < a.points.size(); ++i) {
        if (a.points[i].x() != b.points[i].x() || a.points[i].y() != b.points[i].y())
            return false;
    }
    return true;
}

namespace {

// Foundation's strict alphabet: no whitespace, padding only at the end and
// only to a multiple of four.
std::optional<QByteArray> strictBase64(const QString& text) {
    // An empty string passes this and the later checks and decodes to an empty array, which is
    // still a value and not a failure.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'=') {
            ++padding;
            continue;
        }
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                              (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        // Once a '=' has been seen, a further letter is refused: "QQ==" decodes to one byte,
        // "QQ=A" fails.
        if (!alphabet || padding > 0)
            return std::nullopt;
    }
    // Three '=' would leave a single character in the last group, six bits and so less than a
    // byte.
    if (padding > 2)
        return std::nullopt;
    // Only ASCII characters get this far, so the Latin-1 conversion loses nothing.
    return QByteArray::fromBase64(text.toLatin1());
}

std::optional<double> number(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    return v.toDouble();
}

} // namespace

std::optional<QJsonObject> Annotation::toJson() const {
    const auto finite = [](double v) { return std::isfinite(v); };
    if (!finite(lineWidth) || !finite(fontSize) || !finite(color.r) || !finite(color.g) || !finite(color.b) ||
        !finite(color.a))
        return std::nullopt;
    QJsonArray pointArray;
    for (const QPointF& p : points) {
        if (!finite(p.x()) || !finite(p.y()))
            return std::nullopt;
        pointArray.append(QJsonArray{p.x(), p.y()});
    }
    QJsonObject o{
        {"id", UUIDText::format(id)}, {"kind", AnnotationKinds::toString(kind)},
        {"color", color.toJson()},    {"lineWidth", lineWidth},
        {"points", pointArray},       {"text", text},
        {"fontSize", fontSize},       {"hasBackground", hasBackground},
    };
    // Unset optionals are left out rather than written as a default, so reading back keeps "unset"
    // apart from false, and likewise from an empty picture.
    if (rounded)
        o.insert("rounded", *rounded);
    if (imageData)
        o.insert("imageData", QString::fromLatin1(imageData->toBase64()));
    return o;
}

std::optional<Annotation> Annotation::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Annotation a;

    const QJsonValue id = o.value("id");
    // A missing or non-string id ends up as nullopt just like an unparsable one, so one test
    // covers the three cases.
    const auto uuid = id.isString() ? UUIDText::parse(id.toString()) : std::nullopt;
    if (!uuid)
        return std::nullopt;
    a.id = *uuid;

    const QJsonValue kind = o.value("kind");
    const auto k = kind.isString() ? AnnotationKinds::fromString(kind.toString()) : std::nullopt;
    if (!k)
        return std::nullopt;
    a.kind = *k;

    const auto color = RGBAColor::fromJson(o.value("color"));
    const auto lineWidth = number(o, "lineWidth");
    const auto fontSize = number(o, "fontSize");
    const QJsonValue text = o.value("text");
    const QJsonValue hasBackground = o.value("hasBackground");
    const QJsonValue points = o.value("points");
    // The optionals are dereferenced only after this joint check, so a new required field has to
    // be added to it too.
    if (!color || !lineWidth || !fontSize || !text.isString() || !hasBackground.isBool() || !points.isArray())
        return std::nullopt;
    a.color = *color;
    a.lineWidth = *lineWidth;
    a.fontSize = *fontSize;
    a.text = text.toString();
    a.hasBackground = hasBackground.toBool();

    const QJsonArray pointArray = points.toArray();
    a.points.reserve(size_t(pointArray.size()));
    for (const QJsonValue& pv : pointArray) {
        // toArray() gives an empty array for other types, so calling it before the isArray() test
        // is harmless. [3, 4.5] is accepted, while [3], [3, 4, 5] and [3, "4"] each fail the whole
        // annotation.
        const QJsonArray xy = pv.toArray();
        if (!pv.isArray() || xy.size() != 2 || !xy.at(0).isDouble() || !xy.at(1).isDouble())
            return std::nullopt;
        a.points.emplace_back(xy.at(0).toDouble(), xy.at(1).toDouble());
    }

    // A missing key and an explicit null both leave the field unset; a value of another type, such
    // as 1 or "true", is an error.
    const QJsonValue rounded = o.value("rounded");
    if (rounded.isBool())
        a.rounded = rounded.toBool();
    else if (!rounded.isUndefined() && !rounded.isNull())
        return std::nullopt;

    const QJsonValue imageData = o.value("imageData");
    if (imageData.isString()) {
        // Bad base64 gives nullopt, the same as an unset picture, so it must be caught here or the
        // image would silently vanish.
        a.imageData = strictBase64(imageData.toString());
        if (!a.imageData)
            return std::nullopt;
    } else if (!imageData.isUndefined() && !imageData.isNull()) {
        return std::nullopt;
    }
    return a;
}

std::optional<QJsonArray> Annotation::toJson(const std::vector<Annotation>& annotations) {
    QJsonArray array;
    for (const Annotation& a : annotations) {
        const auto o = a.toJson();
        if (!o)
            return std::nullopt;
        array.append(*o);
    }
    return array;
}

std::optional<std::vector<Annotation>> Annotation::listFromJson(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    std::vector<Annotation> list;
    list.reserve(size_t(array.size()));
    for (const QJsonValue& v : array) {
        auto a = fromJson(v);
        if (!a)
            return std::nullopt;
        list.push_back(std::move(*a));
    }
    return list;
}
