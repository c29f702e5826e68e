#pragma once

#include <QColor>
#include <QObject>

#include <memory>
#include <optional>

// What the desktop's tray shows behind our icon, so that the icon is drawn in
// a colour that reads there: nothing tints an icon docked in an X11 tray.
class TrayAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The colour for our docked icon: the tray's own foreground colour when
    // it publishes one, else black or white, whichever reads on the panel
    // around the icon. Nothing while that is unknown (not docked yet, or a
    // tray that shows the icon itself, as StatusNotifierItem hosts do).
    virtual std::optional<QColor> iconColor() = 0;

    // The desktop's: X11 when running there, else one that never knows.
    static std::unique_ptr<TrayAppearance> create(QObject* parent = nullptr);

    // Black or white, whichever reads on a background of that luminance.
    static QColor inkFor(double backgroundLuminance);

signals:
    // The tray, its colours or the panel behind the icon may have changed.
    void changed();
};
