// Text recognition on a dense page of English and Romanian prose: the time of
// one whole recognition (both passes), the time of one plain pass over the
// enlarged page, and how many Romanian words come back exactly.
#include "OCR/TextRecognizer.h"

#include "support/BenchUtil.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const char* kRomanian[] = {
    "Într-o dimineață de toamnă, bătrânul învățător își așeză ochelarii pe nas și începu să citească "
    "scrisorile sosite de la foștii săi elevi. Câțiva dintre ei plecaseră în străinătate, alții rămăseseră "
    "în satul de lângă râu, unde munceau pământul și își creșteau copiii cu aceeași grijă pe care o "
    "învățaseră de la părinți.",
    "Ștefan, cel mai tăcut dintre ei, îi scria că devenise inginer și că lucra la construcția unui pod "
    "peste Dunăre. Își amintea și acum de lecțiile de matematică ținute în clasa friguroasă, lângă soba "
    "de teracotă, și de faptul că învățătorul nu își pierdea niciodată răbdarea.",
    "Țăranii din împrejurimi spuneau că școala fusese ridicată cu bani strânși de la fiecare gospodărie. "
    "Fiecare familie adusese câte ceva: cărămizi, țiglă, scânduri de brad sau măcar câteva zile de muncă. "
    "Clădirea era mică, însă luminoasă, cu ferestre înalte și o curte în care copiii se jucau în pauze.",
    "În iarna aceea zăpada căzuse atât de deasă încât drumurile deveniseră de nerecunoscut. Învățătorul "
    "mergea în fiecare dimineață până la școală, își scutura cizmele în prag și aprindea focul înainte "
    "să sosească elevii. Nimeni nu îl auzise vreodată plângându-se de oboseală sau de frig.",
    "Mai târziu, când și-a încheiat cariera, primăria a hotărât să pună o plăcuță pe zidul școlii. Pe ea "
    "scria, cu litere aurii, că aici a predat timp de patruzeci de ani un om care a crezut că știința "
    "și bunătatea se învață împreună, pas cu pas, zi de zi.",
    "Astăzi, nepoții acelor elevi trec pe lângă plăcuță fără să știe prea multe despre el. Totuși, "
    "bibliotecara satului păstrează un caiet gros în care sunt adunate amintirile celor care l-au "
    "cunoscut, iar în fiecare primăvară câțiva dintre ei se întâlnesc și citesc cu voce tare din paginile "
    "sale.",
};

const char* kEnglish[] = {
    "The committee reviewed the quarterly figures on Thursday afternoon and agreed that the new warehouse "
    "should open before the end of the season. Several members asked for a clearer schedule, since the "
    "previous plan had slipped twice and the suppliers were growing impatient.",
    "A short walk from the station, the old library has been restored with remarkable care. The reading "
    "room keeps its original oak shelves, while the basement now holds a modern archive with controlled "
    "humidity, quiet lighting and a small workshop for repairing damaged books.",
    "Engineers measured the bridge again after the storm and found no structural damage, although two "
    "lamps on the northern side had to be replaced. Traffic resumed in the evening, and the city thanked "
    "the crews who worked through the night to clear the fallen branches.",
};

struct Page {
    QImage image;
    QStringList romanianWords;
};

QStringList wordsOf(const QString& text) {
    static const QRegularExpression nonWord(QStringLiteral("[^\\p{L}\\p{N}-]+"));
    QStringList words;
    for (QString w : text.normalized(QString::NormalizationForm_C).split(nonWord, Qt::SkipEmptyParts)) {
        while (w.startsWith(u'-'))
            w.remove(0, 1);
        while (w.endsWith(u'-'))
            w.chop(1);
        if (!w.isEmpty())
            words.append(w);
    }
    return words;
}

// Paragraphs laid out at 16 px in DejaVu Sans until the page is full; only
// the words of lines that were drawn count as the source text.
Page makePage() {
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    QFont font(QFontDatabase::applicationFontFamilies(id).value(0, QStringLiteral("DejaVu Sans")));
    font.setPixelSize(16);
    Page page{QImage(1440, 900, QImage::Format_RGB32), {}};
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    painter.setPen(Qt::black);
    const double margin = 24, width = 1440 - 2 * margin, lineGap = 4;
    double y = margin;
    bool full = false;
    for (int round = 0; !full; ++round) {
        QList<std::pair<const char*, bool>> paragraphs;
        for (const char* p : kRomanian)
            paragraphs.append({p, true});
        paragraphs.insert(2, {kEnglish[round % 3], false});
        paragraphs.insert(5, {kEnglish[(round + 1) % 3], false});
        for (const auto& [text, romanian] : paragraphs) {
            QTextLayout layout(QString::fromUtf8(text), font);
            int fitting = 0;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                if (y + line.height() > 900 - margin) {
                    full = true;
                    break;
                }
                line.setPosition(QPointF(0, y));
                y += line.height() + lineGap;
                ++fitting;
                if (romanian)
                    page.romanianWords += wordsOf(layout.text().mid(line.textStart(), line.textLength()));
            }
            layout.endLayout();
            for (int i = 0; i < fitting; ++i)
                layout.lineAt(i).draw(&painter, QPointF(margin, 0));
            if (full)
                break;
            y += 12; // paragraph gap
        }
    }
    return page;
}

// Share of the source words found in the recognised words, each found once.
double wordAccuracy(const QStringList& source, const RecognizedLines& lines) {
    QHash<QString, int> found;
    for (const RecognizedLine& line : lines) {
        for (const QString& w : wordsOf(line.text))
            ++found[w];
    }
    int hits = 0;
    for (const QString& w : source) {
        if (found.value(w) > 0) {
            --found[w];
            ++hits;
        }
    }
    return source.isEmpty() ? 0 : double(hits) / source.size();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Page page = makePage();
    if (qEnvironmentVariableIsSet("OCR_BENCH_SAVE"))
        page.image.save(qEnvironmentVariable("OCR_BENCH_SAVE"));
    const QStringList languages{QStringLiteral("ro-RO"), QStringLiteral("en-US")};
    constexpr int runs = 5;

    // Both measured on the recognizer's worker threads, as the service runs
    // it, after a first call has loaded the engines.
    RecognizedLines lines;
    auto whole = [&] {
        lines = QtConcurrent::run(TextRecognizer::pool(), [&] {
                    return TextRecognizer::recognize(page.image, languages);
                }).result();
    };
    whole();
    const double totalMs = bench::medianMs(runs, whole);

    // The normal pass alone: with the passes in parallel the total should
    // stay near the larger of the two, not their sum.
    auto normal = [&] {
        QtConcurrent::run(TextRecognizer::pool(), [&] {
            return TextRecognizer::recognizeOnce({page.image, languages, std::nullopt, 96, nullptr});
        }).waitForFinished();
    };
    const double normalMs = bench::medianMs(runs, normal);

    const QImage big = TextRecognizer::enlarge(page.image, 2);
    auto single = [&] {
        QtConcurrent::run(TextRecognizer::pool(), [&] {
            return TextRecognizer::recognizeOnce({big, languages, std::nullopt, 192, nullptr});
        }).waitForFinished();
    };
    single();
    const double singleMs = bench::medianMs(runs, single);

    bench::figure("ocr_total_ms", totalMs, "ms");
    bench::figure("ocr_single_2x_pass_ms", singleMs, "ms");
    bench::figure("ocr_single_1x_pass_ms", normalMs, "ms");
    bench::figure("ocr_over_single_2x_ratio", totalMs / singleMs, "x");
    bench::figure("ocr_romanian_word_accuracy", 100 * wordAccuracy(page.romanianWords, lines), "%");
    if (qEnvironmentVariableIsSet("OCR_BENCH_VERBOSE")) {
        for (const RecognizedLine& l : lines)
            std::printf("%s\n", qPrintable(l.text));
    }
    return 0;
}
