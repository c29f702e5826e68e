#pragma once

// Small captures the way a screenshot cuts them from a desktop: window
// frames, title-bar buttons, toolbar icons, separators and table rules right
// next to text. Each comes with the text lines a reader should return, top to
// bottom, and nothing else. Shared by the recognition tests and benchmark.

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <iterator>

namespace capturefixtures {

struct Capture {
    QImage image;
    QStringList lines; // what is written on it, row by row
};

inline QFont dejaVu(int pixels, bool bold = false, const char* file = "DejaVuSans.ttf") {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                                     QLatin1String(file));
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0, QStringLiteral("DejaVu Sans")));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A title bar across `r`: gradient, title centred, minimise / maximise /
// close drawn as shapes at the right, an application icon at the left.
inline void titleBar(QPainter& p, const QRect& r, const QString& title) {
    QLinearGradient bar(r.topLeft(), r.bottomLeft());
    bar.setColorAt(0, QColor(222, 222, 226));
    bar.setColorAt(1, QColor(196, 196, 202));
    p.fillRect(r, bar);
    p.setPen(QColor(150, 150, 156));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    // Application icon: a page with a folded corner and lines.
    const QRect icon(r.x() + 8, r.y() + (r.height() - 18) / 2, 14, 18);
    p.setPen(QColor(40, 90, 170));
    p.setBrush(QColor(230, 240, 255));
    p.drawRect(icon);
    for (int i = 0; i < 3; ++i)
        p.drawLine(icon.x() + 3, icon.y() + 5 + 4 * i, icon.right() - 3, icon.y() + 5 + 4 * i);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(30, 30, 34));
    p.setFont(dejaVu(13, true));
    p.drawText(r, Qt::AlignCenter, title);
    const int cy = r.center().y();
    const int right = r.right() - 12;
    QPen pen(QColor(40, 40, 44), 2);
    p.setPen(pen);
    // close
    p.drawLine(right - 9, cy - 5, right - 1, cy + 5);
    p.drawLine(right - 1, cy - 5, right - 9, cy + 5);
    // maximise
    p.drawRect(right - 33, cy - 5, 10, 10);
    // minimise
    p.drawLine(right - 57, cy + 4, right - 47, cy + 4);
}

// A row of toolbar icons separated by thin vertical rules.
inline void toolbar(QPainter& p, const QRect& r) {
    p.fillRect(r, QColor(242, 242, 244));
    p.setPen(QColor(205, 205, 210));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.setRenderHint(QPainter::Antialiasing);
    int x = r.x() + 10;
    const int y = r.y() + (r.height() - 20) / 2;
    for (int i = 0; i < 7; ++i) {
        switch (i % 4) {
        case 0: { // folder
            p.setPen(QColor(150, 110, 20));
            p.setBrush(QColor(240, 190, 60));
            QPainterPath path;
            path.moveTo(x, y + 4);
            path.lineTo(x + 7, y + 4);
            path.lineTo(x + 9, y + 7);
            path.lineTo(x + 20, y + 7);
            path.lineTo(x + 20, y + 18);
            path.lineTo(x, y + 18);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case 1: // disk
            p.setPen(QColor(30, 60, 120));
            p.setBrush(QColor(70, 110, 190));
            p.drawRoundedRect(QRect(x, y, 20, 20), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRect(x + 5, y + 2, 10, 6));
            p.drawRect(QRect(x + 4, y + 12, 12, 6));
            break;
        case 2: // pen
            p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(x + 3, y + 17, x + 17, y + 3);
            p.setPen(QPen(QColor(200, 60, 50), 3));
            p.drawLine(x + 14, y + 6, x + 17, y + 3);
            break;
        case 3: // magnifier
            p.setPen(QPen(QColor(50, 50, 54), 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRect(x + 2, y + 2, 12, 12));
            p.drawLine(x + 12, y + 12, x + 19, y + 19);
            break;
        }
        x += 30;
        if (i == 2 || i == 4) {
            p.setPen(QColor(190, 190, 196));
            p.drawLine(x - 4, r.y() + 6, x - 4, r.bottom() - 6);
            x += 6;
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
}

// A window cut from a desktop: frame, title bar, toolbar, a table with
// rules, a status bar, a scroll bar.
inline Capture framedWindow() {
    Capture c{QImage(560, 300, QImage::Format_RGB32), {}};
    c.image.fill(QColor(70, 96, 130)); // desktop showing round the window
    QPainter p(&c.image);
    const QRect window(6, 4, 540, 290);
    p.fillRect(window, Qt::white);
    titleBar(p, QRect(window.x(), window.y(), window.width(), 30), QStringLiteral("Facturi \u2014 Registru"));
    toolbar(p, QRect(window.x(), window.y() + 30, window.width(), 36));

    // Table: header, rows, rules between rows and columns.
    const int columns[] = {window.x() + 14, window.x() + 64, window.x() + 300, window.x() + 516};
    const int top = window.y() + 80, rowHeight = 26;
    const QStringList header{QStringLiteral("Nr."), QStringLiteral("Client"), QStringLiteral("Sum\u0103")};
    const QList<QStringList> rows{
        {QStringLiteral("1"), QStringLiteral("\u0218tefan Popescu"), QStringLiteral("1.250 lei")},
        {QStringLiteral("2"), QStringLiteral("Maria T\u0103nase"), QStringLiteral("980 lei")},
        {QStringLiteral("3"), QStringLiteral("Mircea Dobre"), QStringLiteral("2.475 lei")},
    };
    p.fillRect(QRect(QPoint(columns[0], top), QPoint(columns[3], top + rowHeight)), QColor(232, 234, 238));
    for (int r = 0; r <= 4; ++r) {
        p.setPen(QColor(150, 150, 156));
        p.drawLine(columns[0], top + r * rowHeight, columns[3], top + r * rowHeight);
    }
    for (int x : columns)
        p.drawLine(x, top, x, top + 4 * rowHeight);
    for (int r = 0; r < 4; ++r) {
        const QStringList cells = r == 0 ? header : rows[r - 1];
        p.setPen(QColor(20, 20, 24));
        p.setFont(dejaVu(13, r == 0));
        for (int col = 0; col < 3; ++col)
            p.drawText(
                QRect(columns[col] + 6, top + r * rowHeight, columns[col + 1] - columns[col] - 12, rowHeight),
                Qt::AlignVCenter | (col == 2 ? Qt::AlignRight : Qt::AlignLeft), cells[col]);
        c.lines.append(cells.join(u' '));
    }

    // A line of prose under the table, a status bar, a scroll bar.
    p.setPen(QColor(30, 30, 34));
    p.setFont(dejaVu(13));
    const QString note = QStringLiteral("Total de plat\u0103 pentru luna decembrie: 4.705 lei.");
    p.drawText(window.x() + 14, top + 4 * rowHeight + 30, note);
    c.lines.append(note);
    const QRect status(window.x(), window.bottom() - 23, window.width() - 14, 24);
    p.fillRect(status, QColor(236, 236, 240));
    p.setPen(QColor(200, 200, 206));
    p.drawLine(status.topLeft(), status.topRight());
    p.setPen(QColor(60, 60, 66));
    p.setFont(dejaVu(12));
    p.drawText(status.adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("3 facturi"));
    c.lines.append(QStringLiteral("3 facturi"));
    const QRect scroll(window.right() - 13, window.y() + 67, 14, window.height() - 67 - 24);
    p.fillRect(scroll, QColor(238, 238, 240));
    p.fillRect(scroll.adjusted(3, 10, -3, -120), QColor(180, 180, 186));
    p.setPen(QColor(30, 30, 34));
    p.drawRect(window.adjusted(0, 0, -1, -1)); // frame
    c.lines.prepend(QStringLiteral("Facturi \u2014 Registru"));
    return c;
}

// A page of prose with a rule right before a line and a rule under the
// heading: "Invoice" must not read "lInvoice".
inline Capture ruledText() {
    Capture c{QImage(420, 150, QImage::Format_RGB32), {}};
    c.image.fill(Qt::white);
    QPainter p(&c.image);
    p.setPen(QColor(20, 20, 24));
    p.setFont(dejaVu(15, true));
    p.drawText(16, 28, QStringLiteral("Invoice 2026-114"));
    p.setPen(QColor(120, 120, 126));
    p.drawLine(16, 36, 404, 36);
    // A vertical rule 4 px before the text, as table cells and quotes draw them.
    p.fillRect(QRect(10, 52, 2, 80), QColor(90, 90, 96));
    p.setPen(QColor(20, 20, 24));
    p.setFont(dejaVu(13));
    p.drawText(16, 66, QStringLiteral("Invoice sent to the client on Monday."));
    p.drawText(16, 92, QStringLiteral("Plata se face \u00EEn termen de 30 de zile."));
    p.drawText(16, 118, QStringLiteral("Mul\u021Bumim pentru colaborare!"));
    c.lines = QStringList{QStringLiteral("Invoice 2026-114"),
                          QStringLiteral("Invoice sent to the client on Monday."),
                          QStringLiteral("Plata se face \u00EEn termen de 30 de zile."),
                          QStringLiteral("Mul\u021Bumim pentru colaborare!")};
    return c;
}

// Only chrome: a title bar without a title and a toolbar. Nothing to read.
inline Capture chromeOnly() {
    Capture c{QImage(300, 80, QImage::Format_RGB32), {}};
    c.image.fill(QColor(70, 96, 130));
    QPainter p(&c.image);
    titleBar(p, QRect(2, 2, 296, 30), QString());
    toolbar(p, QRect(2, 32, 296, 40));
    return c;
}

// Terminal output at 9 px in 6 px cells: each row a bold label in one of the
// terminal's bright colours, then black text.
inline Capture colouredTerminalRows() {
    const QColor colours[] = {{255, 0, 0},   {0, 255, 0},   {255, 255, 0}, {92, 92, 255},
                              {255, 0, 255}, {0, 255, 255}, {255, 0, 0}};
    const int rows = int(std::size(colours)), cell = 6, rowHeight = 12;
    Capture c{QImage(2 + 52 * cell + 6, rowHeight * rows + 6, QImage::Format_RGB32), {}};
    c.image.fill(Qt::white);
    QPainter p(&c.image);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < rows; ++i) {
        const QString label = QStringLiteral("Line %1:").arg(i + 1);
        const QString text = QStringLiteral(" The quick brown fox jumps over the lazy dog");
        const QString row = label + text;
        for (int col = 0; col < row.size(); ++col) {
            const bool inLabel = col < label.size();
            p.setFont(dejaVu(9, inLabel, "DejaVuSansMono.ttf"));
            p.setPen(inLabel ? colours[i] : QColor(Qt::black));
            p.drawText(QPointF(2 + col * cell, 2 + rowHeight * i + 9), QString(row[col]));
        }
        c.lines.append(row);
    }
    return c;
}

// A window's title bar above five banners of light text on mid-tone colours
// across the window, each in Romanian and English.
inline Capture colouredBanners() {
    const struct {
        QColor colour;
        const char* text;
    } banners[] = {
        {{70, 160, 230}, "Actualizare disponibil\u0103. Update available."},
        {{60, 180, 100}, "Fi\u0219ierul a fost salvat. File saved."},
        {{240, 150, 40}, "Aten\u021Bie: spa\u021Biu redus pe disc. Low disk space."},
        {{220, 80, 70}, "Conexiune e\u0219uat\u0103. Connection failed."},
        {{150, 110, 200}, "Mesaj nou de la Irina. New message from Irina."},
    };
    Capture c{QImage(560, 30 + 5 * 38 + 8, QImage::Format_RGB32), {}};
    c.image.fill(Qt::white);
    QPainter p(&c.image);
    const QString title = QStringLiteral("Notific\u0103ri \u2014 Notifications");
    titleBar(p, QRect(0, 0, c.image.width(), 30), title);
    c.lines.append(title);
    for (int i = 0; i < 5; ++i) {
        const QRect bar(0, 42 + 38 * i, c.image.width(), 22);
        p.fillRect(bar, banners[i].colour);
        p.setPen(Qt::white);
        p.setFont(dejaVu(14, false, "DejaVuSansMono.ttf"));
        const QString text = QString::fromUtf8(banners[i].text);
        p.drawText(bar.adjusted(16, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        c.lines.append(text);
    }
    return c;
}

// A small form whose labels are one or two characters, a number in a field
// and buttons, one of them coloured.
inline Capture shortLabels() {
    Capture c{QImage(360, 150, QImage::Format_RGB32), {}};
    c.image.fill(QColor(239, 239, 241));
    QPainter p(&c.image);
    p.setFont(dejaVu(13));
    p.setPen(QColor(30, 30, 34));
    p.drawText(QPointF(16, 30), QStringLiteral("Pagina"));
    const QRect field(90, 14, 44, 24);
    p.fillRect(field, Qt::white);
    p.setPen(QColor(160, 160, 166));
    p.drawRect(field.adjusted(0, 0, -1, -1));
    p.setPen(QColor(30, 30, 34));
    p.drawText(field.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("5"));
    p.drawText(QPointF(160, 30), QStringLiteral("a"));
    p.drawText(QPointF(16, 78), QStringLiteral("Total"));
    p.setRenderHint(QPainter::Antialiasing);
    const QRect ok(170, 104, 80, 28), no(262, 104, 80, 28);
    p.setPen(QColor(40, 90, 170));
    p.setBrush(QColor(60, 120, 210));
    p.drawRoundedRect(ok, 4, 4);
    p.setPen(QColor(150, 150, 156));
    p.setBrush(QColor(250, 250, 252));
    p.drawRoundedRect(no, 4, 4);
    p.setPen(Qt::white);
    p.drawText(ok, Qt::AlignCenter, QStringLiteral("OK"));
    p.setPen(QColor(30, 30, 34));
    p.drawText(no, Qt::AlignCenter, QStringLiteral("Nu"));
    c.lines = QStringList{QStringLiteral("Pagina 5 a"), QStringLiteral("Total"), QStringLiteral("OK Nu")};
    return c;
}

// Terminal text cut from the screen with the window's border at the right,
// a few pixels after the last period of each row.
inline Capture textBeforeAFrame() {
    const int cell = 8, rowHeight = 17, columns = 52;
    Capture c{QImage(2 + columns * cell + 3 + 2 + 3, rowHeight * 3 + 6, QImage::Format_RGB32), {}};
    c.image.fill(QColor(70, 96, 130)); // the desktop beyond the frame
    QPainter p(&c.image);
    const int frame = 2 + columns * cell + 3;
    p.fillRect(QRect(0, 0, frame, c.image.height()), Qt::white);
    p.fillRect(QRect(frame, 0, 2, c.image.height()), QColor(40, 40, 44));
    p.setFont(dejaVu(13, false, "DejaVuSansMono.ttf"));
    p.setPen(Qt::black);
    for (int i = 0; i < 3; ++i) {
        const QString row = QStringLiteral("Line %1: The quick brown fox jumps over the lazy dog.").arg(i + 1);
        for (int col = 0; col < row.size(); ++col)
            p.drawText(QPointF(2 + (columns - row.size() + col) * cell, 2 + rowHeight * i + 13), QString(row[col]));
        c.lines.append(row);
    }
    return c;
}

} // namespace capturefixtures
