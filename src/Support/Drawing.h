#pragma once

#include <QColor>
#include <QFont>

// Small drawing helpers that the panels, the settings and the editor toolbar share.
namespace Drawing {

// The application font at a pixel size and weight.
QFont font(int pixelSize, QFont::Weight weight);
// The colour with its alpha replaced.
QColor withAlpha(QColor color, double alpha);
// The colour with its alpha scaled ("label at 80 %").
QColor faded(QColor color, double opacity);

} // namespace Drawing
