#include "Support/PNGCodec.h"

#include <QBuffer>
#include <QImageWriter>

namespace PNGCodec {

std::optional<QByteArray> data(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace PNGCodec
