#pragma once

#include "Capture/CapturedImage.h"

#include <QObject>

class QClipboard;
class QMimeData;

// Puts images on the system clipboard as PNG plus LZW-compressed TIFF, both
// carrying 72 dpi × scale so that a paste recovers the capture's scale.
//
// The clipboard answers other clients on the GUI thread, so both files are
// encoded on worker threads first and offered once made: the PNG as soon as
// it is ready, the TIFF beside it when it is too. Whatever the clipboard
// offers it serves at once. Until the PNG is ready it keeps what it held; a
// later copy, or another owner taking the clipboard in the meantime, wins
// over a copy still encoding.
class ClipboardService {
public:
    // `pasteboard` is the application's clipboard when none is given.
    explicit ClipboardService(QClipboard* pasteboard = nullptr);

    QClipboard* pasteboard() const { return m_pasteboard; }

    // True when the image goes to the clipboard. An image that cannot be
    // encoded (a null one) leaves the old contents and gives false.
    bool copy(const CapturedImage& image);

private:
    void offer(QMimeData* data);

    QClipboard* m_pasteboard;
    // Receives the finished encodings; nothing arrives once it is gone.
    QObject m_context;
    // Counts copies and other owners' changes; an encoding whose count is no
    // longer the current one is dropped.
    quint64 m_generation = 0;
    bool m_offering = false;
};
