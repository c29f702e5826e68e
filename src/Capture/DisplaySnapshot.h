#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

// A frozen picture of one whole display. The selector shows it instead of the
// live screen and cuts the chosen area out of it, so the result holds exactly
// the pixels that were shown.
struct DisplaySnapshot {
    QString displayID;  // the output name, e.g. "HDMI-1"
    QImage image;       // the whole display at its native pixel size
    QRectF windowFrame; // where our windows go to cover it (global logical pixels)
    QRectF cgFrame;     // the display's bounds in global logical pixels, top-left origin

    // Image pixels per logical pixel; 1 when the frame has no width.
    double scale() const;

    // The pixels under a display-local rectangle (logical pixels), each edge
    // rounded on its own; nothing when less than one whole pixel remains.
    // The result owns its pixels.
    std::optional<QImage> crop(const QRectF& localRect) const;
};
