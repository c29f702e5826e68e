/*
 * Turns a left press followed by enough movement into a file drag. The press position is kept
 * until the pointer has moved far enough; then the callback makes the file, a small picture is
 * decoded from it, and the drag runs until it ends. The finish callback then hears whether there
 * was a drop.
 */
#include "Editor/DragHandle.h"
#include "Support/Symbols.h"

#include "Editor/ToolbarViewStyle.h"
#include "Output/FileDrag.h"

#include <QApplication>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

DragHandle::DragHandle(MakeFile makeFile, OnFinish onFinish, QWidget* parent)
    : QWidget(parent), m_makeFile(std::move(makeFile)), m_onFinish(std::move(onFinish)) {
    setFixedSize(sizeHint());
    setObjectName(QStringLiteral("output.drag"));
    setCursor(Qt::OpenHandCursor);
    setToolTip(QStringLiteral("Drag the image into another app"));
    setAccessibleName(QStringLiteral("Drag image"));
    setAttribute(Qt::WA_Hover);
}

void DragHandle::setCallbacks(MakeFile makeFile, OnFinish onFinish) {
    m_makeFile = std::move(makeFile);
    m_onFinish = std::move(onFinish);
}

// Keeps the proportions at a width of 120: 400 by 300 pixels gives 120 by 90. The check also keeps
// an invalid size, which has a width of -1, away from the division.
QSizeF DragHandle::dragImageSize(QSize pixels) {
    if (pixels.width() <= 0)
        return QSizeF(120, 120);
    return QSizeF(120, 120.0 * pixels.height() / pixels.width());
}

void DragHandle::enterEvent(QEnterEvent* event) {
    m_isHovered = true;
    update();
    QWidget::enterEvent(event);
}

void DragHandle::leaveEvent(QEvent* event) {
    m_isHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void DragHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF r = QRectF(rect()).adjusted(1, 0, -1, 0);
    if (m_isHovered)
        ToolbarStyle::fillRounded(painter, r, 6.5, ToolbarStyle::label(this, 0.08));
    Symbols::draw(painter, QStringLiteral("photo.badge.arrow.down"), r.center(), 16,
                             ToolbarStyle::label(this, 0.8));
}

void DragHandle::mousePressEvent(QMouseEvent* event) {
    // Taken without any action: only a press followed by movement drags.
    if (event->button() == Qt::LeftButton)
        m_pressedAt = event->position();
    event->accept();
}

void DragHandle::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return;
    // Horizontal and vertical travel are added: with a start distance of 10, moving 6 across and 4
    // down is enough.
    if ((event->position() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so later moves need a new press to start another.
    m_pressedAt.reset();
    startDrag();
}

void DragHandle::mouseReleaseEvent(QMouseEvent* event) {
    m_pressedAt.reset();
    event->accept();
}

void DragHandle::startDrag() {
    if (!m_makeFile)
        return;
    // Without a file there is no drag, and the finish callback is not called either.
    const std::optional<QUrl> url = m_makeFile();
    if (!url)
        return;

    QImageReader reader(url->toLocalFile());
    const QSize pixels = reader.size();
    const QSizeF size = dragImageSize(pixels);
    const qreal dpr = devicePixelRatioF();
    // Decoded straight at the drag image's size: a huge capture's full bitmap
    // never exists for it.
    if (pixels.isValid())
        reader.setScaledSize((size * dpr).toSize());
    const QImage image = reader.read();
    QPixmap pixmap;
    // An unreadable file still drags, under an empty picture of the expected size.
    if (image.isNull()) {
        pixmap = QPixmap((size * dpr).toSize());
        pixmap.fill(Qt::transparent);
    } else {
        pixmap = QPixmap::fromImage(image);
    }
    // At a ratio of 2, a 120 by 90 picture was decoded as 240 by 180; this makes it draw at 120 by
    // 90 again.
    pixmap.setDevicePixelRatio(dpr);

    // The toolbar may be torn down while the drag runs.
    const OnFinish onFinish = m_onFinish;
    QPointer<DragHandle> self(this);
    // The drag image's centre sits under the pointer.
    const bool dropped =
        FileDrag::run(*url, pixmap, QPoint(int(size.width() / 2), int(size.height() / 2)));
    if (self)
        update();
    if (onFinish)
        onFinish(dropped);
}
