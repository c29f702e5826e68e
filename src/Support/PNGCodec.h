#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace PNGCodec {

// PNG bytes of `image`, written with the encoder's defaults; nothing when
// encoding fails (for instance a null image).
std::optional<QByteArray> data(const QImage& image);

} // namespace PNGCodec
