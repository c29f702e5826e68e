/*
 * Turns AppSettings records into JSON and back, and checks which records count as equal. Expected
 * records are made by running small change functions on a default record, so a case spells out
 * just the fields it is about. Records are compared with AppSettings' own operator==, so the
 * decoding and round-trip tests lean on the rules that the equality table pins down. The last test
 * ties each enumeration value to the text stored for it.
 */
#include "Settings/AppSettings.h"

#include "support/QtPrinting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Change = std::function<void(AppSettings&)>;

// Each call starts from a fresh default record, so no case can see the changes of another.
AppSettings changed(const Change& change) {
    AppSettings s;
    change(s);
    return s;
}

// A rejected input is reported here and then replaced by the defaults so the test can go on. For a
// case that expects plain defaults this check is the one that tells "decoded to defaults" from
// "did not decode", since the records would compare equal either way.
AppSettings decode(const char* json) {
    auto s = AppSettings::decoded(QByteArray(json));
    EXPECT_TRUE(s.has_value()) << json;
    return s.value_or(AppSettings());
}

// If encoding fails, the empty byte array parses to a null document and so to an empty object. The
// checks that follow then fail on absent keys instead of dereferencing an empty optional.
QJsonObject encodeObject(const AppSettings& s) {
    auto bytes = s.encoded();
    EXPECT_TRUE(bytes.has_value());
    return QJsonDocument::fromJson(bytes.value_or(QByteArray())).object();
}

// A record with every field away from its default.
AppSettings everyFieldSet() {
    AppSettings s;
    s.showGuideLines = false;
    s.guideColor = RGBAColor(0.1, 0.2, 0.3, 0.4);
    s.showMagnifier = true;
    s.dimensionUnit = AppSettings::DimensionUnit::points;
    s.windowBackground = WindowBackground::solidColor;
    s.windowBackgroundColor = RGBAColor(1, 0, 0.5, 1);
    // A negative origin and a fractional size; 10.5 and 200.25 are exact in binary, so the JSON
    // numbers can be compared without a tolerance.
    s.lastArea = QRectF(10.5, -20, 300, 200.25);
    s.scrollMaxHeight = 5000;
    s.scrollSpeed = AppSettings::ScrollSpeed::fast;
    s.scrollReversed = true;
    // The accented letter and the space check that the text survives its trip through UTF-8 bytes.
    s.saveFolderPath = QStringLiteral("/home/u/Pictures/Shots é");
    s.imageFormat = AppSettings::ImageFormat::heic;
    s.jpegQuality = 0.35;
    s.filenameTemplate = QStringLiteral("Shot {HH}");
    s.downscaleToStandardResolution = true;
    s.historyLimit = 7;
    // An empty list and an action name that does not exist: both must come back as they are, not
    // be dropped or cleaned up.
    s.rules.storage = {{"escapeKey", {}}, {"copyShortcut", {"copyImage", "notAnAction"}}};
    s.toolStyles = {{"rectangle", ToolStyle{RGBAColor(0, 0, 1, 1), 3, true, true}}, {"text", ToolStyle{}}};
    s.recentColors = {RGBAColor(0, 1, 0, 1), RGBAColor(1, 1, 1, 0.5)};
    s.colorFormat = ColorFormat::hsl;
    s.lastTool = QStringLiteral("pencil");
    s.confirmationStyle = ConfirmationStyle::notification;
    s.editorAlwaysOnTop = true;
    s.editorZoom = AppSettings::EditorZoom::actualSize;
    s.hideMenuBarIcon = true;
    s.ocrLanguages = {QStringLiteral("de-DE")};
    s.ocrJoinLines = true;
    return s;
}

} // namespace

TEST(AppSettings, DefaultRecordWritesTheTwentyThreeRequiredKeys) {
    const AppSettings defaults;
    // The components are exact quotients of 255, so the comparison needs no tolerance.
    EXPECT_EQ(defaults.windowBackgroundColor, RGBAColor(230.0 / 255.0, 234.0 / 255.0, 240.0 / 255.0, 1));
    const QJsonObject o = encodeObject(defaults);
    // The record has 27 keys when all is set; the four optional ones are left out while they have
    // no value, which gives 23. A new field changes this count and the one in the round-trip test.
    EXPECT_EQ(o.size(), 23);
    for (const char* optional : {"guideColor", "lastArea", "saveFolderPath", "lastTool"})
        EXPECT_FALSE(o.contains(QLatin1String(optional))) << optional;
    // A key that is written must also be listed in AppSettings::keys(). The two iterators come
    // from separate calls, so keys() has to hand out the same container each time.
    for (const QString& key : o.keys())
        EXPECT_NE(std::find(AppSettings::keys().begin(), AppSettings::keys().end(), key),
                  AppSettings::keys().end())
            << key.toStdString();
    EXPECT_EQ(o.value("filenameTemplate").toString(), "Corvilant {yyyy}-{MM}-{dd} {HH}.{mm}.{ss}");
    // The parentheses around the braced list keep the preprocessor from taking its commas as macro
    // argument separators.
    EXPECT_EQ(o.value("ocrLanguages").toArray(), (QJsonArray{"ro-RO", "en-US"}));
    EXPECT_EQ(o.value("rules").toObject(), QJsonObject());
    EXPECT_EQ(o.value("windowBackground").toString(), "transparent");
    EXPECT_EQ(o.value("confirmationStyle").toString(), "inApp");
    EXPECT_EQ(o.value("windowBackgroundColor").toObject().value("g").toDouble(), 234.0 / 255.0);
    // Compares an optional with a record: a failed decode gives an empty optional, which is
    // unequal, so it fails here too.
    EXPECT_TRUE(AppSettings::decoded(*defaults.encoded()) == defaults);
}

TEST(AppSettings, EveryFieldSurvivesARoundTrip) {
    const AppSettings s = everyFieldSet();
    const QJsonObject o = encodeObject(s);
    EXPECT_EQ(o.size(), 27);
    // The area is stored as two pairs, origin first and then size, not as four numbers in a row.
    EXPECT_EQ(o.value("lastArea").toArray(), (QJsonArray{QJsonArray{10.5, -20}, QJsonArray{300, 200.25}}));
    // An absent key would read as an empty array as well; the comparison of whole records below is
    // what shows that the entry itself was kept.
    EXPECT_EQ(o.value("rules").toObject().value("escapeKey").toArray(), QJsonArray());
    const QJsonObject rect = o.value("toolStyles").toObject().value("rectangle").toObject();
    // QJsonObject::keys() is sorted, so the expected names are in alphabetical order, not in the
    // order of the struct's members.
    EXPECT_EQ(rect.keys(), (QStringList{"color", "filled", "rounded", "sizeIndex"}));
    const auto back = AppSettings::decoded(*s.encoded());
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == s);
    // Guards against an operator== that calls any two records equal, which would make the check
    // above worthless.
    EXPECT_FALSE(*back == AppSettings());
}

// A value of the wrong type or an unknown name costs just its own field, which keeps its default;
// the decode as a whole still succeeds. Lists, maps and colours are taken whole or not at all: one
// bad element, such as the 7 among the recent colours, discards the entire field.
TEST(AppSettings, DecodingFallsBackFieldByField) {
    struct Case {
        const char* json;
        Change expected; // applied to the default record
    };
    const RGBAColor blue(0, 0, 1, 1);
    // Integers may be written as 30 or 30.0, but 30.5 has a fraction and 1e12 does not fit a
    // 32-bit int, so both leave the default. Ranges are not enforced while decoding: -4 for the
    // history limit and 2.5 for the quality come through unchanged. Keys and enumeration names
    // must match exactly, including case and spaces.
    const Case cases[] = {
        {R"({})", [](AppSettings&) {}},
        {R"({"unknownKey": 1, "HistoryLimit": 3})", [](AppSettings&) {}},
        {R"({"historyLimit": "30"})", [](AppSettings&) {}},
        {R"({"historyLimit": 30})", [](AppSettings& s) { s.historyLimit = 30; }},
        {R"({"historyLimit": 30.0})", [](AppSettings& s) { s.historyLimit = 30; }},
        {R"({"historyLimit": 30.5})", [](AppSettings&) {}},
        {R"({"historyLimit": 1e12})", [](AppSettings&) {}},
        {R"({"historyLimit": -4})", [](AppSettings& s) { s.historyLimit = -4; }},
        {R"({"historyLimit": null, "guideColor": null})", [](AppSettings&) {}},
        {R"({"jpegQuality": 2.5})", [](AppSettings& s) { s.jpegQuality = 2.5; }},
        {R"({"jpegQuality": "high"})", [](AppSettings&) {}},
        {R"({"showGuideLines": 0, "showMagnifier": "true"})", [](AppSettings&) {}},
        {R"({"imageFormat": "PNG"})", [](AppSettings&) {}},
        {R"({"imageFormat": "tiff"})", [](AppSettings&) {}},
        {R"({"imageFormat": " heic"})", [](AppSettings&) {}},
        {R"({"imageFormat": "heic"})",
         [](AppSettings& s) { s.imageFormat = AppSettings::ImageFormat::heic; }},
        {R"({"windowBackground": "solidColor", "confirmationStyle": "none", "editorZoom": "actualSize",
             "scrollSpeed": "slow", "dimensionUnit": "points", "colorFormat": "rgb"})",
         [](AppSettings& s) {
             s.windowBackground = WindowBackground::solidColor;
             s.confirmationStyle = ConfirmationStyle::none;
             s.editorZoom = AppSettings::EditorZoom::actualSize;
             s.scrollSpeed = AppSettings::ScrollSpeed::slow;
             s.dimensionUnit = AppSettings::DimensionUnit::points;
             s.colorFormat = ColorFormat::rgb;
         }},
        {R"({"windowBackgroundColor": {"r": 0, "g": 0, "b": 1}})", [](AppSettings&) {}},
        {R"({"guideColor": {"r": 0, "g": 0, "b": 1}})", [](AppSettings&) {}},
        {R"({"guideColor": {"r": 0, "g": 0, "b": 1, "a": 1}})",
         [blue](AppSettings& s) { s.guideColor = blue; }},
        {R"({"lastArea": [[10, 20], [300, 200]]})",
         [](AppSettings& s) { s.lastArea = QRectF(10, 20, 300, 200); }},
        {R"({"lastArea": [10, 20, 300, 200]})", [](AppSettings&) {}},
        {R"({"lastArea": [[10, 20], [300, "200"]]})", [](AppSettings&) {}},
        {R"({"lastArea": [[10, 20, 5], [300, 200]]})", [](AppSettings&) {}},
        {R"({"recentColors": [{"r": 0, "g": 0, "b": 1, "a": 1}, 7]})", [](AppSettings&) {}},
        {R"({"recentColors": [{"r": 0, "g": 0, "b": 1, "a": 1}]})",
         [blue](AppSettings& s) { s.recentColors = {blue}; }},
        {R"({"ocrLanguages": []})", [](AppSettings& s) { s.ocrLanguages.clear(); }},
        {R"({"ocrLanguages": ["en-US", 3]})", [](AppSettings&) {}},
        {R"({"toolStyles": {"rectangle": {}, "nonsense": {"sizeIndex": 4}}})",
         [](AppSettings& s) {
             // Tool names are not checked against a list, and fields absent from a style take
             // ToolStyle's own defaults: with just sizeIndex 4 given, the colour is red and both
             // flags are false.
             s.toolStyles = {{"rectangle", ToolStyle{}},
                             {"nonsense", ToolStyle{RGBAColor::red(), 4, false, false}}};
         }},
        {R"({"toolStyles": {"rectangle": {}, "text": [1]}})", [](AppSettings&) {}},
        {R"({"rules": {"escapeKey": [], "noTrigger": ["noAction"]}})",
         [](AppSettings& s) {
             // Unknown triggers and actions are kept, so writing the record again does not lose
             // them.
             s.rules.storage = {{"escapeKey", {}}, {"noTrigger", {"noAction"}}};
         }},
        {R"({"rules": {"escapeKey": [], "enterKey": "copyImage"}})", [](AppSettings&) {}},
        {R"({"rules": {"escapeKey": [1]}})", [](AppSettings&) {}},
        {R"({"lastTool": "Nonsense", "saveFolderPath": "", "filenameTemplate": ""})",
         [](AppSettings& s) {
             s.lastTool = QStringLiteral("Nonsense");
             // An empty string in the JSON gives a path that is set but empty, which is not the
             // same as no path. QString treats null and empty as equal, so QString() serves as the
             // expected text.
             s.saveFolderPath = QString();
             s.filenameTemplate.clear();
         }},
        {R"({"lastTool": 3, "saveFolderPath": false})", [](AppSettings&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const AppSettings got = decode(c.json);
        const AppSettings expected = changed(c.expected);
        EXPECT_TRUE(got == expected);
        // These two are compared separately as well because EXPECT_EQ prints both values, while
        // the whole-record check can only say false.
        EXPECT_EQ(got.historyLimit, expected.historyLimit);
        EXPECT_EQ(got.lastArea.has_value(), expected.lastArea.has_value());
    }
}

// Anything but a complete JSON object is refused outright, even valid JSON such as 42 or an array.
// There is no partial result: the truncated object does not yield its historyLimit of 3.
TEST(AppSettings, OnlyAJsonObjectDecodes) {
    for (const char* bytes : {"", "not json", "[1, 2]", "\"AppSettings\"", "42", "{\"historyLimit\": 3"})
        EXPECT_FALSE(AppSettings::decoded(QByteArray(bytes)).has_value()) << bytes;
    EXPECT_FALSE(AppSettings::fromJson(QJsonValue(QJsonArray{})).has_value());
}

// JSON has no notation for NaN or infinity. One such number anywhere, even in a colour inside a
// list or map, makes the whole record fail to encode; no field is silently dropped or written as
// null.
TEST(AppSettings, NonFiniteNumbersCannotBeWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Change cases[] = {
        [nan](AppSettings& s) { s.jpegQuality = nan; },
        [inf](AppSettings& s) { s.jpegQuality = -inf; },
        [nan](AppSettings& s) { s.guideColor = RGBAColor(nan, 0, 0, 1); },
        [inf](AppSettings& s) { s.windowBackgroundColor.a = inf; },
        [inf](AppSettings& s) { s.lastArea = QRectF(0, 0, inf, 10); },
        [nan](AppSettings& s) {
            s.recentColors = {RGBAColor::red(), RGBAColor(0, nan, 0, 1)};
        },
        [nan](AppSettings& s) {
            s.toolStyles.insert("arrow", ToolStyle{RGBAColor(0, 0, nan, 1), 1, false, false});
        },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const AppSettings s = changed(cases[i]);
        EXPECT_FALSE(s.encoded().has_value()) << "case " << i;
        EXPECT_FALSE(s.toJson().has_value()) << "case " << i;
    }
}

TEST(AppSettings, Equality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Change a;
        Change b;
        bool equal;
    };
    const RGBAColor red = RGBAColor::red();
    const RGBAColor blue(0, 0, 1, 1);
    // Numbers are compared without tolerance: 0.9 + 1e-15 is a different double from 0.9, and an
    // area moved by 1e-9 differs. Minus zero equals zero, and NaN differs even from itself. Text
    // is equal when canonically equivalent, so é as one code point matches e plus a combining
    // accent. A rectangle with negative size equals the one covering the same region: (10, 10,
    // -10, -10) spans 0 to 10 both ways.
    const Case cases[] = {
        {"defaults", [](AppSettings&) {}, [](AppSettings&) {}, true},
        {"recent colours reordered",
         [=](AppSettings& s) {
             s.recentColors = {red, blue};
         },
         [=](AppSettings& s) {
             s.recentColors = {blue, red};
         },
         false},
        {"tool styles inserted in another order",
         [](AppSettings& s) {
             s.toolStyles.insert("text", ToolStyle{});
             s.toolStyles.insert("arrow", ToolStyle{RGBAColor::black(), 2, false, false});
         },
         [](AppSettings& s) {
             s.toolStyles.insert("arrow", ToolStyle{RGBAColor::black(), 2, false, false});
             s.toolStyles.insert("text", ToolStyle{});
         },
         true},
        {"tool style differs", [](AppSettings& s) { s.toolStyles.insert("text", ToolStyle{}); },
         [](AppSettings& s) {
             s.toolStyles.insert("text", ToolStyle{RGBAColor::red(), 1, true, false});
         },
         false},
        {"composed and decomposed accents",
         [](AppSettings& s) { s.filenameTemplate = QString::fromUtf8("Caf\u00e9"); },
         [](AppSettings& s) { s.filenameTemplate = QString::fromUtf8("Cafe\u0301"); }, true},
        {"accents in a list", [](AppSettings& s) { s.ocrLanguages = {QString::fromUtf8("\u00e9")}; },
         [](AppSettings& s) { s.ocrLanguages = {QString::fromUtf8("e\u0301")}; }, true},
        {"languages reordered",
         [](AppSettings& s) {
             s.ocrLanguages = {"en-US", "ro-RO"};
         },
         [](AppSettings&) {}, false},
        {"zero and minus zero", [](AppSettings& s) { s.jpegQuality = 0.0; },
         [](AppSettings& s) { s.jpegQuality = -0.0; }, true},
        {"NaN", [=](AppSettings& s) { s.jpegQuality = nan; }, [=](AppSettings& s) { s.jpegQuality = nan; },
         false},
        {"tiny quality change", [](AppSettings& s) { s.jpegQuality = 0.9 + 1e-15; }, [](AppSettings&) {},
         false},
        {"same area, negative size", [](AppSettings& s) { s.lastArea = QRectF(0, 0, 10, 10); },
         [](AppSettings& s) { s.lastArea = QRectF(10, 10, -10, -10); }, true},
        {"area moved by a hair", [](AppSettings& s) { s.lastArea = QRectF(0, 0, 10, 10); },
         [](AppSettings& s) { s.lastArea = QRectF(1e-9, 0, 10, 10); }, false},
        {"area only on one side", [](AppSettings& s) { s.lastArea = QRectF(); }, [](AppSettings&) {}, false},
        {"empty rules entry", [](AppSettings& s) { s.rules.storage.insert("escapeKey", {}); },
         [](AppSettings&) {}, false},
        {"empty folder path versus none", [](AppSettings& s) { s.saveFolderPath = QString(); },
         [](AppSettings&) {}, false},
    };
    for (const Case& c : cases) {
        const AppSettings a = changed(c.a);
        const AppSettings b = changed(c.b);
        // Checked in both directions, since equality has to be symmetric.
        EXPECT_EQ(a == b, c.equal) << c.name;
        EXPECT_EQ(b == a, c.equal) << c.name;
    }
}

TEST(AppSettings, EnumerationsStoreTheirCaseNames) {
    auto check = [](const auto& all, auto toString, auto fromString, QStringList names) {
        // An ASSERT, because a shorter name list would be indexed past its end in the loop below.
        ASSERT_EQ(qsizetype(all.size()), names.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(toString(all[i]), names[qsizetype(i)]);
            EXPECT_EQ(fromString(names[qsizetype(i)]), all[i]);
            // Names are case sensitive: "png" is accepted, "PNG" is not.
            EXPECT_FALSE(fromString(names[qsizetype(i)].toUpper()).has_value());
        }
        EXPECT_FALSE(fromString(QString()).has_value());
    };
    // The names stand in the order of each enumeration's all array, as they are matched by index.
    // They are also the stored form, so renaming one makes values already saved under the old name
    // fall back to the default.
    check(ImageFormats::all, ImageFormats::toString, ImageFormats::fromString, {"png", "jpeg", "heic"});
    check(AppSettings::DimensionUnits::all, AppSettings::DimensionUnits::toString,
          AppSettings::DimensionUnits::fromString, {"pixels", "points"});
    check(AppSettings::ScrollSpeeds::all, AppSettings::ScrollSpeeds::toString,
          AppSettings::ScrollSpeeds::fromString, {"slow", "normal", "fast"});
    check(AppSettings::EditorZooms::all, AppSettings::EditorZooms::toString,
          AppSettings::EditorZooms::fromString, {"automatic", "actualSize"});
    check(WindowBackgrounds::all, WindowBackgrounds::toString, WindowBackgrounds::fromString,
          {"transparent", "wallpaper", "solidColor", "noShadow"});
    check(ConfirmationStyles::all, ConfirmationStyles::toString, ConfirmationStyles::fromString,
          {"inApp", "notification", "none"});
}
