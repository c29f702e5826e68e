/*
 * Checks how a HistoryEntry turns into its stored JSON and back, and when two entries count as
 * equal. The writing, rejection and equality tests begin with sample(), an entry that has one
 * arrow and a crop, and alter one thing at a time. The clamping tests build JSON text instead,
 * because their extreme numbers have to arrive through decode(). Writing and reading both return
 * an optional, and an empty one means that the whole entry was refused. Bad structure is refused,
 * while a finite number that is merely out of range is pulled to a limit.
 */
#include "History/HistoryEntry.h"

#include "support/QtPrinting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Both ids are spelled in lower case here and expected in upper case in the JSON, so the tests
// also show that writing changes the case.
const QUuid entryID = QUuid::fromString(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
const QUuid annotationID = QUuid::fromString(QStringLiteral("9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d"));

// The JSON text in ReadsAFileWrittenElsewhere repeats these values by hand and must decode to an
// equal entry, so a change here needs the same change there.
Annotation arrow() {
    Annotation a;
    a.id = annotationID;
    a.kind = Annotation::Kind::arrow;
    a.color = RGBAColor(1, 0.5, 0, 1);
    a.lineWidth = 4;
    a.points = {QPointF(1, 2), QPointF(30.5, 40)};
    a.fontSize = 18;
    return a;
}

HistoryEntry sample() {
    // 100.25 s after the reference date.
    const QDateTime date(QDate(2001, 1, 1), QTime(0, 1, 40, 250), Qt::UTC);
    // The braces fill the fields by position: id, date, scale, annotations, cropRect. Reordering
    // the members of HistoryEntry would break this line.
    return HistoryEntry{entryID, date, 2, {arrow()}, QRectF(10.5, 20, 100, 50)};
}

// Sorted, so the expected lists must be written in alphabetical order.
QStringList keys(const QJsonObject& o) {
    QStringList k = o.keys();
    k.sort();
    return k;
}

} // namespace

TEST(HistoryEntry, StoredFormHasTheFileFormatsKeysAndTypes) {
    const auto json = sample().toJson();
    ASSERT_TRUE(json);
    EXPECT_EQ(keys(*json), QStringList({"annotations", "cropRect", "date", "id", "scale"}));
    EXPECT_EQ(json->value("id").toString(), QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    EXPECT_TRUE(json->value("date").isDouble());
    EXPECT_DOUBLE_EQ(json->value("date").toDouble(), 100.25);
    EXPECT_EQ(json->value("scale").toDouble(), 2);
    // The crop is stored as two pairs, origin then size, not two corners. The outer parentheses
    // stop the macro from splitting the braces at their commas.
    EXPECT_EQ(json->value("cropRect").toArray(), (QJsonArray{QJsonArray{10.5, 20}, QJsonArray{100, 50}}));

    const QJsonArray annotations = json->value("annotations").toArray();
    ASSERT_EQ(annotations.size(), 1);
    const QJsonObject a = annotations.at(0).toObject();
    // The optional "rounded" and "imageData" are left out when unset.
    EXPECT_EQ(keys(a), QStringList({"color", "fontSize", "hasBackground", "id", "kind", "lineWidth", "points",
                                    "text"}));
    EXPECT_EQ(a.value("id").toString(), QStringLiteral("9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D"));

    HistoryEntry uncropped = sample();
    uncropped.cropRect.reset();
    uncropped.annotations.clear();
    const auto plain = uncropped.toJson();
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->contains("cropRect"));
    // An empty list is still written as [], since a missing "annotations" key makes the entry
    // unreadable.
    EXPECT_EQ(plain->value("annotations"), QJsonArray());

    // Before the reference date the number is negative.
    uncropped.date = QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(uncropped.toJson()->value("date").toDouble(), -1);
}

TEST(HistoryEntry, ReadsAFileWrittenElsewhere) {
    // Keys in another order, an unknown key, a date finer than a millisecond.
    const QByteArray text = R"({"cropRect":[[10.5,20],[100,50]],"extra":true,"scale":2,"annotations":[
        {"text":"","kind":"arrow","id":"9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D","lineWidth":4,
         "points":[[1,2],[30.5,40]],"color":{"r":1,"g":0.5,"b":0,"a":1},"fontSize":18,"hasBackground":false}],
        "date":100.2500004,"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301"})";
    // 100.2500004 s is 100250.0004 ms. The entry must equal sample() at 100250 ms, so the part
    // below a millisecond has to be dropped.
    const auto decoded = HistoryEntry::decode(text);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(*decoded == sample());
    // QDateTime compares instants, so a local time for the same moment could pass an equality
    // check. The time spec is therefore tested separately.
    EXPECT_EQ(decoded->date.timeSpec(), Qt::UTC);

    const auto again = HistoryEntry::decode(*sample().encoded());
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == sample());
}

TEST(HistoryEntry, StrictReadingRejectsTheWholeEntry) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        bool readable;
    };
    // Lifts a change to the first annotation into a change to the whole entry. JSON values are
    // copies, so the edited annotation goes back into the list and the list back into the object.
    // The change is captured by value because the argument may be a temporary that is gone when
    // the returned lambda runs.
    const auto annotation = [](const std::function<void(QJsonObject&)>& change) {
        return [change](QJsonObject& o) {
            QJsonArray list = o.value("annotations").toArray();
            QJsonObject a = list.at(0).toObject();
            change(a);
            list.replace(0, a);
            o.insert("annotations", list);
        };
    };
    const Case cases[] = {
        {"unchanged", [](QJsonObject&) {}, true},
        {"no crop", [](QJsonObject& o) { o.remove("cropRect"); }, true},
        {"null crop", [](QJsonObject& o) { o.insert("cropRect", QJsonValue::Null); }, true},
        {"lower-case id", [](QJsonObject& o) { o.insert("id", o.value("id").toString().toLower()); }, true},
        {"no id", [](QJsonObject& o) { o.remove("id"); }, false},
        {"id with braces", [](QJsonObject& o) { o.insert("id", "{" + o.value("id").toString() + "}"); },
         false},
        {"date as text", [](QJsonObject& o) { o.insert("date", "100.25"); }, false},
        {"date beyond any calendar", [](QJsonObject& o) { o.insert("date", 1e300); }, false},
        {"no scale", [](QJsonObject& o) { o.remove("scale"); }, false},
        {"no annotations", [](QJsonObject& o) { o.remove("annotations"); }, false},
        {"annotation without fontSize", annotation([](QJsonObject& a) { a.remove("fontSize"); }), false},
        {"annotation of unknown kind", annotation([](QJsonObject& a) { a.insert("kind", "star"); }), false},
        {"colour missing a component", annotation([](QJsonObject& a) {
             a.insert("color", QJsonObject{{"r", 1}});
         }),
         false},
        {"crop as a flat list",
         [](QJsonObject& o) {
             o.insert("cropRect", QJsonArray{1, 2, 3, 4});
         },
         false},
        {"crop with a short pair",
         [](QJsonObject& o) {
             o.insert("cropRect", QJsonArray{QJsonArray{1, 2}, QJsonArray{3}});
         },
         false},
        {"crop as an object",
         [](QJsonObject& o) {
             o.insert("cropRect", QJsonObject{{"x", 1}});
         },
         false},
    };
    for (const Case& c : cases) {
        QJsonObject o = *sample().toJson();
        c.change(o);
        EXPECT_EQ(HistoryEntry::fromJson(o).has_value(), c.readable) << c.name;
    }
    // The table only shows that a null crop is readable. This shows that it reads as no crop, not
    // as an empty rectangle.
    QJsonObject nullCrop = *sample().toJson();
    nullCrop.insert("cropRect", QJsonValue::Null);
    EXPECT_FALSE(HistoryEntry::fromJson(nullCrop)->cropRect);
    // The first text is valid JSON but not an object, the second is cut off in the middle.
    EXPECT_FALSE(HistoryEntry::decode("[]"));
    EXPECT_FALSE(HistoryEntry::decode(R"({"id":)"));
}

TEST(HistoryEntry, NumbersThatAreNotFiniteAreNeverWritten) {
    // JSON has no notation for infinity or NaN, so an entry holding one cannot be stored
    // faithfully.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::function<void(HistoryEntry&)> changes[] = {
        [&](HistoryEntry& e) { e.scale = nan; },
        [&](HistoryEntry& e) { e.cropRect = QRectF(0, 0, inf, 10); },
        [&](HistoryEntry& e) { e.annotations[0].lineWidth = nan; },
        [&](HistoryEntry& e) { e.annotations[0].points[1] = QPointF(inf, 0); },
        [&](HistoryEntry& e) { e.date = QDateTime(); },
    };
    for (const auto& change : changes) {
        HistoryEntry e = sample();
        change(e);
        EXPECT_FALSE(e.encoded());
    }
}

TEST(HistoryEntry, EqualityIsExact) {
    const HistoryEntry a = sample();
    HistoryEntry b = a;
    EXPECT_TRUE(a == b);
    b.cropRect = QRectF(10.5, 20, 100, 50.0000000001);
    EXPECT_FALSE(a == b);
    // Starting again from a keeps each check down to a single difference.
    b = a;
    b.cropRect.reset();
    EXPECT_FALSE(a == b);
    b = a;
    b.date = b.date.addMSecs(1);
    EXPECT_FALSE(a == b);
    b = a;
    b.annotations[0].text = QStringLiteral("x");
    EXPECT_FALSE(a == b);
}

// Values no capture makes are brought into range at load; ordinary ones stay
// exactly as stored.
TEST(HistoryEntry, NumbersOutOfRangeAreClampedAtLoad) {
    // The inputs are text so that each number enters the JSON exactly as spelled.
    struct Case {
        const char* scale;
        const char* lineWidth;
        const char* point;
        const char* crop;
        double expectedScale, expectedLineWidth, expectedX;
        QRectF expectedCrop;
    };
    // A scale of zero or below becomes 1, while a tiny positive one rises to 0.25 and a huge one
    // drops to 8. Coordinates stop at 1e6 either way and crop sizes at 2e6, keeping their sign: a
    // height of -1e308 becomes -2e6. Line widths are held between 0 and 1e5, so even 5e-324 passes
    // unchanged.
    const Case cases[] = {
        {"2.5", "4.25", "-12.5", "[[10.5,20],[100,50]]", 2.5, 4.25, -12.5, {10.5, 20, 100, 50}},
        {"1e308", "1e308", "1e308", "[[-1e308,1e308],[1e308,-1e308]]", 8, 1e5, 1e6, {-1e6, 1e6, 2e6, -2e6}},
        {"0", "-3", "-1e300", "[[0,0],[0,0]]", 1, 0, -1e6, {0, 0, 0, 0}},
        {"-2", "0", "0", "[[1,1],[2,2]]", 1, 0, 0, {1, 1, 2, 2}},
        {"1e-300", "5e-324", "5e-324", "[[1,1],[2,2]]", 0.25, 5e-324, 5e-324, {1, 1, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // %2 fills both lineWidth and fontSize, and %3 both coordinates, so one expected value
        // serves for each pair.
        const QByteArray text = QString(R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","date":1,"scale":%1,
            "annotations":[{"id":"9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D","kind":"line","lineWidth":%2,
            "points":[[%3,%3]],"color":{"r":1,"g":0,"b":0,"a":1},"text":"","fontSize":%2,
            "hasBackground":false}],"cropRect":%4})")
                                    .arg(c.scale, c.lineWidth, c.point, c.crop)
                                    .toUtf8();
        const auto e = HistoryEntry::decode(text);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->scale, c.expectedScale);
        EXPECT_EQ(e->annotations.at(0).lineWidth, c.expectedLineWidth);
        EXPECT_EQ(e->annotations.at(0).fontSize, c.expectedLineWidth);
        EXPECT_EQ(e->annotations.at(0).points.at(0), QPointF(c.expectedX, c.expectedX));
        EXPECT_TRUE(sameCropRect(e->cropRect, c.expectedCrop));
        EXPECT_TRUE(e->encoded()) << "what was read can be written again";
    }
}

// A date no capture could carry is brought to the nearest end of 1970...9999;
// the entry stays, with its image.
TEST(HistoryEntry, DatesOutsideTheCalendarOfCapturesAreClampedAtLoad) {
    struct Case {
        const char* date;
        QDateTime expected;
    };
    // Dates count seconds from the start of 2001, and 1970 began 978307200 s earlier. That value
    // is kept as the lower limit, and one second less is clamped to it. The year 9999 ends roughly
    // 2.5e11 s after the reference, so 9e12 and 1e13 both land on its last millisecond. Clamping
    // has a bound: StrictReadingRejectsTheWholeEntry expects 1e300 to be refused.
    const Case cases[] = {
        {"100.25", QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 250), Qt::UTC)},
        {"-978307200", QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)},
        {"-978307201", QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)},
        {"-9e12", QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)},
        {"9e12", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
        {"1e13", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
    };
    for (const Case& c : cases) {
        const auto e = HistoryEntry::decode(
            QString(R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","date":%1,"scale":1,"annotations":[]})")
                .arg(c.date)
                .toUtf8());
        ASSERT_TRUE(e) << c.date;
        // Comparing as text covers the milliseconds and also the UTC suffix.
        EXPECT_EQ(e->date.toString(Qt::ISODateWithMs), c.expected.toString(Qt::ISODateWithMs)) << c.date;
        EXPECT_TRUE(e->encoded()) << c.date;
    }
}
