#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What the control bar of a scrolling capture shows; written by the capture
// controller, followed by the bar at once.
class ScrollCaptureOverlayModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    int height() const { return m_height; }
    QString status() const { return m_status; }
    void setHeight(int height);
    void setStatus(const QString& status);

    // The bar's second line for a height: "12,480 px · Esc or click to stop"
    // in an English locale.
    static QString heightText(int height);

signals:
    void heightChanged(int height);
    void statusChanged(const QString& status);

private:
    int m_height = 0;
    QString m_status = QStringLiteral("Scrolling…");
};

// The two floating panels of a running scrolling capture: a dashed, marching
// border just outside the captured area and a small control bar beside it
// with a spinner, the status, the stitched height and a "Done" button.
//
// Both panels are override-redirect and never take the focus. They are kept
// out of the captured frames: the border is masked to its ring outside the
// area, and the bar sits outside the area unless the area leaves no room,
// where the capture service hides it for each grab.
class ScrollCaptureOverlay : public QObject {
    Q_OBJECT
public:
    using Model = ScrollCaptureOverlayModel;

    static constexpr double borderOutset = 4;
    static constexpr double barWidth = 330, barHeight = 52;
    static constexpr double barGap = 12, barMargin = 8;

    explicit ScrollCaptureOverlay(QObject* parent = nullptr);
    ~ScrollCaptureOverlay() override;

    Model& model() { return m_model; }

    // `area` in global logical coordinates. `onDone` runs when the user asks
    // to stop from the bar (its button, or Escape while it has the keys).
    void show(const QRectF& area, std::function<void()> onDone);
    void hide();

    // The panels while shown; null otherwise.
    QWidget* border() const { return m_border; }
    QWidget* bar() const { return m_bar; }

    // Where the bar goes for an area: 12 below it, else 12 above it, else
    // inside it 12 above its bottom edge; centred on it and kept 8 inside
    // `visible` horizontally. Without a visible frame the area stands in.
    static QRectF barFrame(const QRectF& area, const std::optional<QRectF>& visible);
    // The available frame of the first screen the area meets, else the
    // primary screen's; nothing without screens.
    static std::optional<QRectF> visibleFrame(const QRectF& area);

private:
    Model m_model;
    QPointer<QWidget> m_border;
    QPointer<QWidget> m_bar;
};
