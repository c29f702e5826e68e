#pragma once

#include <QObject>

// What the user did in a thumbnail.
enum class ThumbnailAction { edit, copy, save, pin, close, dragged };

// One thumbnail's hover state; its view shows the controls while it is true.
class ThumbnailModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered) {
        if (hovered == m_hovered)
            return;
        m_hovered = hovered;
        emit hoveredChanged(hovered);
    }

signals:
    void hoveredChanged(bool hovered);

private:
    bool m_hovered = false;
};
