#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <zlib.h>

#include <vector>

// Small files inside the import's pixel budget that cost a decoder minutes or
// gigabytes all the same, and ordinary files of each kind beside them.
namespace decodeBombs {

inline QByteArray be32(quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

inline QByteArray le16(quint32 v) {
    const char b[2] = {char(v), char(v >> 8)};
    return QByteArray(b, 2);
}

// A PNG chunk; `claimed`, when given, is the length written in place of the
// data's.
inline QByteArray pngChunk(const char* type, const QByteArray& data, qint64 claimed = -1) {
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(claimed < 0 ? data.size() : claimed)) + body +
           be32(quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// A grey 8 x 8 PNG with `extra` chunks before its image data.
inline QByteArray png(const QByteArray& extra) {
    const QByteArray rows = QByteArray(8 * 9, 0);
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray data(qsizetype(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
             uLong(rows.size()));
    data.resize(qsizetype(size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           pngChunk("IHDR", be32(8) + be32(8) + QByteArray("\x08\x00\x00\x00\x00", 5)) + extra +
           pngChunk("IDAT", data) + pngChunk("IEND", {});
}

// A text chunk whose length field claims 2 GB, in a file of a hundred bytes.
inline QByteArray pngClaimingText() {
    return png(be32(0x7fffffff) + "tEXtComment" + QByteArray(1, 0) + QByteArray(40, 'x'));
}

// `count` compressed text chunks of 8 KB, each inflating to 8 MB.
inline QByteArray pngInflatingTexts(int count) {
    const QByteArray zeros(8 * 1024 * 1024, 0);
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(zeros.constData()), uLong(zeros.size()), 9);
    packed.resize(qsizetype(size));
    QByteArray chunks;
    for (int i = 0; i < count; ++i)
        chunks += pngChunk("zTXt", "Comment" + QByteArray::number(i) + QByteArray(2, 0) + packed);
    return png(chunks);
}

// An icon holding `picture`, a PNG.
inline QByteArray icoOf(const QByteArray& picture) {
    return QByteArray("\x00\x00\x01\x00\x01\x00\x08\x08\x00\x00", 10) + le16(1) + le16(32) +
           le16(quint32(picture.size())) + le16(quint32(picture.size()) >> 16) + le16(22) + le16(0) + picture;
}

// A progressive JPEG of `width` x `height` with its last scan repeated
// until it has `scans`; the missing data decodes as grey.
inline QByteArray progressiveJpeg(int width, int height, int scans) {
    QImage small(8, 8, QImage::Format_Grayscale8);
    small.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(1);
    writer.setProgressiveScanWrite(true);
    if (!writer.write(small))
        return {};
    const qsizetype sof = bytes.indexOf("\xff\xc2");
    if (sof < 0)
        return {};
    bytes.replace(sof + 5, 4, be32(quint32(height) << 16 | quint32(width)));
    std::vector<qsizetype> starts;
    for (qsizetype at = bytes.indexOf("\xff\xda"); at >= 0; at = bytes.indexOf("\xff\xda", at + 2))
        starts.push_back(at);
    const qsizetype last = starts.back();
    const QByteArray scan = bytes.mid(last, bytes.size() - 2 - last);
    QByteArray out = bytes.left(bytes.size() - 2);
    for (qsizetype i = qsizetype(starts.size()); i < scans; ++i)
        out += scan;
    return out + "\xff\xd9";
}

// GIF codes, first bit first.
class CodeWriter {
public:
    void put(quint32 code, int width) {
        m_bits |= quint64(code) << m_count;
        m_count += width;
        for (; m_count >= 8; m_count -= 8, m_bits >>= 8)
            m_bytes.append(char(m_bits & 0xff));
    }
    // The codes in sub-blocks of 255 bytes and the block terminator.
    QByteArray blocks() {
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xff));
        m_count = 0;
        QByteArray out;
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const QByteArray part = m_bytes.mid(at, 255);
            out += char(part.size()) + part;
        }
        return out + QByteArray(1, 0);
    }

private:
    QByteArray m_bytes;
    quint64 m_bits = 0;
    int m_count = 0;
};

// A two-colour GIF of one frame at (0, 0), its codes in `blocks` (minimum
// code size 2: clear 4, end 5).
inline QByteArray gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight,
                      const QByteArray& blocks) {
    return QByteArray("GIF89a") + le16(quint32(screenWidth)) + le16(quint32(screenHeight)) +
           QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9) + QByteArray("\x2c\x00\x00\x00\x00", 5) +
           le16(quint32(frameWidth)) + le16(quint32(frameHeight)) + QByteArray("\x00\x02", 2) + blocks + ";";
}

// Codes for `pixels` pixels of colour 0, two a group after each clear, so the
// code width stays at three bits.
inline QByteArray plainCodes(int pixels) {
    CodeWriter codes;
    for (int i = 0; i < pixels; i += 2) {
        codes.put(4, 3);
        codes.put(0, 3);
        codes.put(0, 3);
    }
    codes.put(5, 3);
    return codes.blocks();
}

// Codes that grow the table one pixel a code up to 4095 entries, then repeat
// its longest string (4091 pixels in 12 bits) `repeats` times.
inline QByteArray longestCodes(int repeats) {
    CodeWriter codes;
    int width = 3;
    codes.put(4, width);
    codes.put(0, width);
    for (int code = 6; code < 4096; ++code) {
        codes.put(quint32(code), width);
        if (code + 1 == 1 << width && width < 12)
            ++width;
    }
    for (int i = 0; i < repeats; ++i)
        codes.put(4095, 12);
    codes.put(5, 12);
    return codes.blocks();
}

} // namespace decodeBombs
