/*
 * Builds a PNG byte by byte with zlib: two prepared rows feed one deflate stream, and whatever
 * output each call yields is wrapped at once as its own IDAT chunk.
 */
#pragma once

#include <QByteArray>
#include <QRgb>

#include <zlib.h>

// An 8-bit RGB PNG of one colour with a different last row, deflated row by
// row so that a tall image never has to exist in memory to be written.
inline QByteArray flatPng(int width, int height, QRgb fill, QRgb lastRow) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const auto chunk = [&](const char* type, const QByteArray& data) {
        const auto be32 = [](quint32 v) {
            const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            return QByteArray(b, 4);
        };
        // The CRC covers the type and the data but not the length before them.
        const QByteArray body = QByteArray(type, 4) + data;
        png += be32(quint32(data.size())) + body +
               be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    };
    QByteArray header;
    for (const quint32 v : {quint32(width), quint32(height)})
        header += QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    chunk("IHDR", header);

    const auto row = [&](QRgb c) {
        // Each row starts with a filter byte, 0 for none, so a width of 2 gives 7 bytes.
        QByteArray r(1 + qsizetype(width) * 3, Qt::Uninitialized);
        r[0] = 0;
        for (int x = 0; x < width; ++x) {
            r[1 + x * 3] = char(qRed(c));
            r[2 + x * 3] = char(qGreen(c));
            r[3 + x * 3] = char(qBlue(c));
        }
        return r;
    };
    const QByteArray body = row(fill), last = row(lastRow);
    z_stream z{};
    deflateInit(&z, 1);
    QByteArray out(1 << 20, Qt::Uninitialized);
    for (int y = 0; y < height; ++y) {
        // A height of 1 writes only lastRow.
        const QByteArray& r = y == height - 1 ? last : body;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(r.constData()));
        z.avail_in = uInt(r.size());
        // Only the last row ends the stream, so height must be at least 1.
        const int flush = y == height - 1 ? Z_FINISH : Z_NO_FLUSH;
        // A full buffer may mean more output is pending, so deflate runs again until space is left
        // over.
        do {
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            const qsizetype produced = out.size() - qsizetype(z.avail_out);
            // Deflate often holds input back and yields nothing; this avoids empty chunks.
            if (produced > 0)
                chunk("IDAT", out.left(produced));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);
    chunk("IEND", {});
    return png;
}
