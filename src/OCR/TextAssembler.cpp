/*
 * Puts recognised fragments into reading order by their boxes, then mends words split at row ends
 * by looking at characters alone. `text` runs `rows` first, because its paragraph test compares
 * each row with the one before it and so needs them merged and sorted. `join` sees only strings,
 * so it can be used without any boxes. No state is kept between calls.
 */
#include "OCR/TextAssembler.h"

#include "OCR/Graphemes.h"

#include <QChar>

#include <algorithm>

namespace TextAssembler {

namespace {

// Union that, unlike QRectF::united, keeps zero-size boxes.
QRectF unionOf(const QRectF& a, const QRectF& b) {
    const double left = std::min(a.left(), b.left()), top = std::min(a.top(), b.top());
    const double right = std::max(a.right(), b.right()), bottom = std::max(a.bottom(), b.bottom());
    return QRectF(left, top, right - left, bottom - top);
}

// The category test also covers the no-break space, which a comparison with a plain space would
// miss.
bool isTrimmable(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Space separators and tabs off both ends; line breaks stay.
QString trimmedRow(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && isTrimmable(s[begin]))
        ++begin;
    while (end > begin && isTrimmable(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin);
}

// `single` is false for an empty string and for a letter followed by a combining mark; the first
// code point is still returned, or 0 when there is none.
char32_t onlyCodePoint(const QString& character, bool* single) {
    const QList<uint> ucs4 = character.toUcs4();
    *single = ucs4.size() == 1;
    return ucs4.isEmpty() ? 0 : char32_t(ucs4.first());
}

bool isCasedCodePoint(char32_t c) {
    return QChar::isLower(c) || QChar::isUpper(c) || QChar::isTitleCase(c);
}

bool isLowercase(const QString& character) {
    bool single = false;
    const char32_t c = onlyCodePoint(character, &single);
    if (single && QChar::isLower(c))
        return true;
    // Multi-code-point characters are judged by case mapping: "e" plus a combining accent is
    // unchanged by lowering but changed by raising, so it passes. Digits and punctuation change
    // neither way and fail.
    if (character.toLower() != character)
        return false;
    return character.toUpper() != character || (single && isCasedCodePoint(c));
}

bool isLetter(const QString& character) {
    if (character.isEmpty())
        return false;
    // The first code point decides, so combining marks after a letter do not matter.
    const char32_t c = character.toUcs4().first();
    return QChar::isLetter(c) || QChar::category(c) == QChar::Number_Letter;
}

// The last user-perceived character; only the tail is segmented, as a row's
// last character never spans more than a few code units.
QString lastCharacter(const QString& s) {
    const QStringList tail = Graphemes::split(s.right(32));
    return tail.isEmpty() ? QString() : tail.last();
}

} // namespace

RecognizedLines rows(const RecognizedLines& lines) {
    RecognizedLines sorted;
    sorted.reserve(lines.size());
    for (const RecognizedLine& line : lines) {
        if (!line.text.isEmpty())
            sorted.append(line);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const RecognizedLine& a, const RecognizedLine& b) {
        return a.box.center().y() < b.box.center().y();
    });

    QList<RecognizedLines> groups;
    for (const RecognizedLine& line : sorted) {
        if (!groups.isEmpty()) {
            const QRectF& last = groups.last().last().box;
            // Negative when the boxes are apart. Heights 20 and 10 need an overlap above 5. A
            // zero-height box never exceeds its limit of 0 and so starts a row of its own.
            const double overlap =
                std::min(last.bottom(), line.box.bottom()) - std::max(last.top(), line.box.top());
            if (overlap > 0.5 * std::min(last.height(), line.box.height())) {
                groups.last().append(line);
                continue;
            }
        }
        groups.append({line});
    }

    RecognizedLines out;
    out.reserve(groups.size());
    for (RecognizedLines& group : groups) {
        // Grouping needed the order by vertical centre, which says nothing about left to right, so
        // each row is sorted again here.
        std::stable_sort(group.begin(), group.end(), [](const RecognizedLine& a, const RecognizedLine& b) {
            return a.box.left() < b.box.left();
        });
        RecognizedLine row{group.first().text, group.first().box};
        for (qsizetype i = 1; i < group.size(); ++i) {
            row.text += u' ' + group[i].text;
            row.box = unionOf(row.box, group[i].box);
        }
        out.append(row);
    }
    return out;
}

QString text(const RecognizedLines& lines, bool joinLines) {
    const RecognizedLines all = rows(lines);
    if (all.isEmpty())
        return {};
    QList<QStringList> paragraphs{{all.first().text}};
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QRectF& prev = all[i - 1].box;
        const QRectF& row = all[i].box;
        // Overlapping rows give a negative gap and stay together. With heights 20 and 10 the limit
        // is 9: a gap of 12 starts a paragraph, 5 does not.
        const double gap = row.top() - prev.bottom();
        if (gap > 0.9 * std::min(prev.height(), row.height()))
            paragraphs.append(QStringList{all[i].text});
        else
            paragraphs.last().append(all[i].text);
    }
    QStringList out;
    out.reserve(paragraphs.size());
    for (const QStringList& paragraph : paragraphs)
        out.append(joinLines ? join(paragraph) : paragraph.join(u'\n'));
    return out.join(QStringLiteral("\n\n"));
}

QString join(const QStringList& rowTexts) {
    QString result;
    for (const QString& row : rowTexts) {
        const QString trimmed = trimmedRow(row);
        if (trimmed.isEmpty())
            continue;
        if (result.isEmpty()) {
            result = trimmed;
            continue;
        }
        const bool hyphenEnd = lastCharacter(result) == QStringLiteral("-");
        // A lone "-" leaves an empty string here, which is not a letter, so list dashes are kept.
        const bool letterBefore = hyphenEnd && isLetter(lastCharacter(result.chopped(1)));
        // "exam-" and "ple" give "example", while "Jean-" and "Paul" give "Jean- Paul".
        if (hyphenEnd && letterBefore && isLowercase(Graphemes::left(trimmed, 1))) {
            result.chop(1);
            result += trimmed;
        } else {
            result += u' ' + trimmed;
        }
    }
    return result;
}

} // namespace TextAssembler
