#pragma once

#include <QByteArray>

#include <optional>

// The resolution tags of an Exif (TIFF-structured) block: how HEIC files
// carry their dots per inch, and with it the image scale.
namespace ExifResolution {

// A minimal big-endian block holding XResolution, YResolution and
// ResolutionUnit (inches); starts at the TIFF header.
QByteArray block(double dotsPerInch);

// The horizontal resolution in dots per inch; nothing when the block is
// malformed, has no XResolution, or its unit is not inches or centimetres.
// Leading bytes before the TIFF header (an "Exif\0\0" prefix) are skipped.
std::optional<double> dotsPerInch(const QByteArray& exif);

} // namespace ExifResolution
