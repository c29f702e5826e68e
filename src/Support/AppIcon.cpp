/*
 * One name serves both lookups, the theme's and the bundled SVG's.
 */
#include "Support/AppIcon.h"

namespace AppIcon {

QIcon icon() {
    const QString themed = QString::fromLatin1(name);
    return QIcon::fromTheme(themed, QIcon(QStringLiteral(":/icons/") + themed + QStringLiteral(".svg")));
}

} // namespace AppIcon
