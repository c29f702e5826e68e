/*
 * Cuts strings at grapheme boundaries in one shared loop, so splitting, counting and shortening
 * agree on what a character is; comparison instead normalises both sides to NFC.
 */
#include "OCR/Graphemes.h"

#include <QTextBoundaryFinder>

namespace Graphemes {

namespace {

// Calls `f(start, end)` for every character boundary pair; stops when it returns false.
template <typename F> void forEach(const QString& text, F&& f) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary; taking the rest of the text as
        // the last piece keeps the loop finite.
        if (end < 0)
            end = text.size();
        if (!f(start, end))
            return;
        start = end;
    }
}

} // namespace

QStringList split(const QString& text) {
    QStringList out;
    forEach(text, [&](qsizetype s, qsizetype e) {
        out.append(text.sliced(s, e - s));
        return true;
    });
    return out;
}

qsizetype count(const QString& text) {
    qsizetype n = 0;
    forEach(text, [&](qsizetype, qsizetype) {
        ++n;
        return true;
    });
    return n;
}

QString left(const QString& text, qsizetype n) {
    qsizetype cut = 0, taken = 0;
    forEach(text, [&](qsizetype, qsizetype e) {
        // Tested before the cut moves, so n = 0 gives an empty string, and an n above the
        // character count gives the whole text.
        if (taken == n)
            return false;
        ++taken;
        cut = e;
        return true;
    });
    return text.left(cut);
}

bool equivalent(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace Graphemes
