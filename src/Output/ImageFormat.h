#pragma once

#include <QString>

#include <array>
#include <optional>

// The encoding of saved and dragged images; stored as the case name.
enum class ImageFormat { png, jpeg, heic };

namespace ImageFormats {

inline constexpr std::array<ImageFormat, 3> all{ImageFormat::png, ImageFormat::jpeg, ImageFormat::heic};

inline QString toString(ImageFormat f) {
    switch (f) {
    case ImageFormat::png:
        return QStringLiteral("png");
    case ImageFormat::jpeg:
        return QStringLiteral("jpeg");
    case ImageFormat::heic:
        return QStringLiteral("heic");
    }
    return {};
}

inline std::optional<ImageFormat> fromString(const QString& text) {
    for (ImageFormat f : all) {
        if (toString(f) == text)
            return f;
    }
    return std::nullopt;
}

// The extension written for the format, without the dot.
inline QString fileExtension(ImageFormat f) {
    switch (f) {
    case ImageFormat::png:
        return QStringLiteral("png");
    case ImageFormat::jpeg:
        return QStringLiteral("jpg");
    case ImageFormat::heic:
        return QStringLiteral("heic");
    }
    return {};
}

// The format a file extension names, whatever its case; nothing for others.
inline std::optional<ImageFormat> fromFileExtension(const QString& extension) {
    const QString e = extension.toLower();
    if (e == QLatin1String("png"))
        return ImageFormat::png;
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg"))
        return ImageFormat::jpeg;
    if (e == QLatin1String("heic"))
        return ImageFormat::heic;
    return std::nullopt;
}

} // namespace ImageFormats
