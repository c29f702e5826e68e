#include "OCR/QRDecoder.h"

#include "OCR/RecognitionError.h"
#include "OCR/TextRecognizer.h"

#include <ZXing/ReadBarcode.h>

#include <QSet>
#include <QSysInfo>

namespace QRDecoder {

namespace {
// QImage::Format_RGB32 is 0xffRRGGBB in native byte order.
constexpr ZXing::ImageFormat kRGB32 =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::XRGB;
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

    ZXing::Results results;
    try {
        const ZXing::ImageView view(pixels.constBits(), pixels.width(), pixels.height(), kRGB32,
                                    int(pixels.bytesPerLine()));
        const auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Any);
        results = ZXing::ReadBarcodes(view.cropped(area.x(), area.y(), area.width(), area.height()), hints);
    } catch (const std::exception& e) {
        throw RecognitionError(std::string("barcode detection failed: ") + e.what());
    }

    QList<DecodedBarcode> codes;
    QSet<QString> taken;
    for (const ZXing::Result& result : results) {
        if (!result.isValid() || result.contentType() == ZXing::ContentType::Binary)
            continue;
        const QString payload = QString::fromStdString(result.text());
        if (payload.isEmpty() || taken.contains(payload))
            continue;
        taken.insert(payload);
        codes.append({payload, name(result.format())});
    }
    return codes;
}

} // namespace QRDecoder
