#pragma once

#include <QPixmap>
#include <QPoint>
#include <QUrl>

#include <functional>

class QDrag;

// Drags one file out of the application as a copy: the editor's drag handle
// and the thumbnails both go through here.
namespace FileDrag {

// Runs the drag session and returns its operation; QDrag::exec unless
// replaced (tests).
using Runner = std::function<Qt::DropAction(QDrag&)>;

// Offers `file` to other applications and blocks until the drag ends;
// returns whether one took it. The drag belongs to the application, not to
// the caller's widget: on X11 the receiver fetches the URL after the drop,
// when the caller may be gone. A drag nobody took removes its file.
bool run(const QUrl& file, const QPixmap& pixmap, QPoint hotSpot, const Runner& runner = {});

} // namespace FileDrag
