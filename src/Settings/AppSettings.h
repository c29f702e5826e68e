#pragma once

#include "Capture/WindowBackground.h"
#include "Editor/Model/RGBAColor.h"
#include "Editor/Tools/ToolStyle.h"
#include "Output/ImageFormat.h"
#include "Support/ColorFormat.h"
#include "Workflow/ConfirmationStyle.h"
#include "Workflow/PostActionRules.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Every user setting, persisted as one JSON object. Reading is tolerant per
// field: a missing, null or unreadable value leaves that field at its
// default and keeps every other field. Nothing is range-checked here; each
// reader applies its own bounds.
struct AppSettings {
    // One format type for settings and writers; its helpers are ::ImageFormats.
    using ImageFormat = ::ImageFormat;
    enum class DimensionUnit { pixels, points };
    enum class ScrollSpeed { slow, normal, fast };
    enum class EditorZoom { automatic, actualSize };

    // Stored forms: the case names, matched exactly.
    struct DimensionUnits {
        static constexpr std::array<DimensionUnit, 2> all{DimensionUnit::pixels, DimensionUnit::points};
        static QString toString(DimensionUnit unit);
        static std::optional<DimensionUnit> fromString(const QString& text);
    };
    struct ScrollSpeeds {
        static constexpr std::array<ScrollSpeed, 3> all{ScrollSpeed::slow, ScrollSpeed::normal,
                                                        ScrollSpeed::fast};
        static QString toString(ScrollSpeed speed);
        static std::optional<ScrollSpeed> fromString(const QString& text);
    };
    struct EditorZooms {
        static constexpr std::array<EditorZoom, 2> all{EditorZoom::automatic, EditorZoom::actualSize};
        static QString toString(EditorZoom zoom);
        static std::optional<EditorZoom> fromString(const QString& text);
    };

    // Area selector.
    bool showGuideLines = true;
    std::optional<RGBAColor> guideColor; // none: the selector's automatic colours
    bool showMagnifier = false;
    DimensionUnit dimensionUnit = DimensionUnit::pixels;
    // Window capture.
    WindowBackground windowBackground = WindowBackground::transparent;
    RGBAColor windowBackgroundColor{230.0 / 255.0, 234.0 / 255.0, 240.0 / 255.0, 1};
    // Global logical coordinates of the last selected area.
    std::optional<QRectF> lastArea;
    // Scrolling capture.
    int scrollMaxHeight = 20000;
    ScrollSpeed scrollSpeed = ScrollSpeed::normal;
    bool scrollReversed = false;
    // Saving; no folder means the desktop.
    std::optional<QString> saveFolderPath;
    ImageFormat imageFormat = ImageFormat::png;
    double jpegQuality = 0.9;
    QString filenameTemplate = QStringLiteral("Corvilant {yyyy}-{MM}-{dd} {HH}.{mm}.{ss}");
    bool downscaleToStandardResolution = false;
    int historyLimit = 20;
    PostActionRules rules;
    // Editor: remembered style per tool name, recent colours, readout format, last tool.
    QMap<QString, ToolStyle> toolStyles;
    QList<RGBAColor> recentColors;
    ColorFormat colorFormat = ColorFormat::hex;
    std::optional<QString> lastTool;
    ConfirmationStyle confirmationStyle = ConfirmationStyle::inApp;
    bool editorAlwaysOnTop = false;
    EditorZoom editorZoom = EditorZoom::automatic;
    bool hideMenuBarIcon = false;
    // Text recognition, in preference order.
    QStringList ocrLanguages{QStringLiteral("ro-RO"), QStringLiteral("en-US")};
    bool ocrJoinLines = false;

    // The 27 keys, in field order.
    static const std::array<QLatin1String, 27>& keys();

    // The stored object; optional fields that hold nothing are left out. None
    // when any number in the record is not finite (JSON cannot hold it).
    std::optional<QJsonObject> toJson() const;
    // None only when the value is not a JSON object.
    static std::optional<AppSettings> fromJson(const QJsonValue& value);

    // Compact UTF-8 JSON text of toJson().
    std::optional<QByteArray> encoded() const;
    // None when the bytes are not JSON or their top level is not an object.
    static std::optional<AppSettings> decoded(const QByteArray& bytes);

    // Doubles numerically (NaN equals nothing), strings by canonical
    // equivalence, toolStyles regardless of insertion order, lists in order.
    friend bool operator==(const AppSettings& a, const AppSettings& b);
};
