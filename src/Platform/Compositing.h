#pragma once

// Whether translucent windows are blended with what lies below them. Without a
// compositing manager their clear parts show black, so floating panels mask
// themselves to their opaque shape.
namespace Compositing {

// True off X11, where the platform composites itself.
bool active();

} // namespace Compositing
