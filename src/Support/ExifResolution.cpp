/*
 * Writes and reads the resolution tags of a TIFF-structured block. block() emits a header, one
 * directory of three entries and then the two rationals they point to. dotsPerInch() finds the
 * header, takes the byte order from it and scans the first directory through Reader, whose empty
 * result for an out-of-range read ends the parse. Offsets count from the header, not from the
 * start of the array.
 */
#include "Support/ExifResolution.h"

#include <cmath>
#include <cstdint>

namespace ExifResolution {

namespace {

constexpr quint16 tagXResolution = 0x011A, tagYResolution = 0x011B, tagResolutionUnit = 0x0128;
constexpr quint16 typeShort = 3, typeRational = 5;

void put16(QByteArray& out, quint16 v) {
    out.append(char(v >> 8)).append(char(v & 0xff));
}

void put32(QByteArray& out, quint32 v) {
    put16(out, quint16(v >> 16));
    put16(out, quint16(v & 0xffff));
}

// Bounds-checked reads in the block's own byte order.
class Reader {
public:
    Reader(const QByteArray& data, qsizetype base, bool bigEndian)
        : m_data(data), m_base(base), m_big(bigEndian) {}

    std::optional<quint32> u16(qint64 at) const { return read(at, 2); }
    std::optional<quint32> u32(qint64 at) const { return read(at, 4); }

private:
    std::optional<quint32> read(qint64 at, int size) const {
        // The sum is 64-bit, so an offset near the 32-bit maximum cannot wrap round and pass the
        // check.
        if (at < 0 || m_base + at + size > m_data.size())
            return std::nullopt;
        quint32 v = 0;
        for (int i = 0; i < size; ++i) {
            // Takes the most significant byte first in either order: little-endian bytes 1A 01 are
            // read from the end and give 0x011A.
            const quint32 byte = quint8(m_data.at(m_base + at + (m_big ? i : size - 1 - i)));
            v = (v << 8) | byte;
        }
        return v;
    }

    const QByteArray& m_data;
    qsizetype m_base;
    bool m_big;
};

} // namespace

QByteArray block(double dotsPerInch) {
    const double dpi = std::isfinite(dotsPerInch) && dotsPerInch > 0 ? dotsPerInch : 72;
    // Thousandths keep fractions, so 72.5 is stored as 72500/1000; the cap holds the numerator to
    // 1e9, within 32 bits.
    const quint32 numerator = quint32(std::lround(std::min(dpi, 1e6) * 1000)), denominator = 1000;
    QByteArray out("MM\0*", 4);
    put32(out, 8); // first IFD right after the header
    // Header 8, count 2, three entries of 12 and the next-directory link 4 make 50, so X lies at
    // 50 and Y at 58.
    const quint32 rationals = 8 + 2 + 3 * 12 + 4;
    put16(out, 3);
    for (quint16 tag : {tagXResolution, tagYResolution}) {
        put16(out, tag);
        put16(out, typeRational);
        put32(out, 1);
        put32(out, rationals + (tag == tagXResolution ? 0 : 8));
    }
    put16(out, tagResolutionUnit);
    put16(out, typeShort);
    put32(out, 1);
    put16(out, 2); // inches, left-aligned in the value field
    put16(out, 0);
    put32(out, 0); // no next IFD
    for (int i = 0; i < 2; ++i) {
        put32(out, numerator);
        put32(out, denominator);
    }
    return out;
}

std::optional<double> dotsPerInch(const QByteArray& exif) {
    // The explicit length is needed because the marker contains a zero byte.
    qsizetype base = exif.indexOf(QByteArray("MM\0*", 4));
    const qsizetype little = exif.indexOf(QByteArray("II*\0", 4));
    if (base < 0 || (little >= 0 && little < base))
        base = little;
    if (base < 0)
        return std::nullopt;
    const Reader r(exif, base, exif.at(base) == 'M');

    const auto ifd = r.u32(4);
    const auto count = ifd ? r.u16(*ifd) : std::nullopt;
    if (!count)
        return std::nullopt;
    std::optional<double> resolution;
    quint32 unit = 2; // inches unless stated otherwise
    for (quint32 i = 0; i < *count; ++i) {
        const qint64 entry = qint64(*ifd) + 2 + qint64(i) * 12;
        const auto tag = r.u16(entry), type = r.u16(entry + 2);
        if (!tag || !type)
            return std::nullopt;
        if (*tag == tagXResolution && *type == typeRational) {
            const auto offset = r.u32(entry + 8);
            // A rational takes eight bytes, too many for the entry's four-byte value field, which
            // holds its offset instead.
            const auto num = offset ? r.u32(*offset) : std::nullopt;
            const auto den = offset ? r.u32(qint64(*offset) + 4) : std::nullopt;
            if (!num || !den || *den == 0)
                return std::nullopt;
            resolution = double(*num) / double(*den);
        } else if (*tag == tagResolutionUnit && *type == typeShort) {
            const auto value = r.u16(entry + 8);
            if (!value)
                return std::nullopt;
            unit = *value;
        }
    }
    if (!resolution)
        return std::nullopt;
    // Judged only after the loop, because the unit entry may follow the resolution.
    if (unit == 2)
        return *resolution;
    // Dots per centimetre: 100 becomes 254 per inch.
    if (unit == 3)
        return *resolution * 2.54;
    return std::nullopt;
}

} // namespace ExifResolution
