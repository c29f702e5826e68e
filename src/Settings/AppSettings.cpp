/*
 * Turns the settings record into one JSON object and back, and compares two records field by
 * field. Writing runs from encoded through toJson to compact text and is all or nothing: one
 * number that JSON cannot hold makes the whole result none. Reading runs from decoded through
 * fromJson, which starts from a default record and replaces just the fields whose value parses.
 * The helpers at the top parse the nested values and supply the looser comparisons that operator==
 * needs. A new field has to be added to keys, toJson, fromJson and operator==, with the same key
 * text in the first three.
 */
#include "Settings/AppSettings.h"

#include "Support/JsonValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace {

// Finds the value by writing out each candidate with toString and comparing, so the spelling of a
// stored name lives in toString alone. The match is exact, including case: "slow" finds
// ScrollSpeed::slow, "Slow" finds nothing.
template <typename Enum, size_t N>
std::optional<Enum> enumFromString(const std::array<Enum, N>& all, QString (*toString)(Enum),
                                   const QString& text) {
    for (Enum value : all) {
        if (toString(value) == text)
            return value;
    }
    return std::nullopt;
}

// JSON has no notation for NaN or infinity, so toJson asks this before it stores a colour. One bad
// channel, alpha included, is enough to refuse it.
bool isFinite(const RGBAColor& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// The same test for a rectangle. Negative or zero sizes pass, since they are ordinary numbers.
bool isFinite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) &&
           std::isfinite(r.height());
}

// [[x, y], [width, height]], exactly two pairs of numbers.
std::optional<QRectF> rectFromJson(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray outer = value.toArray();
    // A third element is refused just like a missing one, so the fixed indexes into n below stay
    // within its four slots.
    if (outer.size() != 2)
        return std::nullopt;
    double n[4];
    for (int i = 0; i < 2; ++i) {
        if (!outer[i].isArray())
            return std::nullopt;
        const QJsonArray pair = outer[i].toArray();
        // isDouble does not convert, so a number written as text, such as "10", makes the whole
        // rectangle unreadable.
        if (pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
            return std::nullopt;
        // Pair i fills slots 2i and 2i + 1. [[10, 20], [300, 200]] gives n = 10, 20, 300, 200,
        // which is the x, y, width, height order that the QRectF constructor takes.
        n[2 * i] = pair[0].toDouble();
        n[2 * i + 1] = pair[1].toDouble();
    }
    return QRectF(n[0], n[1], n[2], n[3]);
}

// The inverse of rectFromJson: position first, then size, each as its own pair. The rectangle is
// not normalized, so a negative width is stored and read back as it is.
QJsonArray rectToJson(const QRectF& r) {
    return QJsonArray{QJsonArray{r.x(), r.y()}, QJsonArray{r.width(), r.height()}};
}

// Equal position and size once negative sizes are turned around; exact, no
// fuzzy compare (QRectF's own operator== is fuzzy).
bool rectsEqual(const QRectF& a, const QRectF& b) {
    // A rectangle at x 10 with width -4 normalizes to x 6 with width 4, so it equals one that was
    // given that way from the start.
    const QRectF na = a.normalized();
    const QRectF nb = b.normalized();
    return na.x() == nb.x() && na.y() == nb.y() && na.width() == nb.width() && na.height() == nb.height();
}

// Two empty optionals are equal, and an empty one never equals a filled one. eq runs just when
// both hold a value, so it needs no handling for none.
template <typename T, typename Eq>
bool optionalsEqual(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || eq(*a, *b);
}

// Position matters, because the list this compares, ocrLanguages, is in preference order: the same
// languages in another order are a different setting.
bool stringListsEqual(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!CanonicalText::equal(a[i], b[i]))
            return false;
    }
    return true;
}

// Compares the maps with their keys in composed form (NFC), so a name typed with a combining
// accent matches the one using the single accented character. The direct comparison comes first
// and spares the rebuilt map when keys and styles already agree.
bool toolStylesEqual(const QMap<QString, ToolStyle>& a, const QMap<QString, ToolStyle>& b) {
    if (a == b)
        return true;
    // The loop below walks only the entries of a, so without this check an additional entry in b
    // would go unnoticed.
    if (a.size() != b.size())
        return false;
    QMap<QString, ToolStyle> nb;
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        nb.insert(it.key().normalized(QString::NormalizationForm_C), it.value());
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        const auto other = nb.constFind(it.key().normalized(QString::NormalizationForm_C));
        if (other == nb.constEnd() || !(*other == it.value()))
            return false;
    }
    return true;
}

// One unreadable style rejects the whole map, and fromJson then keeps the default for toolStyles.
// The tolerance is per settings key, not per entry within it.
std::optional<QMap<QString, ToolStyle>> toolStylesFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QMap<QString, ToolStyle> styles;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        auto style = ToolStyle::fromJson(it.value());
        if (!style)
            return std::nullopt;
        styles.insert(it.key(), *style);
    }
    return styles;
}

// All or nothing, like the styles: a list with one unreadable colour gives none rather than a
// shorter list. An empty array is valid and gives an empty list.
std::optional<QList<RGBAColor>> colorsFromJson(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QList<RGBAColor> colors;
    for (const QJsonValue& element : value.toArray()) {
        auto color = RGBAColor::fromJson(element);
        if (!color)
            return std::nullopt;
        colors.append(*color);
    }
    return colors;
}

// An empty array yields an empty list, not none. For ocrLanguages that matters: a stored []
// replaces the two default languages, while a list holding one number instead of a text leaves
// both defaults in place.
std::optional<QStringList> stringsFromJson(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& element : value.toArray()) {
        auto text = JsonValues::toString(element);
        if (!text)
            return std::nullopt;
        strings.append(*text);
    }
    return strings;
}

} // namespace

// These texts are the stored form as well as what fromString searches for. Changing one makes
// settings saved with the old text unreadable for this field, which then falls back to its
// default.
QString AppSettings::DimensionUnits::toString(DimensionUnit unit) {
    switch (unit) {
    case DimensionUnit::pixels:
        return QStringLiteral("pixels");
    case DimensionUnit::points:
        return QStringLiteral("points");
    }
    // Reached only by a value that is none of the enumerators, for instance one made by a cast.
    return {};
}

// Walks the all array, so an enumerator that is missing there can be written but not read back.
std::optional<AppSettings::DimensionUnit> AppSettings::DimensionUnits::fromString(const QString& text) {
    return enumFromString(all, &toString, text);
}

// Stored text, not the label shown to the user, so it must stay the same when the wording of the
// interface changes.
QString AppSettings::ScrollSpeeds::toString(ScrollSpeed speed) {
    switch (speed) {
    case ScrollSpeed::slow:
        return QStringLiteral("slow");
    case ScrollSpeed::normal:
        return QStringLiteral("normal");
    case ScrollSpeed::fast:
        return QStringLiteral("fast");
    }
    return {};
}

std::optional<AppSettings::ScrollSpeed> AppSettings::ScrollSpeeds::fromString(const QString& text) {
    return enumFromString(all, &toString, text);
}

QString AppSettings::EditorZooms::toString(EditorZoom zoom) {
    switch (zoom) {
    case EditorZoom::automatic:
        return QStringLiteral("automatic");
    case EditorZoom::actualSize:
        return QStringLiteral("actualSize");
    }
    return {};
}

std::optional<AppSettings::EditorZoom> AppSettings::EditorZooms::fromString(const QString& text) {
    return enumFromString(all, &toString, text);
}

// Built once, on the first call, and returned by reference for the life of the program. The array
// size is part of the type: a 28th name without a new size does not compile, but one name too few
// does, and leaves an empty entry at the end.
const std::array<QLatin1String, 27>& AppSettings::keys() {
    static const std::array<QLatin1String, 27> names{
        QLatin1String("showGuideLines"),
        QLatin1String("guideColor"),
        QLatin1String("showMagnifier"),
        QLatin1String("dimensionUnit"),
        QLatin1String("windowBackground"),
        QLatin1String("windowBackgroundColor"),
        QLatin1String("lastArea"),
        QLatin1String("scrollMaxHeight"),
        QLatin1String("scrollSpeed"),
        QLatin1String("scrollReversed"),
        QLatin1String("saveFolderPath"),
        QLatin1String("imageFormat"),
        QLatin1String("jpegQuality"),
        QLatin1String("filenameTemplate"),
        QLatin1String("downscaleToStandardResolution"),
        QLatin1String("historyLimit"),
        QLatin1String("rules"),
        QLatin1String("toolStyles"),
        QLatin1String("recentColors"),
        QLatin1String("colorFormat"),
        QLatin1String("lastTool"),
        QLatin1String("confirmationStyle"),
        QLatin1String("editorAlwaysOnTop"),
        QLatin1String("editorZoom"),
        QLatin1String("hideMenuBarIcon"),
        QLatin1String("ocrLanguages"),
        QLatin1String("ocrJoinLines"),
    };
    return names;
}

// Builds the object in field order, though QJsonObject keeps its own key order, so the order of
// the inserts does not shape the text. Any return of none discards what was built so far.
std::optional<QJsonObject> AppSettings::toJson() const {
    // The single numbers are checked before anything is built. The styles and recent colours are
    // checked in their loops further down, since each entry has to be visited there anyway.
    if ((guideColor && !isFinite(*guideColor)) || !isFinite(windowBackgroundColor) ||
        (lastArea && !isFinite(*lastArea)) || !std::isfinite(jpegQuality))
        return std::nullopt;

    QJsonObject o;
    o.insert("showGuideLines", showGuideLines);
    // Without a colour the key is left out instead of stored as null. On reading, the missing key
    // leaves the field at its default, which is also none, so the round trip keeps the meaning.
    if (guideColor)
        o.insert("guideColor", guideColor->toJson());
    o.insert("showMagnifier", showMagnifier);
    o.insert("dimensionUnit", DimensionUnits::toString(dimensionUnit));
    o.insert("windowBackground", WindowBackgrounds::toString(windowBackground));
    o.insert("windowBackgroundColor", windowBackgroundColor.toJson());
    if (lastArea)
        o.insert("lastArea", rectToJson(*lastArea));
    o.insert("scrollMaxHeight", scrollMaxHeight);
    o.insert("scrollSpeed", ScrollSpeeds::toString(scrollSpeed));
    o.insert("scrollReversed", scrollReversed);
    if (saveFolderPath)
        o.insert("saveFolderPath", *saveFolderPath);
    o.insert("imageFormat", ImageFormats::toString(imageFormat));
    o.insert("jpegQuality", jpegQuality);
    o.insert("filenameTemplate", filenameTemplate);
    o.insert("downscaleToStandardResolution", downscaleToStandardResolution);
    o.insert("historyLimit", historyLimit);
    o.insert("rules", rules.toJson());

    QJsonObject styles;
    for (auto it = toolStyles.constBegin(); it != toolStyles.constEnd(); ++it) {
        // A style can refuse to be written, and skipping it would lose it without notice, so the
        // refusal passes up to the caller.
        auto style = it.value().toJson();
        if (!style)
            return std::nullopt;
        styles.insert(it.key(), *style);
    }
    o.insert("toolStyles", styles);

    QJsonArray colors;
    for (const RGBAColor& color : recentColors) {
        if (!isFinite(color))
            return std::nullopt;
        colors.append(color.toJson());
    }
    o.insert("recentColors", colors);

    o.insert("colorFormat", ColorFormats::toString(colorFormat));
    if (lastTool)
        o.insert("lastTool", *lastTool);
    o.insert("confirmationStyle", ConfirmationStyles::toString(confirmationStyle));
    o.insert("editorAlwaysOnTop", editorAlwaysOnTop);
    o.insert("editorZoom", EditorZooms::toString(editorZoom));
    o.insert("hideMenuBarIcon", hideMenuBarIcon);
    o.insert("ocrLanguages", QJsonArray::fromStringList(ocrLanguages));
    o.insert("ocrJoinLines", ocrJoinLines);
    return o;
}

// An empty object is valid input and gives a record made of defaults. Keys that are not read below
// are ignored, and they are gone when the record is written again.
std::optional<AppSettings> AppSettings::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    AppSettings s;

    // Each key on its own: an absent, null or unreadable value keeps the default.
    auto read = [&o](const char* key, auto parse, auto& field) {
        // value() gives an undefined value for a missing key, so absent and unreadable keys take
        // the same path: parse returns none and the field is not touched. The field may itself be
        // optional, in which case the parsed value is assigned into it.
        if (auto parsed = parse(o.value(QLatin1String(key))))
            field = *parsed;
    };
    // Adapts a fromString that takes text to the JSON value that read hands over. The return type
    // is spelled out because the two returns, nullopt and the optional enum, have different types
    // and could not be deduced together.
    auto enumeration = [](auto fromString) {
        return [fromString](const QJsonValue& v) -> decltype(fromString(QString())) {
            if (!v.isString())
                return std::nullopt;
            return fromString(v.toString());
        };
    };

    read("showGuideLines", JsonValues::toBool, s.showGuideLines);
    read("guideColor", RGBAColor::fromJson, s.guideColor);
    read("showMagnifier", JsonValues::toBool, s.showMagnifier);
    read("dimensionUnit", enumeration(DimensionUnits::fromString), s.dimensionUnit);
    read("windowBackground", enumeration(WindowBackgrounds::fromString), s.windowBackground);
    read("windowBackgroundColor", RGBAColor::fromJson, s.windowBackgroundColor);
    read("lastArea", rectFromJson, s.lastArea);
    read("scrollMaxHeight", JsonValues::toInt, s.scrollMaxHeight);
    read("scrollSpeed", enumeration(ScrollSpeeds::fromString), s.scrollSpeed);
    read("scrollReversed", JsonValues::toBool, s.scrollReversed);
    read("saveFolderPath", JsonValues::toString, s.saveFolderPath);
    read("imageFormat", enumeration(ImageFormats::fromString), s.imageFormat);
    read("jpegQuality", JsonValues::toDouble, s.jpegQuality);
    read("filenameTemplate", JsonValues::toString, s.filenameTemplate);
    read("downscaleToStandardResolution", JsonValues::toBool, s.downscaleToStandardResolution);
    read("historyLimit", JsonValues::toInt, s.historyLimit);
    read("rules", PostActionRules::fromJson, s.rules);
    read("toolStyles", toolStylesFromJson, s.toolStyles);
    read("recentColors", colorsFromJson, s.recentColors);
    read("colorFormat", enumeration(ColorFormats::fromString), s.colorFormat);
    read("lastTool", JsonValues::toString, s.lastTool);
    read("confirmationStyle", enumeration(ConfirmationStyles::fromString), s.confirmationStyle);
    read("editorAlwaysOnTop", JsonValues::toBool, s.editorAlwaysOnTop);
    read("editorZoom", enumeration(EditorZooms::fromString), s.editorZoom);
    read("hideMenuBarIcon", JsonValues::toBool, s.hideMenuBarIcon);
    read("ocrLanguages", stringsFromJson, s.ocrLanguages);
    read("ocrJoinLines", JsonValues::toBool, s.ocrJoinLines);
    return s;
}

// None here means that toJson refused the record, so a caller must not treat it as an empty file
// to write.
std::optional<QByteArray> AppSettings::encoded() const {
    const auto object = toJson();
    if (!object)
        return std::nullopt;
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

// The top-level check matters because a JSON array also parses without error. Text such as {}
// succeeds and gives the defaults, whereas cut-off text fails as a whole and no field is rescued
// from it.
std::optional<AppSettings> AppSettings::decoded(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

// Each field is compared by the rule that suits it, and a field missing from this chain would let
// two different records count as equal. Texts that differ only in composed or combining accents
// are equal here, even though their stored bytes differ.
bool operator==(const AppSettings& a, const AppSettings& b) {
    // Wraps the overloaded == in a callable, since an operator with many overloads cannot be
    // passed to optionalsEqual by name.
    auto colorsEqual = [](const RGBAColor& x, const RGBAColor& y) { return x == y; };
    return a.showGuideLines == b.showGuideLines && optionalsEqual(a.guideColor, b.guideColor, colorsEqual) &&
           a.showMagnifier == b.showMagnifier && a.dimensionUnit == b.dimensionUnit &&
           a.windowBackground == b.windowBackground && a.windowBackgroundColor == b.windowBackgroundColor &&
           optionalsEqual(a.lastArea, b.lastArea, rectsEqual) && a.scrollMaxHeight == b.scrollMaxHeight &&
           a.scrollSpeed == b.scrollSpeed && a.scrollReversed == b.scrollReversed &&
           optionalsEqual(a.saveFolderPath, b.saveFolderPath, CanonicalText::equal) &&
           a.imageFormat == b.imageFormat && a.jpegQuality == b.jpegQuality &&
           CanonicalText::equal(a.filenameTemplate, b.filenameTemplate) &&
           a.downscaleToStandardResolution == b.downscaleToStandardResolution &&
           a.historyLimit == b.historyLimit && a.rules == b.rules &&
           toolStylesEqual(a.toolStyles, b.toolStyles) && a.recentColors == b.recentColors &&
           a.colorFormat == b.colorFormat && optionalsEqual(a.lastTool, b.lastTool, CanonicalText::equal) &&
           a.confirmationStyle == b.confirmationStyle && a.editorAlwaysOnTop == b.editorAlwaysOnTop &&
           a.editorZoom == b.editorZoom && a.hideMenuBarIcon == b.hideMenuBarIcon &&
           stringListsEqual(a.ocrLanguages, b.ocrLanguages) && a.ocrJoinLines == b.ocrJoinLines;
}
