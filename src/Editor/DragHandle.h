#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

// The handle from which the edited image is dragged out of the editor into
// another application as a file. It knows nothing about documents: one
// callback makes the file when a drag starts, the other hears whether the
// drag ended in a drop.
class DragHandle final : public QWidget {
    Q_OBJECT

public:
    using MakeFile = std::function<std::optional<QUrl>()>;
    using OnFinish = std::function<void(bool dropped)>;

    DragHandle(MakeFile makeFile, OnFinish onFinish, QWidget* parent = nullptr);

    void setCallbacks(MakeFile makeFile, OnFinish onFinish);
    bool isHovered() const { return m_isHovered; }

    QSize sizeHint() const override { return QSize(28, 26); }

    // The drag image's size for an image of `pixels`: 120 wide, as tall as
    // the image's proportions give (120 when it has no width).
    static QSizeF dragImageSize(QSize pixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();

    MakeFile m_makeFile;
    OnFinish m_onFinish;
    bool m_isHovered = false;
    std::optional<QPointF> m_pressedAt;
};
