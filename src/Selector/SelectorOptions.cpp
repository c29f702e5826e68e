/*
 * Builds the options for one run by copying the matching settings; the mode comes from the caller
 * instead.
 */
#include "Selector/SelectorOptions.h"

SelectorOptions SelectorOptions::from(const AppSettings& settings, Mode mode) {
    SelectorOptions options;
    options.mode = mode;
    options.showGuideLines = settings.showGuideLines;
    options.guideColor = settings.guideColor;
    options.showMagnifier = settings.showMagnifier;
    options.unit = settings.dimensionUnit;
    return options;
}
