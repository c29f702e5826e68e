/*
 * Picks the source of the icon's colour for the session, X11 when a connection is available and
 * otherwise one that never knows, and turns luminance into ink: 0.49 gives white, 0.5 gives black.
 */
#include "Platform/TrayAppearance.h"

#include "Platform/X11Connection.h"
#include "Platform/X11TrayAppearance.h"

namespace {

class UnknownTrayAppearance final : public TrayAppearance {
public:
    using TrayAppearance::TrayAppearance;
    std::optional<QColor> iconColor() override { return std::nullopt; }
};

} // namespace

std::unique_ptr<TrayAppearance> TrayAppearance::create(QObject* parent) {
    if (X11Connection::available())
        return std::make_unique<X11TrayAppearance>(parent);
    return std::make_unique<UnknownTrayAppearance>(parent);
}

QColor TrayAppearance::inkFor(double backgroundLuminance) {
    return backgroundLuminance < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}
