/*
 * Forwards HEIF detection, decoding and encoding to a function table obtained from a separately
 * loaded module. When functions() yields null, detection answers false and the other two return no
 * value, so a caller cannot tell an absent module from an image that failed.
 */
#include "Support/HeifCodec.h"

#include "Support/PluginModule.h"

namespace HeifCodec {

namespace {

const Functions* functions() {
    // Resolved once, on first use; a failed load is remembered as null too and is not tried again.
    static const Functions* const loaded = [] {
        using Get = const Functions* (*)();
        const auto get = reinterpret_cast<Get>(
            PluginModule::resolve(QStringLiteral("corvilant-heif.so"), "corvilant_heif_functions"));
        return get ? get() : nullptr;
    }();
    return loaded;
}

} // namespace

bool isHeif(const QByteArray& head) {
    if (head.size() < 12)
        return false;
    // Every HEIF file starts with an 'ftyp' box; anything else need not load
    // the module to be turned away.
    if (head.mid(4, 4) != "ftyp")
        return false;
    const Functions* f = functions();
    return f && f->isHeif(reinterpret_cast<const uint8_t*>(head.constData()), int(head.size()));
}

std::optional<Decoded> decode(const QByteArray& bytes, int maximumSide, qint64 maximumPixels, QSize* declared) {
    const Functions* f = functions();
    Decoded decoded;
    if (!f || !f->decode(bytes, maximumSide, maximumPixels, declared, &decoded))
        return std::nullopt;
    return decoded;
}

std::optional<QByteArray> encode(const QImage& pixels, int quality, const QByteArray& exif) {
    const Functions* f = functions();
    QByteArray bytes;
    if (!f || !f->encode(pixels, quality, exif, &bytes))
        return std::nullopt;
    return bytes;
}

} // namespace HeifCodec
