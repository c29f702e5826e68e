#pragma once

#include "Capture/CapturedImage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;

// Images that did not come from a capture: opened files, pictures stored in
// annotations, the clipboard. The scale comes from the stored resolution
// (144 dpi is scale 2). Every failure is just "no image"; `tooLarge`, when
// given, is set where an image was refused for its size or for what decoding
// it would take (logged), which callers report unlike an absent image.
namespace ImageImport {

// The largest bitmap the app itself makes: an X11 screen stops at 32767
// pixels a side, a scrolling capture at 60000 rows. Nothing larger is
// imported, so that the history can keep whatever is.
inline constexpr QSize largestCapture(32767, 60000);

// The most pixels a foreign image may hold, in every format: a few bytes of
// PNG, GIF, BMP, JPEG, WebP, TIFF, ICO or HEIC can name hundreds of
// megapixels, seconds and gigabytes to decode. Checked from the header,
// before any decode. Photos stay well under it: the largest cameras make
// about 100 megapixels.
inline constexpr qint64 pixelBudget = 128 * 1024 * 1024;

// Of the files a clipboard lists, only the first few local ones count: a file
// manager's copy of a whole folder names thousands, each a file to open, and
// whether the clipboard holds an image is asked whenever a menu opens.
inline constexpr int clipboardFileLimit = 16;

// The most bytes an image within the budget takes in any usual encoding: four
// bytes a pixel, uncompressed, with room for headers and metadata. Data
// offered beyond it is not read.
inline constexpr qint64 largestEncoding = pixelBudget * 4 + 16 * 1024 * 1024;

// The first image of a local regular file; anything else (a remote URL, a
// directory, a FIFO, a device) is not opened at all.
std::optional<CapturedImage> fromURL(const QUrl& url, bool* tooLarge = nullptr);
std::optional<CapturedImage> fromFile(const QString& path, bool* tooLarge = nullptr);

// An image file the app wrote itself (the history's PNGs): allocated at the
// size its header gives, beyond the limit for foreign images, up to
// `largestCapture`. A regular file only, as for fromFile.
std::optional<QImage> fromOwnFile(const QString& path);
// The same decoded straight at the size `fit` gives for the header's size (a
// preview): the full bitmap never exists, whatever size the file has.
std::optional<QImage> fromOwnFileScaled(const QString& path, const std::function<QSize(QSize)>& fit);
// The size in the file's header, without decoding; nothing when the file is
// not a regular file or names no size.
std::optional<QSize> headerSize(const QString& path);

// The first image of encoded data (PNG, JPEG, TIFF, HEIC, ...).
std::optional<CapturedImage> fromData(const QByteArray& data, bool* tooLarge = nullptr);

// The first image found in this order: local file URLs (the first that
// decodes wins; see clipboardFileLimit), PNG data, TIFF data, then any other
// image the data offers.
std::optional<CapturedImage> fromPasteboard(const QMimeData* mime, bool* tooLarge = nullptr);

// fromPasteboard in its steps, for data that lives on one thread (the
// clipboard: the GUI thread) and images that decode on another. Each offer is
// taken where the data lives, one at a time, since fetching a type from
// another client makes it convert the image; the taken offer decodes anywhere.
struct PasteboardOffer {
    enum class Kind { file, data, object };
    Kind kind = Kind::data;
    // The file's path, or the data's MIME type.
    QString name;
    // Filled in by take().
    QByteArray data;
    QImage object;
};
// Everything the data may hold an image as, in the order fromPasteboard tries
// them; names only, no content is fetched.
std::vector<PasteboardOffer> pasteboardOffers(const QMimeData* mime);
// The same for another client's clipboard known by its types and file list
// only (no image object: such a client hands over encoded types).
std::vector<PasteboardOffer> pasteboardOffers(const QStringList& formats, const QList<QUrl>& urls);
// The offer with its content fetched from the data.
PasteboardOffer take(const QMimeData* mime, PasteboardOffer offer);
// A taken offer decoded; any thread.
std::optional<CapturedImage> fromOffer(const PasteboardOffer& offer, bool* tooLarge = nullptr);

// Whether the data offers an image, or a local file whose content is one
// among those fromPasteboard would try.
bool canRead(const QMimeData* mime);
bool canRead(const QStringList& formats, const QList<QUrl>& urls);

// The name filter of the file dialogs that open or insert an image.
QString fileDialogFilter();

// round(dpi / 72), halves away from zero, within 1...3.
double scaleForResolution(double dotsPerInch);

} // namespace ImageImport
