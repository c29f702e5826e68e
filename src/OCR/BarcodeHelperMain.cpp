// corvilant-barcodes: reads one picture from standard input and writes the
// codes ZXing finds in it. The app runs detection here, in a process of its
// own, because ZXing can end its process on an internal assertion (two equal
// 1D codes side by side do it); then only this process goes. What it throws
// (an index out of range on some tiny pictures) is caught: no code.
#include "OCR/BarcodeProtocol.h"

#include <ZXing/ReadBarcode.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool readAll(void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const size_t n = std::fread(p, 1, size, stdin);
        if (n == 0)
            return false;
        p += n;
        size -= n;
    }
    return true;
}

// A search that throws found nothing.
std::vector<ZXing::Result> search(const ZXing::ImageView& view, const ZXing::DecodeHints& hints) {
    try {
        return ZXing::ReadBarcodes(view, hints);
    } catch (...) {
        return {};
    }
}

void put32(std::string& out, uint32_t v) {
    out.append(reinterpret_cast<const char*>(&v), 4);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string mode = argv[1];
    if (mode != BarcodeProtocol::allMode && mode != BarcodeProtocol::oneLinearMode)
        return 2;

    char magic[4];
    uint32_t width = 0, height = 0;
    if (!readAll(magic, 4) || std::memcmp(magic, BarcodeProtocol::requestMagic, 4) != 0 || !readAll(&width, 4) ||
        !readAll(&height, 4))
        return 3;
    if (width == 0 || height == 0 || width > BarcodeProtocol::maxSide || height > BarcodeProtocol::maxSide ||
        uint64_t(width) * height > BarcodeProtocol::maxPixels)
        return 3;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    if (!readAll(pixels.data(), pixels.size()))
        return 3;

    // 0xffRRGGBB in native order.
    const auto format =
        std::endian::native == std::endian::little ? ZXing::ImageFormat::BGRX : ZXing::ImageFormat::XRGB;
    const ZXing::ImageView view(pixels.data(), int(width), int(height), format, int(width) * 4);
    std::vector<ZXing::Result> results;
    if (mode == BarcodeProtocol::allMode) {
        results = search(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::Any));
    } else {
        // With one symbol wanted the 1D reader stops at its first result and
        // never compares two of them.
        const auto matrix = ZXing::BarcodeFormats(ZXing::BarcodeFormat::MatrixCodes);
        results = search(view, ZXing::DecodeHints().setFormats(matrix));
        const auto linear = search(
            view,
            ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::LinearCodes).setMaxNumberOfSymbols(1));
        results.insert(results.end(), linear.begin(), linear.end());
    }

    std::string out(BarcodeProtocol::responseMagic, 4);
    std::string codes;
    uint32_t count = 0;
    for (const ZXing::Result& r : results) {
        if (!r.isValid() || r.contentType() == ZXing::ContentType::Binary)
            continue;
        const std::string text = r.text();
        if (text.empty() || text.size() > BarcodeProtocol::maxTextBytes)
            continue;
        put32(codes, uint32_t(r.format()));
        put32(codes, uint32_t(text.size()));
        codes += text;
        ++count;
    }
    put32(out, count);
    out += codes;
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0 ? 0 : 4;
}
