#pragma once

#include <QByteArray>

// 357 bytes of 8-bit RLE claiming 23 x 262161 pixels, taller than the history
// keeps: headers, two palette colours, 146 empty rows and the end of the bitmap.
inline QByteArray oversizedBmp() {
    QByteArray bmp = QByteArray("BM") + QByteArray(12 + 40 + 8, 0) + QByteArray(292, 0) +
                     QByteArray("\x00\x01\x00", 3);
    const auto le32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char(v >> (8 * i));
    };
    le32(2, quint32(bmp.size()));
    le32(10, 14 + 40 + 8);
    le32(14, 40);
    le32(18, 23);
    le32(22, 262161);
    bmp[26] = 1; // planes
    bmp[28] = 8; // bits per pixel
    le32(30, 1); // RLE8
    le32(46, 2); // colours used
    return bmp;
}
