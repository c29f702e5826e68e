#pragma once

// What the app and its barcode helper process say to each other through the
// helper's standard input and output. Plain C++: the helper links no Qt.
//
// Request:  "CVBQ", width, height (32-bit, native order), then height rows of
//           width 32-bit pixels 0xffRRGGBB (native order).
// Response: "CVBR", a count, then per code its ZXing format (32-bit), the
//           length of its UTF-8 text (32-bit) and the text.
// The helper takes one argument, a mode: "all" searches every symbology,
// "one-linear" every 2D symbology but at most one 1D code (a search that
// never merges 1D results, for an image where "all" ended the helper).
namespace BarcodeProtocol {

inline constexpr char requestMagic[4] = {'C', 'V', 'B', 'Q'};
inline constexpr char responseMagic[4] = {'C', 'V', 'B', 'R'};
inline constexpr const char* allMode = "all";
inline constexpr const char* oneLinearMode = "one-linear";
// Far beyond any capture, well within what the helper can address.
inline constexpr unsigned maxSide = 100000;
inline constexpr unsigned long long maxPixels = 4ull << 30;
inline constexpr unsigned maxTextBytes = 1u << 20;

} // namespace BarcodeProtocol
