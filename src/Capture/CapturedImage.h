#pragma once

#include <QImage>

// A bitmap with the number of its pixels per logical pixel. Its size in
// logical pixels is the pixel size divided by `scale`.
struct CapturedImage {
    QImage image;
    double scale = 1;
};
