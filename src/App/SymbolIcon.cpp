/*
 * Turns a symbol key into a tinted icon by drawing its SVG resource at several sizes.
 */
#include "App/SymbolIcon.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void initSymbolResources() {
    // The resources live in a static library: nothing registers them unless asked.
    Q_INIT_RESOURCE(symbols);
}

namespace SymbolIcon {

namespace {

QString path(const QString& symbol) {
    // The static runs the registration once, on the first path asked for, so it comes before any
    // lookup.
    static const bool registered = (initSymbolResources(), true);
    Q_UNUSED(registered);
    return QStringLiteral(":/symbols/%1.svg").arg(symbol);
}

QPixmap render(QSvgRenderer& svg, int side, const QColor& color) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    // SourceIn keeps the drawing's alpha and replaces its colour: a half-transparent edge pixel
    // becomes `color` at half strength.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace

bool exists(const QString& symbol) {
    return !symbol.isEmpty() && QFile::exists(path(symbol));
}

QIcon icon(const QString& symbol, const QColor& color) {
    if (!exists(symbol))
        return {};
    QSvgRenderer svg(path(symbol));
    if (!svg.isValid())
        return {};
    QIcon result;
    // Each size is drawn from the SVG itself, so small icons are not scaled down from a large one.
    for (int side : {16, 22, 24, 32, 48, 64})
        result.addPixmap(render(svg, side, color));
    return result;
}

QIcon icon(const QString& symbol) {
    return icon(symbol, QApplication::palette().color(QPalette::WindowText));
}

} // namespace SymbolIcon
