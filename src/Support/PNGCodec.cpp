#include "Support/PNGCodec.h"

#include <QColorSpace>
#include <QThread>
#include <QThreadPool>

#include <libdeflate.h>
#include <zlib.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace PNGCodec {

namespace {

// libdeflate's fastest level: on screenshots its files are about as small as
// those of zlib's level 6 (libpng's default), at several times the speed.
constexpr int kLevel = 1;
// Rows go into bands of about this many raw bytes: large enough that the
// missing dictionary at each band start costs almost nothing, small enough
// that a 4K image gives every core several bands.
constexpr qsizetype kBandBytes = 256 * 1024;

enum ColorType : uchar { gray = 0, rgb = 2, rgba = 6 };

struct Source {
    QImage image;
    ColorType colorType = rgb;
    int channels = 3;
};

std::optional<Source> prepare(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    switch (image.format()) {
    case QImage::Format_RGB32:
        return Source{image, rgb, 3};
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return Source{image, rgba, 4};
    case QImage::Format_Grayscale8:
        return Source{image, gray, 1};
    case QImage::Format_Invalid:
        return std::nullopt;
    default:
        break;
    }
    const bool alpha = image.hasAlphaChannel();
    QImage converted = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (converted.isNull())
        return std::nullopt;
    return Source{converted, alpha ? rgba : rgb, alpha ? 4 : 3};
}

// `w` pixels as R G B A bytes, alpha not premultiplied. A template, so that
// each format keeps a loop of its own with no test per pixel.
template <bool premultiplied> void packRgba(const QRgb* px, int w, uchar* out) {
    for (int x = 0; x < w; ++x) {
        const QRgb p = premultiplied ? qUnpremultiply(px[x]) : px[x];
        out[0] = uchar(p >> 16);
        out[1] = uchar(p >> 8);
        out[2] = uchar(p);
        out[3] = uchar(p >> 24);
        out += 4;
    }
}

// One row as the PNG's bytes: R G B (A), alpha not premultiplied.
void packRow(const Source& s, int y, uchar* out) {
    const int w = s.image.width();
    const uchar* line = s.image.constScanLine(y);
    switch (s.image.format()) {
    case QImage::Format_Grayscale8:
        std::memcpy(out, line, size_t(w));
        return;
    case QImage::Format_RGB32: {
        const auto* px = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < w; ++x) {
            const QRgb p = px[x];
            out[0] = uchar(p >> 16);
            out[1] = uchar(p >> 8);
            out[2] = uchar(p);
            out += 3;
        }
        return;
    }
    case QImage::Format_ARGB32:
        packRgba<false>(reinterpret_cast<const QRgb*>(line), w, out);
        return;
    case QImage::Format_ARGB32_Premultiplied:
        packRgba<true>(reinterpret_cast<const QRgb*>(line), w, out);
        return;
    default:
        Q_UNREACHABLE();
    }
}

// Sum of the bytes taken as signed differences: libpng's measure of how well
// a filtered row will compress.
long cost(const uchar* __restrict v, qsizetype n) {
    long sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += v[i] < 128 ? v[i] : 256 - v[i];
    return sum;
}

// The five filters, each in a loop of its own so that it vectorises. `prev`
// is the previous row, all zeros for the first row of the image.
void filterSub(const uchar* __restrict row, qsizetype n, int bpp, uchar* __restrict out) {
    for (qsizetype i = 0; i < bpp; ++i)
        out[i] = row[i];
    for (qsizetype i = bpp; i < n; ++i)
        out[i] = uchar(row[i] - row[i - bpp]);
}

void filterUp(const uchar* __restrict row, const uchar* __restrict prev, qsizetype n, uchar* __restrict out) {
    for (qsizetype i = 0; i < n; ++i)
        out[i] = uchar(row[i] - prev[i]);
}

void filterAverage(const uchar* __restrict row, const uchar* __restrict prev, qsizetype n, int bpp,
                   uchar* __restrict out) {
    for (qsizetype i = 0; i < bpp; ++i)
        out[i] = uchar(row[i] - (prev[i] >> 1));
    for (qsizetype i = bpp; i < n; ++i)
        out[i] = uchar(row[i] - ((row[i - bpp] + prev[i]) >> 1));
}

void filterPaeth(const uchar* __restrict row, const uchar* __restrict prev, qsizetype n, int bpp,
                 uchar* __restrict out) {
    for (qsizetype i = 0; i < bpp; ++i)
        out[i] = uchar(row[i] - prev[i]);
    for (qsizetype i = bpp; i < n; ++i) {
        const short a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        const short pa = short(std::abs(b - c));
        const short pb = short(std::abs(a - c));
        const short pc = short(std::abs(a + b - 2 * c));
        const short predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = uchar(row[i] - predictor);
    }
}

// Writes the filter byte and the filtered row to `out`, choosing for each row
// the filter whose output costs least, as libpng does.
void filterRow(const uchar* row, const uchar* prev, qsizetype n, int bpp, uchar* scratch, uchar* out) {
    uchar* candidates[5] = {const_cast<uchar*>(row), scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
    filterSub(row, n, bpp, candidates[1]);
    filterUp(row, prev, n, candidates[2]);
    filterAverage(row, prev, n, bpp, candidates[3]);
    filterPaeth(row, prev, n, bpp, candidates[4]);
    int best = 0;
    long bestCost = cost(row, n);
    for (int f = 1; f < 5; ++f) {
        const long c = cost(candidates[f], n);
        if (c < bestCost) {
            bestCost = c;
            best = f;
        }
    }
    out[0] = uchar(best);
    std::memcpy(out + 1, candidates[best], size_t(n));
}

// One band's part of the zlib stream and what the assembly needs of it.
struct Band {
    QByteArray deflated;     // starts with the zlib header in the first band
    uLong adler = 1;         // of the band's filtered bytes
    qsizetype rawLength = 0; // filtered bytes in the band
    uLong crc = 0;           // of "IDAT" and `deflated`
    bool ok = false;
};

// Reads a complete deflate stream block by block, without producing output,
// to find the final block's header bit and the bit where that block ends.
class DeflateWalker {
public:
    DeflateWalker(const uchar* data, qsizetype size) : m_data(data), m_bits(quint64(size) * 8) {}

    // False when the stream is not what a deflate encoder writes.
    bool walk(quint64& finalHeader, quint64& end) {
        for (;;) {
            const quint64 header = m_pos;
            const quint32 bits = take(3);
            const bool final = bits & 1;
            bool ok = false;
            switch (bits >> 1) {
            case 0:
                ok = stored();
                break;
            case 1:
                ok = huffman(fixedTables().first, fixedTables().second);
                break;
            case 2:
                ok = dynamic();
                break;
            default:
                return false;
            }
            if (!ok || m_pos > m_bits)
                return false;
            if (final) {
                finalHeader = header;
                end = m_pos;
                return true;
            }
        }
    }

private:
    static constexpr int kMaxBits = 15;
    static constexpr int kFastBits = 10;

    // A canonical Huffman code: a lookup of the codes up to kFastBits long
    // (entries symbol << 4 | length, 0 for longer codes), and the counts and
    // sorted symbols that decode the longer ones bit by bit.
    struct Table {
        quint16 fast[1 << kFastBits];
        quint16 count[kMaxBits + 1];
        quint16 symbols[288];
    };

    quint32 peek(int count) const {
        const quint64 byte = m_pos >> 3;
        const quint64 bytes = m_bits >> 3;
        quint64 v = 0;
        if (byte + 8 <= bytes) {
            std::memcpy(&v, m_data + byte, 8);
        } else {
            for (quint64 i = byte; i < bytes; ++i)
                v |= quint64(m_data[i]) << (8 * (i - byte));
        }
        return quint32((v >> (m_pos & 7)) & ((quint64(1) << count) - 1));
    }
    quint32 take(int count) {
        const quint32 v = peek(count);
        m_pos += quint64(count);
        return v;
    }

    static bool build(Table& table, const uchar* lengths, int count) {
        std::fill(std::begin(table.count), std::end(table.count), 0);
        for (int i = 0; i < count; ++i)
            ++table.count[lengths[i]];
        table.count[0] = 0;
        int offsets[kMaxBits + 2] = {};
        for (int bits = 1; bits <= kMaxBits; ++bits)
            offsets[bits + 1] = offsets[bits] + table.count[bits];
        int next[kMaxBits + 1] = {};
        int code = 0;
        for (int bits = 1; bits <= kMaxBits; ++bits) {
            code = (code + table.count[bits - 1]) << 1;
            next[bits] = code;
        }
        std::fill(std::begin(table.fast), std::end(table.fast), 0);
        for (int symbol = 0; symbol < count; ++symbol) {
            const int length = lengths[symbol];
            if (length == 0)
                continue;
            table.symbols[offsets[length]++] = quint16(symbol);
            const int c = next[length]++;
            if (c >= (1 << length))
                return false;
            if (length > kFastBits)
                continue;
            int reversed = 0;
            for (int b = 0; b < length; ++b)
                reversed |= ((c >> b) & 1) << (length - 1 - b);
            for (int k = reversed; k < (1 << kFastBits); k += 1 << length)
                table.fast[k] = quint16(symbol << 4 | length);
        }
        return true;
    }

    bool decode(const Table& table, int& symbol) {
        const quint32 bits = peek(kMaxBits);
        const quint16 entry = table.fast[bits & ((1u << kFastBits) - 1)];
        if (entry != 0) {
            m_pos += entry & 15;
            symbol = entry >> 4;
            return true;
        }
        // Longer codes, one bit at a time (codes are stored first bit first).
        int code = 0, first = 0, index = 0;
        for (int length = 1; length <= kMaxBits; ++length) {
            code |= int((bits >> (length - 1)) & 1);
            const int count = table.count[length];
            if (code - count < first) {
                m_pos += quint64(length);
                symbol = table.symbols[index + (code - first)];
                return true;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return false;
    }

    static const std::pair<Table, Table>& fixedTables() {
        static const std::unique_ptr<std::pair<Table, Table>> tables = [] {
            uchar lengths[288];
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            uchar distances[32];
            std::fill(distances, distances + 32, 5);
            auto t = std::make_unique<std::pair<Table, Table>>();
            build(t->first, lengths, 288);
            build(t->second, distances, 32);
            return t;
        }();
        return *tables;
    }

    bool stored() {
        m_pos = (m_pos + 7) & ~quint64(7);
        const quint32 length = take(16);
        const quint32 complement = take(16);
        if ((length ^ 0xffff) != complement)
            return false;
        m_pos += quint64(length) * 8;
        return true;
    }

    bool dynamic() {
        static constexpr uchar order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int literals = int(take(5)) + 257;
        const int distances = int(take(5)) + 1;
        const int codeLengths = int(take(4)) + 4;
        uchar lengthLengths[19] = {};
        for (int i = 0; i < codeLengths; ++i)
            lengthLengths[order[i]] = uchar(take(3));
        if (!build(m_lengths, lengthLengths, 19))
            return false;
        uchar lengths[288 + 32] = {};
        const int total = literals + distances;
        for (int i = 0; i < total;) {
            int symbol = 0;
            if (!decode(m_lengths, symbol))
                return false;
            if (symbol < 16) {
                lengths[i++] = uchar(symbol);
                continue;
            }
            int repeat = 0;
            uchar value = 0;
            if (symbol == 16) {
                if (i == 0)
                    return false;
                value = lengths[i - 1];
                repeat = 3 + int(take(2));
            } else if (symbol == 17) {
                repeat = 3 + int(take(3));
            } else {
                repeat = 11 + int(take(7));
            }
            if (i + repeat > total)
                return false;
            std::fill(lengths + i, lengths + i + repeat, value);
            i += repeat;
        }
        if (!build(m_literals, lengths, literals) || !build(m_distances, lengths + literals, distances))
            return false;
        return huffman(m_literals, m_distances);
    }

    bool huffman(const Table& literals, const Table& distances) {
        static constexpr uchar lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr uchar distanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            if (m_pos > m_bits)
                return false;
            int symbol = 0;
            if (!decode(literals, symbol))
                return false;
            if (symbol < 256)
                continue;
            if (symbol == 256)
                return true;
            if (symbol > 285)
                return false;
            m_pos += lengthExtra[symbol - 257];
            int distance = 0;
            if (!decode(distances, distance) || distance > 29)
                return false;
            m_pos += distanceExtra[distance];
        }
    }

    const uchar* m_data;
    quint64 m_bits;
    quint64 m_pos = 0;
    Table m_lengths, m_literals, m_distances;
};

struct Compressor {
    libdeflate_compressor* handle = libdeflate_alloc_compressor(kLevel);
    ~Compressor() { libdeflate_free_compressor(handle); }
};

// Maps the pages of a buffer about to be written in one call: page faults one
// by one cost more than the encoding of the bytes in them, above all in a
// virtual machine.
void prefault(void* data, size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(data) + size;
    if (size >= 64 * 1024)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// Buffers each encoding thread keeps between bands and between images, so
// that only the bytes that end up in the file land in fresh memory.
struct Buffer {
    std::unique_ptr<uchar[]> bytes;
    size_t capacity = 0;

    // At least `size` bytes, not cleared; new memory is mapped in one go.
    uchar* ensure(size_t size) {
        if (size > capacity) {
            bytes.reset(new uchar[size]);
            capacity = size;
            prefault(bytes.get(), size);
        }
        return bytes.get();
    }
};

// What one encoding thread needs: kept between bands and images, handed
// from thread to thread, and dropped when the app goes idle.
struct Worker {
    Compressor compressor;
    Buffer rows, candidates, filtered, deflated;
};

class Workers {
public:
    std::unique_ptr<Worker> take() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                std::unique_ptr<Worker> worker = std::move(m_idle.back());
                m_idle.pop_back();
                return worker;
            }
        }
        return std::make_unique<Worker>();
    }
    void give(std::unique_ptr<Worker> worker) {
        std::lock_guard lock(m_mutex);
        try {
            m_idle.push_back(std::move(worker));
        } catch (const std::bad_alloc&) {
        }
    }
    void clear() {
        std::vector<std::unique_ptr<Worker>> idle;
        {
            std::lock_guard lock(m_mutex);
            idle.swap(m_idle);
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Worker>> m_idle;
};

Workers& workers() {
    static Workers instance;
    return instance;
}

// A worker taken on first use and given back at the end of a thread's share.
class Lease {
public:
    Lease() = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
        if (m_worker)
            workers().give(std::move(m_worker));
    }
    Worker& get() {
        if (!m_worker)
            m_worker = workers().take();
        return *m_worker;
    }

private:
    std::unique_ptr<Worker> m_worker;
};

// zlib's sync flush, for a band libdeflate's output could not be read back.
bool zlibSegment(const uchar* raw, qsizetype length, bool last, QByteArray& out) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK)
        return false;
    const qsizetype start = out.size();
    out.resize(start + qsizetype(deflateBound(&z, uLong(length))) + 64);
    z.next_in = const_cast<Bytef*>(raw);
    z.avail_in = uInt(length);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    z.avail_out = uInt(out.size() - start);
    const int status = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    out.resize(out.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    return ok;
}

// Appends `raw` as one deflate segment. A segment before the last must not
// end the stream and must end on a byte boundary: its final block is made
// non-final and an empty stored block (what a sync flush writes) follows it.
bool deflateSegment(const uchar* raw, qsizetype length, bool last, Worker& worker, QByteArray& out) {
    Compressor& compressor = worker.compressor;
    if (compressor.handle) {
        const size_t bound = libdeflate_deflate_compress_bound(compressor.handle, size_t(length)) + 8;
        uchar* segment = worker.deflated.ensure(bound);
        const size_t written = libdeflate_deflate_compress(compressor.handle, raw, size_t(length), segment, bound);
        quint64 finalHeader = 0, end = 0;
        out.reserve(out.size() + qsizetype(written) + 8);
        prefault(out.data() + out.size(), size_t(written) + 8);
        if (written > 0 && last) {
            out.append(reinterpret_cast<const char*>(segment), qsizetype(written));
            return true;
        }
        if (written > 0 && DeflateWalker(segment, qsizetype(written)).walk(finalHeader, end)) {
            segment[finalHeader >> 3] &= uchar(~(1u << (finalHeader & 7)));
            // Three zero header bits at `end`, zero padding, LEN 0, NLEN 0xffff.
            const size_t aligned = size_t((end + 3 + 7) >> 3);
            for (quint64 bit = end; bit < quint64(aligned) * 8; ++bit)
                segment[bit >> 3] &= uchar(~(1u << (bit & 7)));
            out.append(reinterpret_cast<const char*>(segment), qsizetype(aligned));
            out.append("\x00\x00\xff\xff", 4);
            return true;
        }
    }
    return zlibSegment(raw, length, last, out);
}

struct Job {
    Source source;
    int rowsPerBand = 0;
    int bandCount = 0;
    qsizetype rowBytes = 0;
    std::vector<Band> bands;
    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex mutex;
    std::condition_variable allDone;
};

void encodeBand(Job& job, int index, Lease& lease) {
    Band& band = job.bands[size_t(index)];
    const int first = index * job.rowsPerBand;
    const int last = std::min(job.source.image.height(), first + job.rowsPerBand);
    const qsizetype n = job.rowBytes;
    const int bpp = job.source.channels;
    try {
        Worker& scratch = lease.get();
        // The previous row (zeros above the image) and the current one.
        uchar* prev = scratch.rows.ensure(size_t(2 * n));
        uchar* cur = prev + n;
        std::memset(prev, 0, size_t(n));
        uchar* candidates = scratch.candidates.ensure(size_t(4 * n));
        band.rawLength = qsizetype(last - first) * (n + 1);
        uchar* filtered = scratch.filtered.ensure(size_t(band.rawLength));
        if (first > 0)
            packRow(job.source, first - 1, prev);
        for (int y = first; y < last; ++y) {
            packRow(job.source, y, cur);
            filterRow(cur, prev, n, bpp, candidates, filtered + qsizetype(y - first) * (n + 1));
            std::swap(prev, cur);
        }
        const uchar* raw = filtered;
        band.adler = libdeflate_adler32(1, raw, size_t(band.rawLength));
        if (index == 0) {
            // CMF: deflate with a 32 KB window; FLG: fastest level, check bits.
            band.deflated.append(char(0x78));
            band.deflated.append(char(0x01));
        }
        if (!deflateSegment(raw, band.rawLength, index == job.bandCount - 1, scratch, band.deflated))
            return;
        band.crc = libdeflate_crc32(libdeflate_crc32(0, "IDAT", 4), band.deflated.constData(),
                                    size_t(band.deflated.size()));
        band.ok = true;
    } catch (const std::bad_alloc&) {
    }
}

void work(const std::shared_ptr<Job>& job) {
    Lease lease;
    for (;;) {
        const int index = job->next.fetch_add(1);
        if (index >= job->bandCount)
            return;
        encodeBand(*job, index, lease);
        if (job->finished.fetch_add(1) + 1 == job->bandCount) {
            std::lock_guard lock(job->mutex);
            job->allDone.notify_all();
        }
    }
}

// Threads of their own, so an encode started from a task on Qt's global pool
// never waits for that pool; the caller works on bands too, so the encode
// finishes even when every helper is busy elsewhere.
struct EncoderPool : QThreadPool {
    EncoderPool() {
        setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        setExpiryTimeout(60 * 1000);
    }
};
Q_GLOBAL_STATIC(EncoderPool, encoderPool)

void appendBE32(QByteArray& out, quint32 v) {
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& body) {
    appendBE32(out, quint32(body.size()));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(body);
    appendBE32(out, quint32(crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.constData() + start),
                                    size_t(out.size() - start))));
}

// The colour space as iCCP, as Qt's writer stores it.
std::optional<QByteArray> iccChunkBody(const QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid())
        return std::nullopt;
    const QByteArray profile = space.iccProfile();
    if (profile.isEmpty())
        return std::nullopt;
    // A keyword is 1-79 Latin-1 characters without leading or trailing spaces.
    QByteArray name = space.description().toLatin1().trimmed().left(79);
    if (name.isEmpty())
        name = QByteArrayLiteral("Custom");
    uLongf size = compressBound(uLong(profile.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(profile.constData()), uLong(profile.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;
    packed.resize(qsizetype(size));
    QByteArray body = name;
    body.append('\0');
    body.append('\0'); // deflate
    body.append(packed);
    return body;
}

std::optional<QByteArray> encode(const QImage& image, std::optional<double> dotsPerInch) {
    const std::optional<Source> source = prepare(image);
    if (!source)
        return std::nullopt;
    try {
        auto job = std::make_shared<Job>();
        job->source = *source;
        const int width = job->source.image.width();
        const int height = job->source.image.height();
        job->rowBytes = qsizetype(width) * job->source.channels;
        job->rowsPerBand = int(std::clamp<qsizetype>(kBandBytes / (job->rowBytes + 1), 1, height));
        job->bandCount = (height + job->rowsPerBand - 1) / job->rowsPerBand;
        job->bands.resize(size_t(job->bandCount));

        if (job->bandCount > 1) {
            QThreadPool* pool = encoderPool();
            const int helpers = std::min(job->bandCount - 1, pool->maxThreadCount());
            for (int i = 0; i < helpers; ++i)
                pool->start([job] { work(job); });
        }
        work(job);
        {
            std::unique_lock lock(job->mutex);
            job->allDone.wait(lock, [&] { return job->finished.load() == job->bandCount; });
        }

        QByteArray out;
        qsizetype total = 8 + 25 + 21 + 12;
        for (const Band& band : job->bands) {
            if (!band.ok)
                return std::nullopt;
            total += band.deflated.size() + 12;
        }
        out.reserve(total + 4);
        prefault(out.data(), size_t(total + 4));
        out.append("\x89PNG\r\n\x1a\n", 8);

        QByteArray header;
        appendBE32(header, quint32(width));
        appendBE32(header, quint32(height));
        header.append(char(8)); // bit depth
        header.append(char(job->source.colorType));
        header.append(3, '\0'); // deflate, adaptive filtering, no interlace
        appendChunk(out, "IHDR", header);

        if (const auto icc = iccChunkBody(job->source.image))
            appendChunk(out, "iCCP", *icc);

        if (dotsPerInch && std::isfinite(*dotsPerInch) && *dotsPerInch > 0) {
            const double perMetre = std::round(*dotsPerInch / 0.0254);
            if (perMetre >= 1 && perMetre <= 0x7fffffff) {
                QByteArray phys;
                appendBE32(phys, quint32(perMetre));
                appendBE32(phys, quint32(perMetre));
                phys.append(char(1)); // unit: metre
                appendChunk(out, "pHYs", phys);
            }
        }

        uLong adler = job->bands.front().adler;
        for (size_t i = 1; i < job->bands.size(); ++i)
            adler = adler32_combine(adler, job->bands[i].adler, z_off_t(job->bands[i].rawLength));
        for (size_t i = 0; i < job->bands.size(); ++i) {
            const Band& band = job->bands[i];
            const bool last = i + 1 == job->bands.size();
            appendBE32(out, quint32(band.deflated.size() + (last ? 4 : 0)));
            out.append("IDAT", 4);
            out.append(band.deflated);
            uLong crc = band.crc;
            if (last) {
                const char trailer[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
                out.append(trailer, 4);
                crc = crc32(crc, reinterpret_cast<const Bytef*>(trailer), 4);
            }
            appendBE32(out, quint32(crc));
        }
        appendChunk(out, "IEND", QByteArray());
        return out;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QByteArray> data(const QImage& image) {
    return encode(image, std::nullopt);
}

void releaseIdleMemory() {
    workers().clear();
}

std::optional<QByteArray> data(const QImage& image, double dotsPerInch) {
    return encode(image, dotsPerInch);
}

} // namespace PNGCodec
