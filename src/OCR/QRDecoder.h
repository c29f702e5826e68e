#pragma once

#include "OCR/DecodedBarcode.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

namespace ZXing {
enum class BarcodeFormat;
}

// Finds QR codes and bar codes of every symbology in an image, or in a
// rectangle of it, and reports each distinct text payload once.
namespace QRDecoder {

// Blocks; run it off the GUI thread. Detection runs in the helper program
// corvilant-barcodes beside the executable, so a detector that ends its
// process costs this one result. Throws RecognitionError when detection
// fails. Codes without a text payload are left out.
QList<DecodedBarcode> decode(const QImage& image, std::optional<QRectF> region = std::nullopt);
// The display name of a symbology: "QR", "Aztec", "Data Matrix", "PDF417",
// "EAN-13", "EAN-8", "UPC-E", else "Barcode".
QString name(ZXing::BarcodeFormat format);

} // namespace QRDecoder
