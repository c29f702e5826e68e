#include "Output/FileDrag.h"

#include "Output/SaveService.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>

namespace FileDrag {

bool run(const QUrl& file, const QPixmap& pixmap, QPoint hotSpot, const Runner& runner) {
    auto* mime = new QMimeData;
    mime->setUrls({file});
    // Owned by the application: the platform serves the data from this
    // object until the receiver says it has it, then deletes it.
    auto* drag = new QDrag(QCoreApplication::instance());
    drag->setMimeData(mime);
    if (!pixmap.isNull()) {
        drag->setPixmap(pixmap);
        drag->setHotSpot(hotSpot);
    }
    // None of our windows accepts drops, so only another application can
    // take the copy.
    const Qt::DropAction result = runner ? runner(*drag) : drag->exec(Qt::CopyAction, Qt::CopyAction);
    const bool dropped = result != Qt::IgnoreAction;
    if (!dropped) {
        // Nobody will ask for the data, nor hold the file.
        drag->deleteLater();
        if (file.isLocalFile())
            SaveService::removeTemporaryFile(file.toLocalFile());
    }
    return dropped;
}

} // namespace FileDrag
