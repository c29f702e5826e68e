#pragma once

#include "Capture/CapturedImage.h"

class QClipboard;

// Puts images on the system clipboard as PNG plus LZW-compressed TIFF, both
// carrying 72 dpi × scale so that a paste recovers the capture's scale.
//
// A copy only hands the clipboard an offer: the PNG is encoded on worker
// threads right away and the bitmap let go, the TIFF made from the PNG when a
// client first asks for it, and each is kept once made. A client that asks
// before the PNG is ready waits for it, while the GUI thread is never held up
// by the copy itself.
class ClipboardService {
public:
    // `pasteboard` is the application's clipboard when none is given.
    explicit ClipboardService(QClipboard* pasteboard = nullptr);

    QClipboard* pasteboard() const { return m_pasteboard; }

    // True when the clipboard now holds the image. An image that cannot be
    // encoded (a null one) leaves the old contents and gives false.
    bool copy(const CapturedImage& image);

private:
    QClipboard* m_pasteboard;
};
