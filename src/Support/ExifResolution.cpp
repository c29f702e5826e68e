#include "Support/ExifResolution.h"

#include <cmath>
#include <cstdint>

namespace ExifResolution {

namespace {

void put16(QByteArray& out, quint16 v) {
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v >> 16));
    put16(out, quint16(v & 0xFFFF));
}

class Reader {
public:
    Reader(const QByteArray& data, qsizetype base, bool bigEndian) : d(data), base(base), big(bigEndian) {}

    std::optional<quint32> u16(qsizetype offset) const { return read(offset, 2); }
    std::optional<quint32> u32(qsizetype offset) const { return read(offset, 4); }

private:
    std::optional<quint32> read(qsizetype offset, int size) const {
        if (offset < 0 || base + offset + size > d.size())
            return std::nullopt;
        quint32 v = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 byte = quint8(d[base + offset + (big ? i : size - 1 - i)]);
            v = (v << 8) | byte;
        }
        return v;
    }

    const QByteArray& d;
    qsizetype base;
    bool big;
};

} // namespace

QByteArray block(double dotsPerInch) {
    if (!std::isfinite(dotsPerInch) || dotsPerInch <= 0)
        dotsPerInch = 72;
    // Thousandths keep fractional scales (1.25 -> 90 dpi, 1.5 -> 108) exact enough.
    const quint32 denominator = 1000;
    const quint32 numerator = quint32(std::lround(dotsPerInch * denominator));

    QByteArray out("Exif\0\0", 6);
    out.append("MM", 2);
    put16(out, 42);
    put32(out, 8); // IFD0 right after the header
    const quint16 entries = 3;
    const quint32 valuesOffset = 8 + 2 + entries * 12 + 4;
    put16(out, entries);
    // Tag, type (5 = rational, 3 = short), count, value or offset.
    put16(out, 282);
    put16(out, 5);
    put32(out, 1);
    put32(out, valuesOffset);
    put16(out, 283);
    put16(out, 5);
    put32(out, 1);
    put32(out, valuesOffset + 8);
    put16(out, 296);
    put16(out, 3);
    put32(out, 1);
    put16(out, 2); // inches, left-justified in the value field
    put16(out, 0);
    put32(out, 0); // no next IFD
    for (int i = 0; i < 2; ++i) {
        put32(out, numerator);
        put32(out, denominator);
    }
    return out;
}

std::optional<double> dotsPerInch(const QByteArray& exif) {
    // The TIFF header sits within the first few bytes: after a HEIF offset
    // word and/or the "Exif\0\0" marker.
    qsizetype base = -1;
    bool big = true;
    for (qsizetype i = 0; i + 4 <= exif.size() && i <= 16; ++i) {
        if (exif.mid(i, 4) == QByteArray("MM\0*", 4)) {
            base = i;
            big = true;
            break;
        }
        if (exif.mid(i, 4) == QByteArray("II*\0", 4)) {
            base = i;
            big = false;
            break;
        }
    }
    if (base < 0)
        return std::nullopt;
    const Reader r(exif, base, big);
    const auto ifd = r.u32(4);
    if (!ifd)
        return std::nullopt;
    const auto count = r.u16(*ifd);
    if (!count)
        return std::nullopt;
    std::optional<double> dpi;
    double unitFactor = 1; // 2 = inches (the default), 3 = centimetres
    for (quint32 n = 0; n < *count; ++n) {
        const qsizetype entry = qsizetype(*ifd) + 2 + qsizetype(n) * 12;
        const auto tag = r.u16(entry);
        const auto type = r.u16(entry + 2);
        if (!tag || !type)
            return std::nullopt;
        if (*tag == 282 && *type == 5) {
            const auto at = r.u32(entry + 8);
            if (!at)
                return std::nullopt;
            const auto num = r.u32(*at);
            const auto den = r.u32(*at + 4);
            if (!num || !den || *den == 0)
                return std::nullopt;
            dpi = double(*num) / double(*den);
        } else if (*tag == 296 && *type == 3) {
            const auto unit = r.u16(entry + 8);
            if (unit && *unit == 3)
                unitFactor = 2.54;
        }
    }
    if (!dpi || *dpi <= 0)
        return std::nullopt;
    return *dpi * unitFactor;
}

} // namespace ExifResolution
