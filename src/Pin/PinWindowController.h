#pragma once

#include "Capture/CapturedImage.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUuid>

#include <functional>
#include <optional>

class PinPanel;
class QMenu;

// One pinned capture: a small frameless window above ordinary windows on
// every desktop that can be moved, resized in its proportions, made more or
// less transparent, copied, edited (double-click) and closed (Escape). Owned
// by its caller until onClose arrives.
class PinWindowController : public QObject {
    Q_OBJECT
public:
    // Sized to fit the work area of the screen containing `near` and centred
    // on it (global logical coordinates). Not shown yet.
    PinWindowController(const CapturedImage& image, std::optional<QUuid> historyID, QPoint near,
                        QObject* parent = nullptr);
    ~PinWindowController() override;

    static constexpr double minimumAlpha = 0.15;
    static constexpr int minimumWidth = 40;

    const CapturedImage& image() const { return m_image; }
    const std::optional<QUuid>& historyID() const { return m_historyID; }
    QWidget* window() const;

    // Asked to edit the pin; told that its window is closing; asked to copy.
    std::function<void(PinWindowController*)> onEdit;
    std::function<void(PinWindowController*)> onClose;
    std::function<void(const CapturedImage&)> onCopy;

    // Shows the window above the others and gives it the keyboard.
    void show();

    void copyImage();
    void edit();
    void closePin();
    // `percent` of full opacity (the menu's 100, 75, 50 and 25).
    void setOpacity(int percent);
    // Scrolling: `lines` of a wheel, or `pixels` of a precise (touchpad) delta.
    void scrollOpacity(double delta, bool precise);
    double opacity() const;

    // A new context menu (the caller owns it).
    QMenu* contextMenu();

    // The smallest size the user may resize a pin opened at `initial` to:
    // 40 px wide in its proportions. A pin opens at its own size even when
    // that is smaller.
    static QSize minimumSizeFor(QSize initial);
    QSize minimumSize() const { return m_minimum; }
    // The pin's rectangle after a resize drag by `delta` from `edges` of
    // `press`: in the proportions of `aspect`, the opposite edges fixed, not
    // below `minimum` (nor grown by a drag that shrinks a smaller pin) and not
    // grown past `area`, the work area.
    static QRect resizedFrame(const QRect& press, Qt::Edges edges, QPoint delta, QSize aspect, QSize minimum,
                              const QRect& area);

    // The frame a pin of `pixelSize` at `scale` gets around `near` inside
    // `area` (the work area; absent: 1440 × 900 at the origin).
    static QRect frameFor(QSize pixelSize, double scale, QPoint near, std::optional<QRect> area);
    // Where the next pin is centred: the pointer moved 24 px right and down
    // per pin already open, starting over after six.
    static QPoint cascadePoint(QPoint pointer, int openPins);
    // The work area of the screen containing `point`, else the primary's.
    static std::optional<QRect> areaAt(QPoint point);

private:
    CapturedImage m_image;
    std::optional<QUuid> m_historyID;
    QSize m_minimum;
    QPointer<PinPanel> m_panel;
};
