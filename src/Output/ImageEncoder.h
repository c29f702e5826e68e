#pragma once

#include "Capture/CapturedImage.h"
#include "Output/ImageFormat.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// Encodes captures in memory, each file carrying 72 dpi × scale as its
// resolution so that readers recover the scale. Nothing on failure.
namespace ImageEncoder {

// `image` with its dots per metre set to 72 dpi × `scale` (a shallow copy
// when they already are).
QImage withResolution(const QImage& image, double scale);

// The resolution written for a capture: 72 × scale dots per inch, with a
// scale that is not a positive finite number taken as 1.
double dotsPerInch(double scale);

std::optional<QByteArray> png(const CapturedImage& image);
std::optional<QByteArray> tiffLZW(const CapturedImage& image);

// `quality` runs from 0 to 1 (clamped; not a number means the default 0.9).
std::optional<QByteArray> jpeg(const CapturedImage& image, double quality);
std::optional<QByteArray> heic(const CapturedImage& image, double quality);

// The encoder of `format`; PNG ignores `quality`.
std::optional<QByteArray> encode(const CapturedImage& image, ImageFormat format, double quality);

} // namespace ImageEncoder
