/*
 * Turns symbol keys into icons by rendering SVG drawings from the program's Qt resources in a
 * requested colour. Both lookups register the resources first, since a path under :/symbols cannot
 * be found before that.
 */
#include "Settings/SymbolIcon.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Stays outside the namespace because Q_INIT_RESOURCE cannot be used inside one. The static local
// makes the registration run once.
static void initSymbolResources() {
    // The library is static: its resources register only when asked for.
    static const bool done = [] {
        Q_INIT_RESOURCE(SettingsSymbols);
        return true;
    }();
    Q_UNUSED(done);
}

namespace SymbolIcon {

namespace {
QString path(const QString& symbol) {
    return QStringLiteral(":/symbols/%1.svg").arg(symbol);
}
} // namespace

bool exists(const QString& symbol) {
    initSymbolResources();
    return QFile::exists(path(symbol));
}

QIcon icon(const QString& symbol, const QColor& color) {
    initSymbolResources();
    QFile file(path(symbol));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // The colour goes into the SVG text before it is parsed. HexRgb carries no alpha, so that part
    // is applied below as the painter's opacity.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QIcon result;
    // Each size is rendered from the vector drawing, so QIcon can pick a close match instead of
    // scaling one bitmap.
    for (int size : {16, 20, 24, 32, 40, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace SymbolIcon
