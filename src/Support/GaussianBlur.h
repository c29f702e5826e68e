#pragma once

#include <QImage>

#include <vector>

// Gaussian blur of a whole image. `radius` is the Gaussian's standard deviation
// in pixels; pixels beyond the edges repeat the edge pixel. Small deviations
// use a sampled kernel, larger ones three box passes per direction, so the
// cost does not grow with the radius.
//
// ARGB32 premultiplied and RGB32 are blurred in place with all four channels,
// Alpha8 and Grayscale8 with their one channel; other formats are converted to
// ARGB32 premultiplied first.
namespace GaussianBlur {

void blur(QImage& image, double radius);
QImage blurred(QImage image, double radius);

// The radii of the three box passes for a deviation (the largest accepted
// deviation stands in for anything above it).
std::vector<int> boxRadii(double sigma);

} // namespace GaussianBlur
