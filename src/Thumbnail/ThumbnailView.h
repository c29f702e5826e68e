#pragma once

#include "Thumbnail/ThumbnailModel.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QDrag;
class QVariantAnimation;

// The capture filling the card, aspect-filled and cropped. A press that
// moves at most 4 px is a click; one that moves farther starts one file drag
// out of the application, once the owner has a file for it.
class DraggableImageView : public QWidget {
    Q_OBJECT
public:
    explicit DraggableImageView(const QImage& image, QWidget* parent = nullptr);

    static constexpr double clickSlop = 4;

    std::function<void()> onClick;
    std::function<std::optional<QUrl>()> makeFile;
    std::function<void()> onDragged;
    // True while a drag session runs, false once it has ended.
    std::function<void(bool)> onDragging;
    // Runs the drag session and returns its operation; QDrag::exec unless
    // replaced (tests).
    std::function<Qt::DropAction(QDrag&)> runDrag;

    const std::optional<QPointF>& downLocation() const { return m_downLocation; }
    bool didDrag() const { return m_didDrag; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QImage m_image;
    QPixmap m_scaled;
    std::optional<QPointF> m_downLocation;
    bool m_didDrag = false;
};

// A round or rounded icon button drawn over the card.
class ThumbnailButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Shape { circle, rounded };
    ThumbnailButton(const QString& symbol, const QString& help, Shape shape, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    Shape m_shape;
};

// The content of one floating thumbnail: the image card and, while the
// pointer is over it, a close button and the Copy, Save, Pin and Edit buttons
// over a dark gradient. It reports what the user did and decides nothing.
class ThumbnailView : public QWidget {
    Q_OBJECT
public:
    ThumbnailView(const QImage& image, ThumbnailModel& model, std::function<void(ThumbnailAction)> onAction,
                  std::function<std::optional<QUrl>()> makeFile, std::function<void(bool)> onHover,
                  QWidget* parent = nullptr);

    static constexpr double cornerRadius = 10;
    static constexpr int hoverFadeMs = 150;

    DraggableImageView* imageView() const { return m_image; }
    QWidget* overlay() const { return m_overlay; }
    // Without a compositor the border follows the window's cut edge.
    void setComposited(bool composited);
    // Whether the controls are shown (also while they fade out).
    bool controlsShown() const;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void showControls(bool shown);

    ThumbnailModel& m_model;
    std::function<void(bool)> m_onHover;
    DraggableImageView* m_image;
    QWidget* m_overlay;
    QWidget* m_close = nullptr;
    QWidget* m_bottomRow = nullptr;
    QWidget* m_border;
    QPointer<QVariantAnimation> m_fade;
};
