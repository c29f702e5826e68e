#pragma once

#include "History/HistoryEntry.h"

#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

// One tile of the history window: the preview with its annotation badge,
// how long ago the capture was taken, and its time and pixel size. A click
// opens it; the context menu copies, pins, reveals or deletes it.
class HistoryCell : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QUuid&)> open;
        std::function<void(const QUuid&)> copy;
        std::function<void(const QUuid&)> pin;
        std::function<void(const QUuid&)> reveal; // "Show in File Manager"
        std::function<void(const QUuid&)> remove; // "Delete"
    };

    static constexpr int previewHeight = 130;
    static constexpr int previewMaxPixels = 480;

    HistoryCell(const HistoryEntry& entry, std::optional<QSizeF> pixelSize, Callbacks callbacks,
                QWidget* parent = nullptr);

    const HistoryEntry& entry() const { return m_entry; }
    void setPreview(const std::optional<QImage>& preview);
    bool hasPreview() const { return !m_preview.isNull(); }
    bool isHovered() const { return m_hovered; }

    // The tile's height at any width.
    static int cellHeight();
    // Time alone for today, else day, short month and time, then " · W × H"
    // when the size is known.
    static QString detail(const QDateTime& date, const QDateTime& now, std::optional<QSizeF> pixelSize);

    // A new context menu in the tile's order (the caller owns it).
    QMenu* contextMenu();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    bool event(QEvent*) override;

private:
    QRectF previewRect() const;
    QRectF badgeRect() const;

    HistoryEntry m_entry;
    std::optional<QSizeF> m_pixelSize;
    Callbacks m_callbacks;
    QImage m_preview;
    QString m_title;
    QString m_detail;
    bool m_hovered = false;
    bool m_pressed = false;
};
