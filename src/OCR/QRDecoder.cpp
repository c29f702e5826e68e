#include "OCR/QRDecoder.h"

#include "OCR/BarcodeProtocol.h"
#include "OCR/RecognitionError.h"
#include "OCR/TextRecognizer.h"

#include <ZXing/BarcodeFormat.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

namespace QRDecoder {

namespace {

const QString helperName = QStringLiteral("corvilant-barcodes");
// Detection takes milliseconds on a screen and seconds on the tallest
// scrolling capture; a helper still busy after this is stuck.
constexpr int helperTimeoutMs = 120000;

QString helperPath() {
    const QString beside = QCoreApplication::applicationDirPath() + u'/' + helperName;
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef CORVILANT_BUILD_DIR
    // Test programs live in a folder below the build's.
    const QString built = QStringLiteral(CORVILANT_BUILD_DIR) + u'/' + helperName;
    if (QFileInfo(built).isExecutable())
        return built;
#endif
    return beside;
}

struct Found {
    quint32 format;
    QString text;
};

enum class Outcome { done, crashed };

// The request in an anonymous in-memory file that becomes the helper's
// standard input: a pipe fed through QProcess moves 16 KB per turn, seconds
// for a large capture.
class Request {
public:
    Request(const QImage& pixels, const QRect& area) {
        m_fd = ::memfd_create("corvilant-barcodes", MFD_CLOEXEC);
        if (m_fd < 0)
            return;
        const quint32 size[2] = {quint32(area.width()), quint32(area.height())};
        QByteArray header(BarcodeProtocol::requestMagic, 4);
        header.append(reinterpret_cast<const char*>(size), sizeof size);
        bool ok = put(header.constData(), size_t(header.size()));
        const size_t rowBytes = size_t(area.width()) * 4;
        for (int y = area.top(); ok && y <= area.bottom(); ++y)
            ok = put(pixels.constScanLine(y) + size_t(area.x()) * 4, rowBytes);
        if (!ok) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Request() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // A path that opens the request from its start (QProcess opens it).
    std::optional<QString> path() const {
        if (m_fd < 0)
            return std::nullopt;
        return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
    }

private:
    bool put(const void* data, size_t size) {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = ::write(m_fd, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }

    int m_fd = -1;
};

// Runs the helper over the request. `crashed` when ZXing ended the helper;
// other failures throw.
Outcome runHelper(const Request& request, const char* mode, std::vector<Found>& found) {
    const auto input = request.path();
    if (!input)
        throw RecognitionError("barcode detection failed: no memory for the request");
    QProcess process;
    process.setStandardInputFile(*input);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helperPath(), {QString::fromLatin1(mode)}, QIODevice::ReadOnly);
    if (!process.waitForStarted(helperTimeoutMs))
        throw RecognitionError("barcode detection failed: the helper did not start");
    if (!process.waitForFinished(helperTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        throw RecognitionError("barcode detection failed: the helper did not finish");
    }
    if (process.exitStatus() == QProcess::CrashExit)
        return Outcome::crashed;
    if (process.exitCode() != 0)
        throw RecognitionError("barcode detection failed: the helper failed");

    const QByteArray out = process.readAllStandardOutput();
    qsizetype at = 0;
    const auto take32 = [&](quint32& v) {
        if (at + 4 > out.size())
            return false;
        std::memcpy(&v, out.constData() + at, 4);
        at += 4;
        return true;
    };
    quint32 count = 0;
    if (out.size() < 8 || std::memcmp(out.constData(), BarcodeProtocol::responseMagic, 4) != 0)
        throw RecognitionError("barcode detection failed: no answer from the helper");
    at = 4;
    if (!take32(count))
        throw RecognitionError("barcode detection failed: a garbled answer");
    for (quint32 i = 0; i < count; ++i) {
        quint32 format = 0, length = 0;
        if (!take32(format) || !take32(length) || length > out.size() - at)
            throw RecognitionError("barcode detection failed: a garbled answer");
        found.push_back({format, QString::fromUtf8(out.constData() + at, qsizetype(length))});
        at += qsizetype(length);
    }
    return Outcome::done;
}

} // namespace

QString name(ZXing::BarcodeFormat format) {
    using F = ZXing::BarcodeFormat;
    switch (format) {
    case F::QRCode:
    case F::MicroQRCode:
        return QStringLiteral("QR");
    case F::Aztec:
        return QStringLiteral("Aztec");
    case F::DataMatrix:
        return QStringLiteral("Data Matrix");
    case F::PDF417:
        return QStringLiteral("PDF417");
    case F::EAN13:
        return QStringLiteral("EAN-13");
    case F::EAN8:
        return QStringLiteral("EAN-8");
    case F::UPCE:
        return QStringLiteral("UPC-E");
    default:
        return QStringLiteral("Barcode");
    }
}

QList<DecodedBarcode> decode(const QImage& image, std::optional<QRectF> region) {
    if (image.isNull())
        return {};
    // An opaque 32-bit image is read in place; anything else is first drawn
    // over white (dark codes on transparency would read as all black).
    QImage pixels = TextRecognizer::flattened(image);
    if (pixels.format() != QImage::Format_RGB32)
        pixels = pixels.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull())
        throw RecognitionError("out of memory preparing the image");
    const QRect area = TextRecognizer::regionRect(region, pixels.size());
    if (area.isEmpty())
        return {};

    // In a process of its own: ZXing can abort its process (see the helper).
    // Where it did, the search that never merges 1D results still finds the
    // 2D codes and one 1D code.
    const Request request(pixels, area);
    std::vector<Found> results;
    if (runHelper(request, BarcodeProtocol::allMode, results) == Outcome::crashed) {
        results.clear();
        if (runHelper(request, BarcodeProtocol::oneLinearMode, results) == Outcome::crashed)
            throw RecognitionError("barcode detection failed: the detector stopped");
    }

    QList<DecodedBarcode> codes;
    QSet<QString> taken;
    for (const Found& result : results) {
        const QString& payload = result.text;
        if (payload.isEmpty() || taken.contains(payload))
            continue;
        taken.insert(payload);
        codes.append({payload, name(ZXing::BarcodeFormat(result.format))});
    }
    return codes;
}

} // namespace QRDecoder
