#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Where our top-level windows open: on the screen of the pointer (or of the
// capture), frame included inside that screen's work area (the desktop less
// panels and docks), never larger than it. Rectangles are the window's own
// (client) geometry in Qt's global logical pixels; the frame is what the
// window manager adds around it.
namespace WindowPlacement {

// The largest client size whose frame fits the area.
QSize room(const QRect& area, const QMargins& frame);
// `size`, no larger than the room, with its frame centred in the area.
QRect centred(QSize size, const QRect& area, const QMargins& frame);
// The client rectangle shrunk to the room and moved the least so that its
// frame lies inside the area.
QRect inside(const QRect& client, const QRect& area, const QMargins& frame);

// The screen's work area.
QRect workArea(const QScreen* screen);
// The window manager's frame around the window, in logical pixels of the
// screen; asked of the window manager before the window is first mapped and
// remembered for windows that cannot tell (zero when nothing is known).
QMargins frameMargins(QWidget* window, const QScreen* screen);

// Gives the window (not shown yet) a minimum size no larger than the room on
// the screen, its wanted size no larger than that, and a place on the screen:
// centred, or where it is moved the least to lie inside. Fixed-size windows
// are capped the same way.
void fit(QWidget* window, QScreen* screen, QSize minimum, QSize wanted, bool centre);

} // namespace WindowPlacement
