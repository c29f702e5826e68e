/*
 * Checks how annotations are created, compared, and turned into JSON and back. Most tests start
 * from one sample with every optional value set, change a single key or field, and look at the
 * outcome, so a failure points at that one change. Decoding is strict: a missing or malformed
 * required value gives no annotation at all, not a default, and one bad element fails a whole
 * list. Encoding can fail too, so its result is optional and has to be tested before use.
 */
#include "Editor/Model/Annotation.h"

#include "support/QtPrinting.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The identifier is fixed, so separate calls return equal annotations and decoded results can be
// compared with a fresh sample.
Annotation sample() {
    Annotation a;
    a.id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    a.kind = AnnotationKind::rectangle;
    a.color = RGBAColor(0.1, 0.2, 0.3, 0.75);
    a.lineWidth = 2.5;
    // A very small number next to a large one shows whether the text form keeps full double
    // precision.
    a.points = {QPointF(0.1, -3.25), QPointF(1e-7, 12345.678)};
    a.text = QStringLiteral("Ünïcode \"quoted\"");
    a.fontSize = 18;
    a.hasBackground = true;
    a.rounded = false;
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end. Ten bytes also make the Base64 form need two padding characters.
    a.imageData = QByteArray("\x89PNG\r\n\x1a\n\0\xff", 10);
    return a;
}

// A stored object with one key changed; an undefined value removes the key.
QJsonObject with(const char* key, const QJsonValue& value) {
    // Encoding yields an optional; it can be dereferenced here because the sample holds finite
    // numbers only.
    QJsonObject o = *sample().toJson();
    if (value.isUndefined())
        o.remove(QLatin1String(key));
    else
        o.insert(QLatin1String(key), value);
    return o;
}

// Through text, as the history stores it.
std::optional<Annotation> viaText(const QJsonObject& o) {
    // Printing and parsing again also covers number formatting and string escaping, which passing
    // the object on directly would skip.
    return Annotation::fromJson(QJsonDocument::fromJson(QJsonDocument(o).toJson()).object());
}

} // namespace

TEST(Annotation, KindsRoundTripByCaseName) {
    // Walks the list of kinds, so a kind added there is covered without a change here.
    for (AnnotationKind k : AnnotationKinds::all)
        EXPECT_EQ(AnnotationKinds::fromString(AnnotationKinds::toString(k)), k);
    EXPECT_EQ(AnnotationKinds::toString(AnnotationKind::highlighter), "highlighter");
    EXPECT_FALSE(AnnotationKinds::fromString("Rectangle"));
    EXPECT_FALSE(AnnotationKinds::fromString("circle"));
}

TEST(Annotation, NewAnnotationsGetFreshIdentifiers) {
    // The identifier is made on construction, not when the annotation is stored. The last two
    // checks test optionals: a new annotation has no rounded value, which is not the same as
    // false.
    const Annotation a, b;
    EXPECT_FALSE(a.id.isNull());
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(a.text.isEmpty());
    EXPECT_FALSE(a.rounded);
    EXPECT_FALSE(a.imageData);
}

TEST(Annotation, JsonRoundTripIsExact) {
    const Annotation a = sample();
    const auto o = a.toJson();
    ASSERT_TRUE(o);
    // Identifiers are written in upper case without braces, although the sample was parsed from
    // lower case.
    EXPECT_EQ(o->value("id").toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(o->value("kind").toString(), "rectangle");
    // A point is stored as a two-number array, x first, not as an object with named keys.
    EXPECT_EQ(o->value("points").toArray().at(0).toArray(), (QJsonArray{0.1, -3.25}));
    EXPECT_EQ(o->value("rounded"), QJsonValue(false));
    EXPECT_EQ(o->value("imageData").toString(), "iVBORw0KGgoA/w==");
    EXPECT_EQ(viaText(*o), a);

    // A default annotation of each kind has empty points and text, so this shows that no kind
    // demands more than the defaults to be read back.
    for (AnnotationKind k : AnnotationKinds::all) {
        Annotation plain;
        plain.kind = k;
        const auto back = viaText(*plain.toJson());
        EXPECT_EQ(back, plain) << AnnotationKinds::toString(k).toStdString();
    }
}

TEST(Annotation, AbsentOptionalsLeaveTheirKeysOut) {
    // Absent values are left out instead of written as null. Reading has to turn the missing keys
    // back into absent values for the last comparison to hold.
    Annotation a = sample();
    a.rounded.reset();
    a.imageData.reset();
    const QJsonObject o = *a.toJson();
    EXPECT_FALSE(o.contains("rounded"));
    EXPECT_FALSE(o.contains("imageData"));
    EXPECT_EQ(viaText(o), a);
}

TEST(Annotation, DecodingAcceptsTheseVariants) {
    struct Case {
        const char* name;
        QJsonObject object;
        std::optional<bool> rounded;
        bool hasImageData;
    };
    QJsonObject lowerId = with("id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // A null and a missing key mean the same for the two optional values. Unless a case changes
    // them, the sample's own values come back: rounded present and false, image data present.
    // Whole numbers are accepted where doubles are stored.
    const Case cases[] = {
        {"unknown key ignored", with("shadow", QJsonObject{{"x", 1}}), false, true},
        {"rounded null", with("rounded", QJsonValue::Null), std::nullopt, true},
        {"rounded missing", with("rounded", QJsonValue::Undefined), std::nullopt, true},
        {"rounded true", with("rounded", true), true, true},
        {"imageData null", with("imageData", QJsonValue::Null), false, false},
        {"imageData missing", with("imageData", QJsonValue::Undefined), false, false},
        {"lower-case id", lowerId, false, true},
        {"integer numbers", with("lineWidth", 3), false, true},
        {"empty points and text", with("points", QJsonArray{}), false, true},
    };
    for (const Case& c : cases) {
        const auto a = viaText(c.object);
        // Stops the test at the first case that fails to decode, because the following lines
        // dereference the result.
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(a->rounded, c.rounded) << c.name;
        EXPECT_EQ(a->imageData.has_value(), c.hasImageData) << c.name;
        EXPECT_EQ(a->id, sample().id) << c.name;
    }
    QJsonObject emptyText = with("text", "");
    EXPECT_EQ(viaText(emptyText)->text, "");
    // An empty string decodes to image data that is present but empty, which differs from the
    // absent value a null gives.
    EXPECT_EQ(viaText(with("imageData", ""))->imageData, QByteArray());
}

TEST(Annotation, DecodingFailsOnMissingOrMalformedValues) {
    struct Case {
        const char* name;
        QJsonValue value;
    };
    // An undefined value tells with() to remove the key.
    const QJsonValue missing = QJsonValue::Undefined;
    // Nothing is converted: 1 is not true, "2" is not a number, and a null inside a point is not
    // 0. Several cases guard against Qt's more lenient parsers: QUuid accepts braces around an
    // identifier, and QByteArray by default skips characters outside the Base64 alphabet, such as
    // the newline.
    const Case cases[] = {
        {"no id", with("id", missing)},
        {"id with braces", with("id", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")},
        {"id without hyphens", with("id", "E621E1F8C36C495A93FC0C247A3E6E5F")},
        {"id not hex", with("id", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
        {"id a number", with("id", 7)},
        {"no kind", with("kind", missing)},
        {"unknown kind", with("kind", "circle")},
        {"kind in other case", with("kind", "Rectangle")},
        {"no color", with("color", missing)},
        {"color without alpha", with("color", QJsonObject{{"r", 1}, {"g", 1}, {"b", 1}})},
        {"no lineWidth", with("lineWidth", missing)},
        {"lineWidth a string", with("lineWidth", "2")},
        {"no points", with("points", missing)},
        {"points an object", with("points", QJsonObject{})},
        {"point of one number", with("points", QJsonArray{QJsonArray{1}})},
        {"point of three numbers", with("points", QJsonArray{QJsonArray{1, 2, 3}})},
        {"point as object", with("points", QJsonArray{QJsonObject{{"x", 1}, {"y", 2}}})},
        {"point with null", with("points", QJsonArray{QJsonArray{1, QJsonValue::Null}})},
        {"no text", with("text", missing)},
        {"text null", with("text", QJsonValue::Null)},
        {"no fontSize", with("fontSize", missing)},
        {"no hasBackground", with("hasBackground", missing)},
        {"hasBackground a number", with("hasBackground", 1)},
        {"rounded a string", with("rounded", "true")},
        {"imageData a number", with("imageData", 5)},
        {"imageData unpadded", with("imageData", "iVBORw0KGgoA/w")},
        {"imageData with newline", with("imageData", "iVBORw0K\nGgoA/w==")},
        {"imageData url-safe", with("imageData", "iVBORw0KGgoA_w==")},
        {"imageData padding inside", with("imageData", "iV==Rw0KGgoA/w==")},
        {"not an object", QJsonArray{1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(Annotation::fromJson(c.value)) << c.name;

    // The text of a default annotation is empty but its key is still written, so removing it makes
    // a difference.
    Annotation text;
    text.kind = AnnotationKind::text;
    QJsonObject noText = *text.toJson();
    noText.remove("text");
    EXPECT_FALSE(Annotation::fromJson(noText)) << "text is required for every kind";
}

// JSON has no form for NaN or infinity, and Qt would store null, which decoding then rejects.
// Refusing to encode keeps an unreadable annotation from being stored.
TEST(Annotation, EncodingRefusesNonFiniteNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Annotation a = sample();
    a.lineWidth = nan;
    EXPECT_FALSE(a.toJson());
    // Starts again from a fresh sample, so that only one value at a time is not finite.
    a = sample();
    a.points.push_back(QPointF(inf, 0));
    EXPECT_FALSE(a.toJson());
    a = sample();
    a.color.a = nan;
    EXPECT_FALSE(a.toJson());
    // Here a still has the NaN alpha, and this one element makes the whole list fail although the
    // sample before it is valid.
    EXPECT_FALSE(Annotation::toJson(std::vector<Annotation>{sample(), a}));
}

TEST(Annotation, ListsFailAsAWhole) {
    const std::vector<Annotation> list{sample(), Annotation{}};
    const auto array = Annotation::toJson(list);
    ASSERT_TRUE(array);
    EXPECT_EQ(Annotation::listFromJson(*array), list);

    QJsonArray broken = *array;
    // Reading from a QJsonArray gives a copy, so the changed object has to be put back with
    // replace().
    QJsonObject second = broken.at(1).toObject();
    second.remove("text");
    broken.replace(1, second);
    EXPECT_FALSE(Annotation::listFromJson(broken));
    // An object is the wrong type and fails, while an empty array is a valid list with no
    // elements.
    EXPECT_FALSE(Annotation::listFromJson(QJsonObject{}));
    EXPECT_EQ(Annotation::listFromJson(QJsonArray{}), std::vector<Annotation>{});
}

TEST(Annotation, EqualityComparesEveryFieldExactly) {
    const Annotation a = sample();
    // Each copy differs from the original in a single field, so an equality that skipped that
    // field would be caught under its index.
    std::vector<Annotation> changed(9, a);
    changed[0].id = QUuid::createUuid();
    changed[1].kind = AnnotationKind::ellipse;
    // The tiny step would vanish in a comparison with tolerance; equality has to be exact for such
    // a change to be noticed.
    changed[2].color.g += 1e-12;
    changed[3].lineWidth += 1e-12;
    changed[4].points[0].rx() += 1e-12; // QPointF's own == would call these equal
    changed[5].text += ' ';
    changed[6].hasBackground = false;
    changed[7].rounded.reset(); // absent differs from false
    changed[8].imageData.reset();
    for (size_t i = 0; i < changed.size(); ++i)
        EXPECT_FALSE(changed[i] == a) << i;
    // The identifier is copied along, not made anew; otherwise a copy would never equal its
    // source.
    EXPECT_EQ(Annotation(a), a);
}
