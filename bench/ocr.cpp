// Text recognition on dense pages of English and Romanian prose: the time of
// one whole recognition against the tesseract command on the same page and
// cores, and how many Romanian words come back exactly. The harder page mixes
// three fonts at 13-16 px, ends lines in punctuation and also comes as a JPEG;
// the plain page (one font at 16 px) is the earlier fixture. A small capture
// of a window (frame, toolbar, table rules) is timed the same way, and the
// lines it gives beyond what is written on it are counted. Captures of
// coloured banners and of a form's short labels give the share of their
// words read, ours and the command's.
//
// The command runs at its fastest here (OMP_THREAD_LIMIT=1) and, for
// comparison with earlier figures, with its default OpenMP threads. It
// inherits this process's cores: run the whole benchmark under taskset to
// compare on a given set. With image files as arguments, it prints instead
// the time and the lines of ours and of the command on each.
#include "OCR/TextRecognizer.h"

#include "../tests/support/CaptureFixtures.h"
#include "support/BenchUtil.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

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
    QStringList englishWords;
};

QStringList wordsOf(const QString& text);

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

QString family(const char* file) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/") +
                                                     QLatin1String(file));
    return QFontDatabase::applicationFontFamilies(id).value(0, QStringLiteral("DejaVu Sans"));
}

// Short Romanian lines, each ending in punctuation: a period dropped by one
// pass and kept by the other must not cost the line its diacritics.
const char* kPunctuated[] = {
    "Întrebarea rămâne deschisă: cine răspunde pentru școală?",
    "Învățătorul a spus-o limpede, fără ocolișuri;",
    "Țăranii au adus cărămizi, țiglă și scânduri.",
    "Câți dintre ei își mai amintesc de lecții?",
    "Ștefan a construit podul peste Dunăre!",
    "Biblioteca păstrează caietul cu amintiri...",
};

struct Style {
    QString family;
    int pixels;
};

// Paragraphs laid out until the page is full, each in the next style; only
// the words of lines that were drawn count as the source text.
Page makePage(const QList<Style>& styles, bool punctuated) {
    Page page{QImage(1440, 900, QImage::Format_RGB32), {}};
    page.image.fill(Qt::white);
    QPainter painter(&page.image);
    painter.setPen(Qt::black);
    const double margin = 24, width = 1440 - 2 * margin, lineGap = 4;
    double y = margin;
    bool full = false;
    int paragraphIndex = 0;
    for (int round = 0; !full; ++round) {
        QList<std::pair<QString, bool>> paragraphs;
        for (const char* p : kRomanian)
            paragraphs.append({QString::fromUtf8(p), true});
        paragraphs.insert(2, {QString::fromUtf8(kEnglish[round % 3]), false});
        paragraphs.insert(5, {QString::fromUtf8(kEnglish[(round + 1) % 3]), false});
        if (punctuated) {
            QStringList lines;
            for (const char* l : kPunctuated)
                lines.append(QString::fromUtf8(l));
            // U+2028 breaks a line inside one paragraph.
            paragraphs.insert(1, {lines.join(QChar(0x2028)), true});
        }
        for (const auto& [text, romanian] : paragraphs) {
            const Style style = styles[paragraphIndex++ % styles.size()];
            QFont font(style.family);
            font.setPixelSize(style.pixels);
            QTextLayout layout(text, font);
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
                (romanian ? page.romanianWords : page.englishWords) +=
                    wordsOf(layout.text().mid(line.textStart(), line.textLength()));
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

Page plainPage() {
    return makePage({{family("DejaVuSans.ttf"), 16}}, false);
}

Page hardPage() {
    const QString sans = family("DejaVuSans.ttf"), serif = family("DejaVuSerif.ttf"),
                  mono = family("DejaVuSansMono.ttf");
    return makePage({{sans, 14}, {serif, 15}, {mono, 13}, {sans, 16}, {serif, 13}, {mono, 15}, {sans, 13},
                      {serif, 16}},
                     true);
}

// The page as a screenshot passed through JPEG at a common web quality.
QImage jpegged(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 75);
    return QImage::fromData(bytes, "jpeg").convertToFormat(QImage::Format_RGB32);
}

// Share of the source words found in the recognised words, each found once.
double wordAccuracy(const QStringList& source, const RecognizedLines& lines) {
    QHash<QString, int> found;
    for (const RecognizedLine& line : lines) {
        for (const QString& w : wordsOf(line.text))
            ++found[w];
    }
    int hits = 0;
    QStringList missed;
    for (const QString& w : source) {
        if (found.value(w) > 0) {
            --found[w];
            ++hits;
        } else {
            missed.append(w);
        }
    }
    if (qEnvironmentVariableIsSet("OCR_BENCH_MISSES"))
        std::fprintf(stderr, "missed: %s\n", qPrintable(missed.join(u' ')));
    return source.isEmpty() ? 0 : double(hits) / source.size();
}


double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

RecognizedLines recognizeOnPool(const QImage& image, const QStringList& languages) {
    return QtConcurrent::run(TextRecognizer::pool(), [&] { return TextRecognizer::recognize(image, languages); })
        .result();
}

// The tesseract command on the saved page, median of three runs; the text of
// the last run through `text`. `oneThread`: with OMP_THREAD_LIMIT=1, its
// fastest setting on few cores.
double tesseractCommandMs(const QString& path, QString* text, bool oneThread, int runs = 3) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess tesseract;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (oneThread)
            env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
        tesseract.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        tesseract.start(QStringLiteral("tesseract"), {path, QStringLiteral("stdout"), QStringLiteral("-l"),
                                                      QStringLiteral("ron+eng")});
        if (!tesseract.waitForFinished(120000) || tesseract.exitCode() != 0) {
            std::fprintf(stderr, "tesseract: %s %s\n", qPrintable(tesseract.errorString()),
                         tesseract.readAllStandardError().constData());
            return -1;
        }
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (text)
            *text = QString::fromUtf8(tesseract.readAllStandardOutput());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double loadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = -1;
        std::fclose(f);
    }
    return load;
}

// Lines of `lines` whose words are not all among the written words: what a
// reader made up from frames, icons and rules (or misread).
int extraLines(const QStringList& written, const RecognizedLines& lines) {
    QSet<QString> words;
    for (const QString& line : written) {
        for (const QString& w : wordsOf(line))
            words.insert(w);
    }
    int extra = 0;
    for (const RecognizedLine& line : lines) {
        const QStringList read = wordsOf(line.text);
        if (read.isEmpty() ||
            !std::all_of(read.begin(), read.end(), [&](const QString& w) { return words.contains(w); }))
            ++extra;
    }
    return extra;
}

// Real window captures kept with the tests (xterm at 9 and 10 px under its
// title bar, a Qt form), each with the text written on it in NAME.txt.
struct RealCapture {
    QString path;
    QImage image;
    QStringList lines;
};

QList<RealCapture> realCaptures() {
    const QDir dir(QStringLiteral(CORVILANT_SOURCE_DIR "/tests/OCR/captures"));
    QList<RealCapture> captures;
    for (const QString& name : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        QFile text(dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".txt")));
        if (!text.open(QIODevice::ReadOnly))
            continue;
        captures.append({dir.filePath(name), QImage(dir.filePath(name)),
                         QString::fromUtf8(text.readAll()).split(u'\n', Qt::SkipEmptyParts)});
    }
    return captures;
}

// Each file: ours (after a first call that loads the engines) and the command
// at its fastest, median times and what each read.
int compareFiles(const QStringList& files, const QStringList& languages) {
    std::printf("load average: %.2f\n", loadAverage());
    for (const QString& path : files) {
        const QImage image(path);
        if (image.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        RecognizedLines lines = recognizeOnPool(image, languages);
        std::vector<double> ours;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            lines = recognizeOnPool(image, languages);
            ours.push_back(t.nsecsElapsed() / 1e6);
        }
        QString cliText;
        std::vector<double> cli;
        for (int i = 0; i < 5; ++i)
            cli.push_back(tesseractCommandMs(path, &cliText, true, 1));
        const auto list = [](std::vector<double> v) {
            QStringList out;
            for (double ms : v)
                out.append(QString::number(ms, 'f', 0));
            std::sort(v.begin(), v.end());
            return out.join(u' ') + QStringLiteral(" (median %1)").arg(v[v.size() / 2], 0, 'f', 0);
        };
        std::printf("== %s %dx%d\nours ms: %s\ncommand (OMP_THREAD_LIMIT=1) ms: %s\n-- ours:\n",
                    qPrintable(path), image.width(), image.height(), qPrintable(list(ours)),
                    qPrintable(list(cli)));
        for (const RecognizedLine& l : lines)
            std::printf("%s\n", qPrintable(l.text));
        std::printf("-- command:\n%s\n", qPrintable(cliText.trimmed()));
    }
    std::printf("load average: %.2f\n", loadAverage());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList languages{QStringLiteral("ro-RO"), QStringLiteral("en-US")};
    if (argc > 1)
        return compareFiles(app.arguments().mid(1), languages);
    const double loadBefore = loadAverage();
    constexpr int runs = 5;
    const Page hard = hardPage();
    const Page plain = plainPage();
    const QImage hardJpeg = jpegged(hard.image);
    const QString dir = qEnvironmentVariable("OCR_BENCH_SAVE", QDir::tempPath());
    const QString hardPath = dir + QStringLiteral("/corvilant-ocr-hard.png");
    hard.image.save(hardPath);
    if (qEnvironmentVariableIsSet("OCR_BENCH_SAVE")) {
        plain.image.save(dir + QStringLiteral("/corvilant-ocr-plain.png"));
        hardJpeg.save(dir + QStringLiteral("/corvilant-ocr-hard-jpeg.png"));
        capturefixtures::ruledText().image.save(dir + QStringLiteral("/corvilant-ocr-ruled.png"));
        capturefixtures::chromeOnly().image.save(dir + QStringLiteral("/corvilant-ocr-chrome.png"));
    }

    // On the recognizer's worker threads, as the service runs it, after a
    // first call has loaded the engines. The quick mode (one run, no JPEG page,
    // no tesseract command) prints only what it measured.
    const bool quick = qEnvironmentVariableIsSet("OCR_BENCH_QUICK");
    RecognizedLines lines = recognizeOnPool(hard.image, languages);
    const double cpuBefore = cpuMs();
    const double totalMs = bench::medianMs(quick ? 1 : runs, [&] { lines = recognizeOnPool(hard.image, languages); });
    const double cpuPerCall = (cpuMs() - cpuBefore) / (quick ? 1 : runs);
    const RecognizedLines jpegLines = quick ? RecognizedLines() : recognizeOnPool(hardJpeg, languages);
    RecognizedLines plainLines;
    const double plainMs = bench::medianMs(quick ? 1 : 3, [&] { plainLines = recognizeOnPool(plain.image, languages); });
    QString cliText;
    const double cliMs = quick ? -1 : tesseractCommandMs(hardPath, &cliText, true);
    const double cliDefaultMs = quick ? -1 : tesseractCommandMs(hardPath, nullptr, false);

    const capturefixtures::Capture framed = capturefixtures::framedWindow();
    const QString framedPath = dir + QStringLiteral("/corvilant-ocr-framed.png");
    framed.image.save(framedPath);
    RecognizedLines framedLines = recognizeOnPool(framed.image, languages);
    const double framedMs =
        bench::medianMs(quick ? 1 : runs, [&] { framedLines = recognizeOnPool(framed.image, languages); });
    QString framedCliText;
    const double framedCliMs = quick ? -1 : tesseractCommandMs(framedPath, &framedCliText, true, 5);

    bench::figure("ocr_total_ms", totalMs, "ms");
    // All threads together: on a loaded machine the figure the wall time
    // would come near with every core free.
    bench::figure("ocr_total_cpu_ms", cpuPerCall, "ms");
    if (cliMs > 0) {
        bench::figure("tesseract_cli_1_thread_ms", cliMs, "ms");
        bench::figure("ocr_over_tesseract_cli_1_thread_ratio", totalMs / cliMs, "x");
    }
    if (cliDefaultMs > 0) {
        bench::figure("tesseract_cli_default_threads_ms", cliDefaultMs, "ms");
        bench::figure("ocr_over_tesseract_cli_default_threads_ratio", totalMs / cliDefaultMs, "x");
    }
    bench::figure("ocr_framed_capture_ms", framedMs, "ms");
    bench::figure("ocr_framed_capture_extra_lines", extraLines(framed.lines, framedLines), "lines");
    if (framedCliMs > 0) {
        bench::figure("tesseract_cli_1_thread_framed_capture_ms", framedCliMs, "ms");
        bench::figure("ocr_over_tesseract_cli_1_thread_framed_capture_ratio", framedMs / framedCliMs, "x");
        RecognizedLines cliLines;
        for (const QString& line : framedCliText.split(u'\n', Qt::SkipEmptyParts))
            cliLines.append({line, QRectF()});
        bench::figure("tesseract_cli_framed_capture_extra_lines", extraLines(framed.lines, cliLines),
                      "lines");
    }
    // Light text on coloured banners under a title bar, and a form's short
    // labels: the share of their words read, by us and by the command.
    const std::pair<const char*, capturefixtures::Capture> small[] = {
        {"banners", capturefixtures::colouredBanners()},
        {"short_labels", capturefixtures::shortLabels()},
    };
    for (const auto& [name, capture] : small) {
        QStringList words;
        for (const QString& line : capture.lines)
            words += wordsOf(line);
        const QString path = dir + QStringLiteral("/corvilant-ocr-%1.png").arg(QLatin1String(name));
        capture.image.save(path);
        bench::figure(QStringLiteral("ocr_%1_word_accuracy").arg(QLatin1String(name)).toStdString().c_str(),
                      100 * wordAccuracy(words, recognizeOnPool(capture.image, languages)), "%");
        QString text;
        if (!quick && tesseractCommandMs(path, &text, true, 1) > 0)
            bench::figure(QStringLiteral("tesseract_cli_%1_word_accuracy")
                              .arg(QLatin1String(name))
                              .toStdString()
                              .c_str(),
                          100 * wordAccuracy(words, {{text, QRectF()}}), "%");
    }
    bench::figure("ocr_romanian_word_accuracy", 100 * wordAccuracy(hard.romanianWords, lines), "%");
    if (!quick)
        bench::figure("ocr_romanian_word_accuracy_jpeg", 100 * wordAccuracy(hard.romanianWords, jpegLines), "%");
    if (cliMs > 0)
        bench::figure("tesseract_cli_romanian_word_accuracy",
                      100 * wordAccuracy(hard.romanianWords, {{cliText, QRectF()}}), "%");
    bench::figure("ocr_english_word_accuracy", 100 * wordAccuracy(hard.englishWords, lines), "%");
    if (cliMs > 0)
        bench::figure("tesseract_cli_english_word_accuracy",
                      100 * wordAccuracy(hard.englishWords, {{cliText, QRectF()}}), "%");

    // Real captures: words read exactly, lines beyond the written ones, and
    // the time, summed over the set, ours and the command's.
    double capturesMs = 0, capturesCliMs = 0;
    int words = 0, found = 0, cliFound = 0, extra = 0, cliExtra = 0;
    for (const RealCapture& c : realCaptures()) {
        RecognizedLines read = recognizeOnPool(c.image, languages);
        capturesMs += bench::medianMs(quick ? 1 : 3, [&] { read = recognizeOnPool(c.image, languages); });
        const QStringList written = wordsOf(c.lines.join(u' '));
        words += int(written.size());
        found += int(std::lround(wordAccuracy(written, read) * written.size()));
        extra += extraLines(c.lines, read);
        if (quick)
            continue;
        QString text;
        capturesCliMs += tesseractCommandMs(c.path, &text, true);
        RecognizedLines cliLines;
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
            cliLines.append({line, QRectF()});
        cliFound += int(std::lround(wordAccuracy(written, cliLines) * written.size()));
        cliExtra += extraLines(c.lines, cliLines);
    }
    bench::figure("real_captures_words", words, "words");
    bench::figure("ocr_real_captures_words_found", found, "words");
    bench::figure("ocr_real_captures_extra_lines", extra, "lines");
    bench::figure("ocr_real_captures_ms", capturesMs, "ms");
    if (capturesCliMs > 0) {
        bench::figure("tesseract_cli_real_captures_words_found", cliFound, "words");
        bench::figure("tesseract_cli_real_captures_extra_lines", cliExtra, "lines");
        bench::figure("ocr_over_tesseract_cli_1_thread_real_captures_ratio", capturesMs / capturesCliMs, "x");
    }
    bench::figure("ocr_plain_page_total_ms", plainMs, "ms");
    bench::figure("ocr_plain_page_romanian_word_accuracy", 100 * wordAccuracy(plain.romanianWords, plainLines),
                  "%");
    bench::figure("load_average_before", loadBefore, "");
    bench::figure("load_average_after", loadAverage(), "");
    if (qEnvironmentVariableIsSet("OCR_BENCH_VERBOSE")) {
        for (const RecognizedLine& l : lines)
            std::printf("%s\n", qPrintable(l.text));
    }
    return 0;
}
