#pragma once

#include "Editor/Model/Annotation.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <utility>
#include <vector>

// What the editor and renderer benchmarks draw on: a page of text-like bars
// and annotations made in one line each.
namespace bench {

inline QImage page(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(240, 244, 250));
    g.setColorAt(1, QColor(200, 210, 230));
    p.fillRect(image.rect(), g);
    for (int y = 20; y < h; y += 36)
        for (int x = 40; x < w - 300; x += 260)
            p.fillRect(QRect(x, y, 180 + (x * 7 + y) % 60, 18), QColor(40, 40, 50));
    return image;
}

// A translucent picture as PNG bytes, for image annotations.
inline QByteArray pictureData() {
    QImage picture(320, 200, QImage::Format_ARGB32);
    picture.fill(QColor(30, 120, 200, 230));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return data;
}

inline Annotation make(AnnotationKind kind, std::vector<QPointF> points, double lineWidth, RGBAColor color) {
    Annotation a;
    a.kind = kind;
    a.points = std::move(points);
    a.lineWidth = lineWidth;
    a.color = color;
    return a;
}

} // namespace bench
