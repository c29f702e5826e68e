/*
 * Paints one fixed desktop scene into a QImage, for which a QGuiApplication must exist because
 * fonts are loaded and text is drawn. screenshot4k() is the entry point and works back to front:
 * wallpaper, panel, three windows, then translucent layers on top. The fixture helpers give it
 * fonts, grainy photos, random sentences and window frames. Randomness comes from generators with
 * fixed seeds: photo() makes its own, while prose, chart and code tokens share one. The order and
 * number of draws are therefore part of the picture, and one more draw changes whatever is drawn
 * from the shared generator later.
 */
#pragma once

// A 3840×2160 picture that encodes like a real busy desktop: a photographic
// wallpaper with grain, a panel, a browser page of prose in several fonts with
// a photo and a chart, a syntax-coloured editor, a terminal, shadows and
// gradients. Deterministic, so sizes compare across runs.

#include <QFontDatabase>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStringList>

namespace bench {

namespace fixture {

// A file that can't be loaded gives id -1, which has no families, so value(0, ...) falls back to
// the plain family name and leaves the match to the system's fonts.
inline QString family(const char* file, const char* fallback) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                                     QLatin1String(file));
    return QFontDatabase::applicationFontFamilies(id).value(0, QLatin1String(fallback));
}

// Pixel sizes, not point sizes, keep the text independent of the resolution set on the paint
// device.
inline QFont font(const QString& family, int px, bool bold = false) {
    QFont f(family);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// Smooth colour fields with sensor-like grain: what photos look like to a
// compressor.
inline QImage photo(QSize size, quint32 seed) {
    // A generator of its own: equal size and seed give the same photo, and the caller's sequence
    // doesn't move.
    QRandomGenerator rng(seed);
    // The picture starts as 24×14 random cells; enlarging them smoothly turns the cells into soft
    // blobs.
    QImage small(24, 14, QImage::Format_RGB32);
    const QColor base = QColor::fromHsv(int(rng.bounded(360)), 90 + int(rng.bounded(80)), 120);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            // The hue strays from the base by -35 to +34 degrees. Adding 360 before the remainder
            // keeps it from going negative: base 10 with a draw of 0 gives 335, not -25.
            const int h = (base.hue() + int(rng.bounded(70)) - 35 + 360) % 360;
            // Lower rows get darker: the top row reaches 40 + 199 = 239, the bottom one (y = 13)
            // only 40 + 199 * 8 / 14 = 153.
            const int v = 40 + int(rng.bounded(200)) * (small.height() - y / 2) / small.height();
            small.setPixel(x, y, QColor::fromHsv(h, 60 + int(rng.bounded(150)), v).rgb());
        }
    }
    // The conversion guarantees 32-bit pixels, which the QRgb cast of the scan lines below relies
    // on.
    QImage out = small.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // One offset from -6 to 6 for all three channels, so the grain changes brightness
            // rather than hue. Without the clamp a channel of 3 with offset -6 would wrap round to
            // 253.
            const int n = int(rng.bounded(13)) - 6;
            const QRgb p = row[x];
            row[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                          std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    return out;
}

// Split once, on first use. The literals are joined as they stand, so each but the last needs its
// trailing space or two words fuse. Changing the list changes the text of the whole picture.
inline const QStringList& words() {
    static const QStringList list = QStringLiteral(
        "the of and to in is that for it as was with be by on not he this are or his from at which but have "
        "an they you were her she there been one all we their has would when if so no will can more about "
        "screenshot window capture editor history clipboard format resolution quarterly committee library "
        "station bridge evening archive workshop humidity lighting restored original structural northern "
        "configuration performance recognition encoder parallel segment compression gradient photograph")
                                         .split(u' ');
    return list;
}

// Takes exactly count draws from the caller's generator. The count must be at least 1, since the
// capital letter is set on the first word.
inline QString sentence(QRandomGenerator& rng, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(words().at(int(rng.bounded(words().size()))));
    out.first()[0] = out.first()[0].toUpper();
    return out.join(u' ') + u'.';
}

// The title bar takes the top 44 pixels of r, so callers place their content below that. The
// painter's state is not restored: pen, brush and font stay as the last dot and the title left
// them.
inline void shadowedWindow(QPainter& p, const QRect& r, const QColor& body, const QString& title,
                           const QString& sans) {
    // Twelve faint rectangles, the largest first, overlap more and more towards the window, which
    // makes the shadow fade outwards; at the edge they add up to about a quarter black. All are
    // shifted 6 down, so the outermost one reaches 6 above the window and 18 below.
    for (int i = 12; i > 0; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 6));
        p.drawRoundedRect(r.adjusted(-i, -i + 6, i, i + 6), 10 + i, 10 + i);
    }
    p.setBrush(body);
    p.drawRoundedRect(r, 10, 10);
    QLinearGradient bar(r.topLeft(), r.topLeft() + QPoint(0, 44));
    bar.setColorAt(0, QColor(236, 236, 238));
    bar.setColorAt(1, QColor(214, 214, 218));
    p.setBrush(bar);
    p.drawRoundedRect(QRect(r.x(), r.y(), r.width(), 44), 10, 10);
    const QColor dots[] = {QColor(255, 95, 86), QColor(255, 189, 46), QColor(39, 201, 63)};
    p.setRenderHint(QPainter::Antialiasing);
    // Centres at 22, 44 and 66 from the left, halfway down the 44-pixel bar.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        p.drawEllipse(QPoint(r.x() + 22 + i * 22, r.y() + 22), 7, 7);
    }
    p.setPen(QColor(60, 60, 64));
    p.setFont(font(sans, 15, true));
    p.drawText(QRect(r.x(), r.y(), r.width(), 44), Qt::AlignCenter, title);
}

} // namespace fixture

inline QImage screenshot4k() {
    using namespace fixture;
    const QString sans = family("DejaVuSans.ttf", "DejaVu Sans");
    const QString serif = family("DejaVuSerif.ttf", "DejaVu Serif");
    const QString mono = family("DejaVuSansMono.ttf", "DejaVu Sans Mono");
    // Shared by all sentences, the chart and the editor, in painting order. The photos don't touch
    // it, so changing their seeds leaves the text alone.
    QRandomGenerator rng(20261217);

    QImage image = photo({3840, 2160}, 7);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Panel.
    QLinearGradient panel(0, 0, 0, 48);
    panel.setColorAt(0, QColor(38, 40, 46));
    panel.setColorAt(1, QColor(26, 27, 31));
    p.fillRect(0, 0, 3840, 48, panel);
    p.setPen(QColor(230, 230, 232));
    p.setFont(font(sans, 16, true));
    p.drawText(24, 31, QStringLiteral("Activities    Files    Terminal    Browser"));
    p.drawText(3600, 31, QStringLiteral("Thu 17 Dec  09:41"));

    // Browser: prose in three fonts, a photo, a chart.
    const QRect browser(120, 110, 2100, 1960);
    shadowedWindow(p, browser, Qt::white, QStringLiteral("Quarterly report — Browser"), sans);
    p.fillRect(browser.x(), browser.y() + 44, browser.width(), 46, QColor(246, 246, 248));
    p.setPen(QColor(120, 120, 128));
    p.setFont(font(sans, 14));
    p.drawText(browser.x() + 30, browser.y() + 73, QStringLiteral("https://example.org/reports/2026/q4"));
    // A text baseline, not the top of a line.
    int y = browser.y() + 140;
    const QString families[] = {sans, serif, sans, serif};
    // Each paragraph moves y by 6 * (px + 9) + 22, plus 44 with a heading: the first by 198. The
    // nine together take y from 250 to 1840, above the window's bottom edge at 2070.
    for (int para = 0; para < 9; ++para) {
        p.setPen(QColor(20, 20, 24));
        p.setFont(font(families[para % 4], 26, true));
        if (para % 3 == 0) {
            p.drawText(browser.x() + 60, y, sentence(rng, 5));
            y += 44;
        }
        // Size and family both repeat every four paragraphs, so sans comes in 13 and 15 pixels,
        // serif in 14 and 16.
        const int px = 13 + para % 4;
        p.setFont(font(families[para % 4], px));
        for (int line = 0; line < 6; ++line) {
            p.setPen(line == 2 ? QColor(26, 95, 180) : QColor(40, 40, 44));
            // The length, 18 to 23 words, is drawn before the words. Nothing wraps.
            p.drawText(browser.x() + 60, y, sentence(rng, 18 + int(rng.bounded(6))));
            y += px + 9;
        }
        y += 22;
    }
    // Painted after the prose, so it covers any line that runs this far right.
    p.drawImage(QPoint(browser.x() + 1300, browser.y() + 160), photo({700, 460}, 99));
    const QRect chart(browser.x() + 1300, browser.y() + 700, 700, 420);
    p.fillRect(chart, QColor(250, 250, 252));
    QLinearGradient fill(chart.topLeft(), chart.bottomLeft());
    fill.setColorAt(0, QColor(66, 133, 244, 200));
    fill.setColorAt(1, QColor(66, 133, 244, 20));
    QPainterPath curve(chart.bottomLeft());
    // 21 points 35 apart span the chart's 700 pixels, and heights of 60 to 359 above the bottom
    // stay within its 420.
    for (int i = 0; i <= 20; ++i)
        curve.lineTo(chart.x() + i * 35, chart.bottom() - 60 - int(rng.bounded(300)));
    curve.lineTo(chart.bottomRight());
    p.fillPath(curve, fill);
    p.setPen(QPen(QColor(30, 90, 200), 3));
    p.drawPath(curve);

    // Editor: syntax-coloured code with line numbers.
    const QRect editor(2300, 110, 1440, 1180);
    shadowedWindow(p, editor, QColor(40, 42, 54), QStringLiteral("PNGCodec.cpp — Editor"), sans);
    p.fillRect(editor.x(), editor.y() + 44, 220, editor.height() - 44, QColor(33, 34, 44));
    p.setFont(font(mono, 15));
    const QColor syntax[] = {QColor(255, 121, 198), QColor(139, 233, 253), QColor(80, 250, 123),
                             QColor(241, 250, 140), QColor(248, 248, 242), QColor(98, 114, 164)};
    // The last of the 52 baselines lies at 74 + 51 * 21 = 1145, just inside the height of 1180.
    for (int line = 0; line < 52; ++line) {
        const int ly = editor.y() + 74 + line * 21;
        p.setPen(QColor(98, 114, 164));
        p.drawText(editor.x() + 240, ly, QString::number(line + 1).rightJustified(4));
        int x = editor.x() + 300 + 28 * int(rng.bounded(4));
        // The limit is drawn again at each check, so a line has 4 to 10 tokens and ten are rare.
        // Moving the draw out of the loop would change the rest of the picture's text.
        for (int token = 0; token < 4 + int(rng.bounded(7)); ++token) {
            p.setPen(syntax[rng.bounded(6)]);
            const QString word = words().at(int(rng.bounded(words().size())));
            p.drawText(x, ly, word);
            // A fixed 10 pixels per character and one for the gap, so "window" advances by 70; the
            // layout doesn't depend on measured font widths.
            x += 10 * (word.size() + 1);
        }
    }

    // Terminal.
    const QRect terminal(2300, 1360, 1440, 700);
    shadowedWindow(p, terminal, QColor(12, 12, 14), QStringLiteral("Terminal"), sans);
    p.setFont(font(mono, 14));
    // Every fifth line is a green prompt. The last baseline is at 70 + 29 * 21 = 679 of 700.
    for (int line = 0; line < 30; ++line) {
        p.setPen(line % 5 == 0 ? QColor(90, 220, 90) : QColor(210, 210, 210));
        p.drawText(terminal.x() + 20, terminal.y() + 70 + line * 21,
                   (line % 5 == 0 ? QStringLiteral("user@host:~/corvilant$ ") : QString()) +
                       sentence(rng, 10 + int(rng.bounded(8))));
    }

    // A radial highlight and translucent notification.
    QRadialGradient glow(QPointF(3400, 1900), 500);
    glow.setColorAt(0, QColor(255, 255, 255, 60));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    // Beyond the radius the gradient keeps its last colour, which is fully transparent, so filling
    // the whole image changes only the circle.
    p.fillRect(image.rect(), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 30, 34, 220));
    p.drawRoundedRect(QRect(3300, 70, 480, 110), 14, 14);
    p.setPen(Qt::white);
    p.setFont(font(sans, 15, true));
    p.drawText(3330, 112, QStringLiteral("Screenshot copied"));
    p.setFont(font(sans, 13));
    p.drawText(3330, 142, QStringLiteral("3840 × 2160 image on the clipboard"));
    // The painter must let go of the image before it is returned.
    p.end();
    return image;
}

} // namespace bench
