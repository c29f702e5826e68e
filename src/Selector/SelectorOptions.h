#pragma once

#include "Editor/Model/RGBAColor.h"
#include "Settings/AppSettings.h"

#include <optional>

// How one run of the area selector behaves, read once from the settings when
// the selector opens.
struct SelectorOptions {
    // Drag a rectangle, or pick a window.
    enum class Mode { area, window };

    Mode mode = Mode::area;
    bool showGuideLines = true;
    std::optional<RGBAColor> guideColor; // none: automatic white-and-black guides
    bool showMagnifier = false;
    AppSettings::DimensionUnit unit = AppSettings::DimensionUnit::pixels;

    static SelectorOptions from(const AppSettings& settings, Mode mode);

    bool operator==(const SelectorOptions&) const = default;
};
