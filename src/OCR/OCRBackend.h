#pragma once

#include "OCR/RecognizedLine.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <optional>

// A text line found by layout analysis, in the analysed image's pixels, with
// the index of its block (paragraph) in reading order.
struct LayoutLine {
    QRect box;
    int block = 0;
};

// What layout analysis found: text lines, the rules (table borders,
// separators, frame edges) and the lines of pictures it told apart from text.
struct PageLayoutLines {
    QList<LayoutLine> lines;
    QList<QRect> rules;
    QList<QRect> pictures;
};

// One recognised word, the engine's confidence in it (0-100), and whether it
// is a word of the language's dictionary.
struct OCRWord {
    QString text;
    float confidence = 0;
    bool inDictionary = false;

    // The text of a line from its words, without what the engine scored as
    // noise. A word below 30 % stays only when it reads as a real word (see
    // `looksReal`): small screen text gets low scores for words read right,
    // the first of a line most of all. An icon or a frame beside the text
    // reads as one or two marks or as capitals ("xx", "i\"", "BEI") at an end
    // of a line, or as capitals and strokes ("LILI]", "(TE)") at less than
    // 30 %. A line left shorter than three characters stays only when it is
    // letters or digits read with at least 90 %. Empty when nothing is left.
    static QString lineText(const QList<OCRWord>& words, float lineConfidence) {
        QList<const OCRWord*> kept;
        for (const OCRWord& w : words) {
            if (w.text.trimmed().isEmpty())
                continue;
            if (w.confidence >= 30 || w.looksReal())
                kept.append(&w);
        }
        QStringList parts;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const OCRWord* w = kept[i];
            const QString t = w->text.trimmed();
            // Marks at either end of a line, beside words: one or two
            // characters, or capitals only.
            const bool end = i == 0 || i == kept.size() - 1;
            const bool digits = std::all_of(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
            const bool lower = std::any_of(t.begin(), t.end(), [](QChar c) { return c.isLower(); });
            const bool marks =
                end && kept.size() > 1 && w->confidence < 60 && !digits && (t.size() <= 2 || !lower);
            if (!marks)
                parts.append(t);
        }
        const QString text = parts.join(u' ');
        if (text.size() < 3) {
            const bool plain =
                std::all_of(text.begin(), text.end(), [](QChar c) { return c.isLetterOrNumber(); });
            if (!plain || lineConfidence < 90)
                return {};
        }
        return text;
    }

    // A word of three letters or more, outside the dictionary.
    bool isUnknownWord() const {
        const qsizetype letters = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        return !inDictionary && letters >= 3;
    }

    // Whether the word has the form of a written word whatever its score: an
    // e-mail address, or letters in lower case or with one leading
    // capital (joined by hyphens or apostrophes) holding a vowel, once the
    // punctuation around it is set aside; a run of capitals, of strokes
    // ("lil") or a bracket on one side only is what icons and frames read as.
    // A dictionary word needs two letters, any other four.
    bool looksReal() const {
        static const QRegularExpression email(
            QStringLiteral("^[\\p{L}\\p{N}._%+-]+@[\\p{L}\\p{N}-]+(\\.[\\p{L}\\p{N}-]+)+$"));
        static const QRegularExpression word(
            QStringLiteral("^\\p{Lu}?[\\p{Ll}\\p{M}]+([-'\u2019]\\p{Lu}?[\\p{Ll}\\p{M}]+)*$"));
        static const QRegularExpression vowel(QStringLiteral("[aeiouyăâîAEIOUYĂÂÎ]"));
        static const QRegularExpression strokes(QStringLiteral("^[IiLlj1|!-]+$"));
        QString core = text.trimmed();
        static const QString openers = QStringLiteral("\"'\u201E\u201C\u00AB"),
                             closers = QStringLiteral("\"'\u201D\u00BB.,;:!?\u2026");
        while (!core.isEmpty() && closers.contains(core.back()))
            core.chop(1);
        while (!core.isEmpty() && openers.contains(core.front()))
            core.remove(0, 1);
        // Brackets count only in pairs.
        static const QString pairs[] = {QStringLiteral("()"), QStringLiteral("[]"), QStringLiteral("<>")};
        for (const QString& pair : pairs) {
            if (core.size() > 2 && core.front() == pair[0] && core.back() == pair[1])
                core = core.mid(1, core.size() - 2);
        }
        if (email.match(core).hasMatch())
            return true;
        if (!word.match(core).hasMatch() || !vowel.match(core).hasMatch() || strokes.match(core).hasMatch())
            return false;
        const qsizetype letters =
            std::count_if(core.begin(), core.end(), [](QChar c) { return c.isLetter(); });
        return letters >= (inDictionary ? 2 : 4);
    }
};

// A line as the engine read it, the lowest score of its words (0-100): how
// sure the engine was of its least sure word, and whether it holds a word of
// three letters or more that the language's dictionary does not know.
struct OCRLine {
    RecognizedLine line;
    float leastWordConfidence = 100;
    bool unknownWord = false;
};
using OCRLines = QList<OCRLine>;

// How much of the page one read treats as text: a whole page with its own
// layout analysis, one text line, or one line taken raw (no baseline and
// x-height normalisation of its own).
enum class OCRSegmentation { page, line, rawLine };

// One Tesseract engine, made by the module corvilant-ocr.so
// (corvilant_ocr_create()) so that Tesseract loads on first use only.
class OCRBackend {
public:
    virtual ~OCRBackend() = default;
    // False when Tesseract cannot load `languages` ("ron+eng") from `tessdata`.
    virtual bool init(const QByteArray& tessdata, const QByteArray& languages) = 0;
    // As TesseractEngine's; none when recognition fails or is cancelled.
    virtual std::optional<OCRLines> read(const QImage& gray, int dotsPerInch, QPoint offset,
                                         const std::atomic_bool* cancelled, OCRSegmentation segmentation) = 0;
    virtual PageLayoutLines layout(const QImage& gray, int dotsPerInch) = 0;
};
