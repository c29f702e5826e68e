#pragma once

#include <QByteArray>

#include <optional>

// A minimal Exif block carrying only an image's resolution, for formats whose
// codecs keep resolution nowhere else (HEIC).
namespace ExifResolution {

// "Exif\0\0" followed by a big-endian TIFF header and one IFD with
// XResolution, YResolution and ResolutionUnit (inches).
QByteArray block(double dotsPerInch);

// The horizontal resolution in dots per inch of an Exif payload: a TIFF
// header anywhere in the first bytes (after "Exif\0\0" or a HEIF offset word),
// either byte order. Nothing when the block is malformed or has no resolution.
std::optional<double> dotsPerInch(const QByteArray& exif);

} // namespace ExifResolution
