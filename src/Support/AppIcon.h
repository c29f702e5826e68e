#pragma once

#include <QIcon>

// The application's own icon: the installed icon theme's drawing when there
// is one, else the one built into the resources (a run from the build tree).
namespace AppIcon {

inline constexpr const char* name = "org.corvilant.Corvilant";

QIcon icon();

} // namespace AppIcon
