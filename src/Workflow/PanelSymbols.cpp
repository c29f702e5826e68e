/*
 * Draws a fixed set of named icons from SVG fragments held in a table. Painting looks up the
 * fragment, puts the requested colour into it, wraps it in an SVG document and renders that into
 * the target rectangle; the pixmap variant does the same on a clear bitmap sized for the screen's
 * scale. Nothing rendered is cached, so each call parses its SVG again.
 */
#include "Workflow/PanelSymbols.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// 24 × 24 drawings; "C" stands for the tint.
const QHash<QString, QString>& drawings() {
    // Built on the first call and shared from then on. Returning a reference matters to paint(),
    // which compares an iterator from one call with the end from another.
    static const QHash<QString, QString> table{
        {QStringLiteral("checkmark.circle.fill"),
         QStringLiteral("<circle cx='12' cy='12' r='11' fill='C'/>"
                        "<path d='M7 12.5l3.3 3.3L17 9' fill='none' stroke='#fff' stroke-width='2.4' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("exclamationmark.circle.fill"),
         QStringLiteral("<circle cx='12' cy='12' r='11' fill='C'/>"
                        "<path d='M12 6.5v6.5' stroke='#fff' stroke-width='2.6' stroke-linecap='round'/>"
                        "<circle cx='12' cy='17.2' r='1.6' fill='#fff'/>")},
        {QStringLiteral("xmark"),
         QStringLiteral("<path d='M6 6l12 12M18 6L6 18' stroke='C' stroke-width='3' stroke-linecap='round'/>")},
        {QStringLiteral("doc.on.doc"),
         QStringLiteral("<rect x='8.5' y='3' width='11.5' height='14' rx='2' fill='none' stroke='C' "
                        "stroke-width='2'/><path d='M5.5 7.5v11a2 2 0 0 0 2 2h9' fill='none' stroke='C' "
                        "stroke-width='2' stroke-linecap='round'/>")},
        {QStringLiteral("square.and.arrow.down"),
         QStringLiteral("<path d='M8 9.5H6.5a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2v-8a2 2 0 0 0-2-2H16' "
                        "fill='none' stroke='C' stroke-width='2' stroke-linecap='round'/>"
                        "<path d='M12 2.5v12M8.2 11l3.8 3.8 3.8-3.8' fill='none' stroke='C' stroke-width='2' "
                        "stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("pin"),
         QStringLiteral("<path d='M8 3h8M9.5 3v6L6.5 13.5h11L14.5 9V3M12 13.5V21' fill='none' stroke='C' "
                        "stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/>")},
        {QStringLiteral("square.and.pencil"),
         QStringLiteral("<path d='M11 4.5H6.5a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2V13' fill='none' "
                        "stroke='C' stroke-width='2' stroke-linecap='round'/>"
                        "<path d='M18.2 3.3l2.5 2.5-8.5 8.5-3.3.8.8-3.3z' fill='none' stroke='C' stroke-width='2' "
                        "stroke-linejoin='round'/>")},
        {QStringLiteral("pencil"),
         QStringLiteral("<path d='M16.5 3.5l4 4L8.5 19.5 3 21l1.5-5.5z' fill='none' stroke='C' stroke-width='2.2' "
                        "stroke-linejoin='round'/><path d='M14 6l4 4' stroke='C' stroke-width='2'/>")},
        {QStringLiteral("folder"),
         QStringLiteral("<path d='M3 6.5a2 2 0 0 1 2-2h4.2l2 2.2H19a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H5a2 2 0 0 "
                        "1-2-2z' fill='none' stroke='C' stroke-width='2' stroke-linejoin='round'/>")},
        {QStringLiteral("clock.arrow.circlepath"),
         QStringLiteral("<path d='M4.2 13a8 8 0 1 0 2.1-6.6' fill='none' stroke='C' stroke-width='1.3' "
                        "stroke-linecap='round'/><path d='M3.5 3.5v4h4' fill='none' stroke='C' "
                        "stroke-width='1.3' stroke-linecap='round' stroke-linejoin='round'/>"
                        "<path d='M12 8v4.5l3 2' fill='none' stroke='C' stroke-width='1.3' "
                        "stroke-linecap='round'/>")},
    };
    return table;
}

} // namespace

namespace PanelSymbols {

bool has(const QString& name) {
    return drawings().contains(name);
}

void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color) {
    const auto it = drawings().constFind(name);
    // An unknown name draws nothing and reports nothing; has() tells beforehand whether a name is
    // known.
    if (it == drawings().constEnd())
        return;
    // A copy, so the tint does not end up in the shared table.
    QString body = *it;
    // The quotes are part of the search, so only a whole attribute value is replaced, not a letter
    // inside path data or a tag. With QColor(52, 199, 89), stroke='C' becomes stroke='#34c759',
    // while the fixed white '#fff' parts stay as they are.
    body.replace(QStringLiteral("'C'"), u'\'' + color.name(QColor::HexRgb) + u'\'');
    // HexRgb leaves out the alpha, so it is passed on as the opacity of the whole drawing, white
    // parts included. The body is inserted last, so its text is not searched for placeholders.
    const QString svg = QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' "
                                       "opacity='%1'>%2</svg>")
                            .arg(color.alphaF())
                            .arg(body);
    QSvgRenderer renderer(svg.toUtf8());
    // The 24-unit view box is scaled to fill the rectangle; one that is not square stretches the
    // icon.
    renderer.render(&painter, rect);
}

QPixmap pixmap(const QString& name, int side, const QColor& color, qreal devicePixelRatio) {
    // The bitmap is measured in device pixels while painting stays in logical ones: side 18 at a
    // ratio of 2 gives 36 × 36 pixels, still drawn into an 18 × 18 rectangle.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined until filled. For an unknown name this clear fill is
    // also the result, so callers get a blank pixmap of the right size, not a null one.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paint(painter, name, QRectF(0, 0, side, side), color);
    return pixmap;
}

} // namespace PanelSymbols
