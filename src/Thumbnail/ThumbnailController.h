#pragma once

#include "Capture/CapturedImage.h"
#include "Thumbnail/ThumbnailModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QPropertyAnimation;
class QWidget;
class ShadowedPanel;
class ThumbnailController;
class ThumbnailView;

// One floating thumbnail: its panel, hover model and 6 s expiry.
class ThumbnailItem : public QObject {
    Q_OBJECT
public:
    ThumbnailItem(const CapturedImage& image, std::optional<QUuid> historyID);
    ~ThumbnailItem() override;

    static constexpr int expiryMs = 6000;
    static constexpr int presentMs = 280;
    static constexpr int moveMs = 220;
    static constexpr int closeMs = 200;
    static constexpr int slideIn = 40;

    const CapturedImage& image() const { return m_image; }
    const std::optional<QUuid>& historyID() const { return m_historyID; }
    QWidget* panel() const;
    ThumbnailView* view() const { return m_view; }
    ThumbnailModel& model() { return m_model; }
    QPointer<ThumbnailController> controller;

    std::function<void(ThumbnailAction)> onAction;
    std::function<void()> onExpire;

    void present();
    // Stops the expiry and fades the panel out; the panel is released after.
    void close();
    void move(const QRect& frame, bool animated);
    // The frame the last layout gave it.
    QRect target() const { return m_target; }

    bool expiryPending() const { return m_expiry.isActive(); }
    // A drag out of it is running: it neither expires nor may be destroyed.
    bool dragging() const { return m_dragging; }

    // The hover callback its view reports to.
    void setHovered(bool hovered);

signals:
    // The drag that kept it alive has ended.
    void dragEnded();

private:
    void scheduleExpiry();
    void setDragging(bool dragging);

    CapturedImage m_image;
    std::optional<QUuid> m_historyID;
    ThumbnailModel m_model;
    QPointer<ShadowedPanel> m_panel;
    ThumbnailView* m_view = nullptr;
    QTimer m_expiry;
    QPointer<QPropertyAnimation> m_moving;
    QRect m_target;
    bool m_dragging = false;
    bool m_closed = false;
};

// The floating previews after captures: up to four, stacked up from the
// bottom-right corner of the work area under the pointer, the newest lowest.
class ThumbnailController : public QObject {
    Q_OBJECT
public:
    // What the buttons do; each gets the thumbnail's own, unrendered capture.
    struct Actions {
        std::function<void(const CapturedImage&, const std::optional<QUuid>&)> edit;
        std::function<void(const CapturedImage&)> copy;
        std::function<void(const CapturedImage&)> save;
        std::function<void(const CapturedImage&, const std::optional<QUuid>&)> pin;
        std::function<std::optional<QUrl>(const CapturedImage&)> makeFile;
    };

    static constexpr int maxItems = 4;
    static constexpr int edgeInset = 20;
    static constexpr int gap = 10;

    explicit ThumbnailController(QObject* parent = nullptr);
    ~ThumbnailController() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }
    const std::optional<Actions>& actions() const { return m_actions; }

    void show(const CapturedImage& image, const std::optional<QUuid>& historyID);

    // Oldest first.
    const std::vector<ThumbnailItem*>& items() const { return m_items; }

    // The card's size in logical pixels for a capture of `pixels` at `scale`.
    static QSize cardSize(QSize pixels, double scale);

private:
    void dismiss(ThumbnailItem* item);
    void layout(bool animated, ThumbnailItem* newest);
    void handle(ThumbnailItem* item, ThumbnailAction action);

    std::optional<Actions> m_actions;
    std::vector<ThumbnailItem*> m_items;
    // Panels of dismissed items still fading out; they go with the controller.
    std::vector<QPointer<QWidget>> m_leaving;
};
