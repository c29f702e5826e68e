/*
 * Combines two readings of the same text by keeping the first and taking from the second only the
 * Romanian marked letters that the first read without their marks. Both readings are reduced to
 * base letters through one table, and only texts equal in that form are merged, cluster by
 * cluster. A separate pass rewrites cedilla letters to their comma-below forms.
 */
#include "OCR/DiacriticMerger.h"

#include "OCR/Graphemes.h"

namespace DiacriticMerger {

namespace {

QString nfc(const QString& s) {
    return s.normalized(QString::NormalizationForm_C);
}

// Base text compared under canonical equivalence.
QString baseKey(const QString& text) {
    return nfc(base(text));
}

} // namespace

const QHash<QString, QString>& bases() {
    static const QHash<QString, QString> table = [] {
        // Both the comma-below and the cedilla forms of s and t are listed, so either spelling
        // reduces to the same base letter.
        const char16_t pairs[][2] = {
            {u'\u0103', u'a'}, {u'\u00E2', u'a'}, {u'\u00EE', u'i'}, {u'\u0219', u's'}, {u'\u015F', u's'},
            {u'\u021B', u't'}, {u'\u0163', u't'}, {u'\u0102', u'A'}, {u'\u00C2', u'A'}, {u'\u00CE', u'I'},
            {u'\u0218', u'S'}, {u'\u015E', u'S'}, {u'\u021A', u'T'}, {u'\u0162', u'T'},
        };
        QHash<QString, QString> t;
        for (const auto& p : pairs)
            t.insert(QString(QChar(p[0])), QString(QChar(p[1])));
        return t;
    }();
    return table;
}

bool isTableLetter(const QString& character) {
    return bases().contains(nfc(character));
}

QString base(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Looked up in composed form, so a letter followed by a combining mark is found too; anything
    // outside the table passes unchanged.
    for (const QString& c : Graphemes::split(text))
        out += bases().value(nfc(c), c);
    return out;
}

QString merge(const QString& first, const QString& second) {
    const QStringList a = Graphemes::split(first);
    const QStringList b = Graphemes::split(second);
    // Clusters are paired by index, which needs equal counts.
    if (a.size() != b.size())
        return first;
    if (baseKey(first) != baseKey(second))
        return first;
    QString out;
    out.reserve(first.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString& x = a[i];
        const QString& y = b[i];
        // Marks are only ever added: "tara" with "țară" gives "țară", while "șase" with "sase"
        // stays "șase".
        if (!Graphemes::equivalent(x, y) && !isTableLetter(x) && isTableLetter(y))
            out += y;
        else
            out += x;
    }
    return out;
}

RecognizedLines merge(const RecognizedLines& first, const RecognizedLines& second) {
    if (first.isEmpty())
        return {};
    struct Unmatched {
        QString key;
        QString text;
    };
    QList<Unmatched> unmatched;
    unmatched.reserve(second.size());
    for (const RecognizedLine& line : second)
        unmatched.append({baseKey(line.text), line.text});

    RecognizedLines out = first;
    for (RecognizedLine& line : out) {
        const QString key = baseKey(line.text);
        for (qsizetype i = 0; i < unmatched.size(); ++i) {
            if (unmatched[i].key != key)
                continue;
            line.text = merge(line.text, unmatched[i].text);
            // Each second line is used once, so repeated equal lines pair up in order.
            unmatched.removeAt(i);
            break;
        }
    }
    return out;
}

QString commaBelow(const QString& text) {
    static const QHash<QString, QString> rewrite = {
        {QStringLiteral("\u015F"), QStringLiteral("\u0219")},
        {QStringLiteral("\u015E"), QStringLiteral("\u0218")},
        {QStringLiteral("\u0163"), QStringLiteral("\u021B")},
        {QStringLiteral("\u0162"), QStringLiteral("\u021A")},
    };
    QString out;
    out.reserve(text.size());
    for (const QString& c : Graphemes::split(text))
        out += rewrite.value(nfc(c), c);
    return out;
}

} // namespace DiacriticMerger
