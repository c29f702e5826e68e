#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// One recognised line of text, or one assembled row of them. The box is in
// image pixels, origin at the top left.
struct RecognizedLine {
    QString text;
    QRectF box;

    friend bool operator==(const RecognizedLine& a, const RecognizedLine& b) {
        return a.text == b.text && a.box == b.box;
    }
};

using RecognizedLines = QList<RecognizedLine>;
