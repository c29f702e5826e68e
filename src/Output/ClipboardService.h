#pragma once

#include "Capture/CapturedImage.h"

class QClipboard;

// Puts images on the system clipboard as PNG plus LZW-compressed TIFF, both
// carrying 72 dpi × scale so that a paste recovers the capture's scale.
class ClipboardService {
public:
    // `pasteboard` is the application's clipboard when none is given.
    explicit ClipboardService(QClipboard* pasteboard = nullptr);

    QClipboard* pasteboard() const { return m_pasteboard; }

    // True when the clipboard now holds the image. The PNG is encoded before
    // the clipboard is touched, so on false its old contents stay.
    bool copy(const CapturedImage& image);

private:
    QClipboard* m_pasteboard;
};
