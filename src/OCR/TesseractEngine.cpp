/*
 * Maps language identifiers to Tesseract pack names, finds the installed packs, and runs layout
 * analysis and reading through a backend created by a plugin module. Each thread has its own
 * engine, which holds the current backend and the one used before it, so alternating between two
 * pack lists does not reload. load() must succeed before layout() or read(), which otherwise
 * throw.
 */
#include "OCR/TesseractEngine.h"

#include "Support/PluginModule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace OCRLanguages {

namespace {

struct LanguagePack {
    const char* identifier;
    const char* pack;
};

// Offered identifiers in display order; the first entry of a language is the
// one its other regions fall back to.
constexpr LanguagePack kPacks[] = {
    {"en-US", "eng"}, {"fr-FR", "fra"},       {"it-IT", "ita"},       {"de-DE", "deu"}, {"es-ES", "spa"},
    {"pt-BR", "por"}, {"zh-Hans", "chi_sim"}, {"zh-Hant", "chi_tra"}, {"ko-KR", "kor"}, {"ja-JP", "jpn"},
    {"ru-RU", "rus"}, {"uk-UA", "ukr"},       {"th-TH", "tha"},       {"vi-VN", "vie"}, {"ar-SA", "ara"},
    {"tr-TR", "tur"}, {"ro-RO", "ron"},       {"nl-NL", "nld"},       {"pl-PL", "pol"}, {"cs-CZ", "ces"},
    {"sk-SK", "slk"}, {"hu-HU", "hun"},       {"sv-SE", "swe"},       {"da-DK", "dan"}, {"nb-NO", "nor"},
    {"fi-FI", "fin"}, {"el-GR", "ell"},       {"bg-BG", "bul"},       {"hr-HR", "hrv"}, {"sl-SI", "slv"},
    {"sr-RS", "srp"}, {"he-IL", "heb"},       {"hi-IN", "hin"},       {"id-ID", "ind"}, {"ms-MY", "msa"},
    {"ca-ES", "cat"}, {"et-EE", "est"},       {"lv-LV", "lav"},       {"lt-LT", "lit"},
};

// The part before the first hyphen or underscore, in lower case: "pt_PT" gives "pt", and an
// identifier with neither comes back whole.
QString languageOf(const QString& identifier) {
    return identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
}

} // namespace

// An exact match wins, then the special cases, then the first table entry of the same language.
// "en-GB" has no entry of its own, but its language "en" matches "en-US", so the pack is "eng".
// The answer does not tell whether that pack is installed.
std::optional<QString> packName(const QString& identifier) {
    for (const LanguagePack& p : kPacks) {
        if (identifier.compare(QLatin1String(p.identifier), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(p.pack);
    }
    const QString language = languageOf(identifier);
    // The general fallback would send every other Chinese identifier to the first "zh" entry, so
    // "zh-TW" would get chi_sim; here its region selects chi_tra. A bare "zh" gets chi_sim.
    if (language == u"zh") {
        static const QRegularExpression traditional(QStringLiteral("[-_](Hant|TW|HK|MO)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
        return QString::fromLatin1(identifier.contains(traditional) ? "chi_tra" : "chi_sim");
    }
    // The table knows Norwegian only as "nb-NO", so these two codes would match nothing in the
    // loop below.
    if (language == u"nn" || language == u"no")
        return QStringLiteral("nor");
    for (const LanguagePack& p : kPacks) {
        if (languageOf(QLatin1String(p.identifier)) == language)
            return QString::fromLatin1(p.pack);
    }
    return std::nullopt;
}

QString tessdataPath() {
    // Searched once per process. An empty result is kept too, so language data installed
    // afterwards is not noticed until a restart.
    static const QString path = [] {
        QStringList candidates;
        const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
        // The variable may name the data folder itself or its parent; both are tried ahead of the
        // system folders.
        if (!prefix.isEmpty())
            candidates << prefix << prefix + QStringLiteral("/tessdata");
        candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
                   << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
                   << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
        for (const QString& dir : candidates) {
            // A folder counts only when it holds a pack, so an empty one does not hide a later
            // candidate.
            if (!QDir(dir).entryList({QStringLiteral("*.traineddata")}, QDir::Files).isEmpty())
                return QDir(dir).absolutePath();
        }
        return QString();
    }();
    return path;
}

QStringList installedPacks() {
    const QString dir = tessdataPath();
    if (dir.isEmpty())
        return {};
    QStringList packs;
    for (const QFileInfo& f : QDir(dir).entryInfoList({QStringLiteral("*.traineddata")}, QDir::Files)) {
        const QString name = f.completeBaseName();
        // Tesseract's data for orientation and script detection and for equations, not languages
        // to read.
        if (name != u"osd" && name != u"equ")
            packs.append(name);
    }
    return packs;
}

QStringList supportedIdentifiers() {
    const QStringList packs = installedPacks();
    QStringList ids;
    // Walking the table instead of the packs gives display order and leaves out packs that no
    // identifier maps to.
    for (const LanguagePack& p : kPacks) {
        if (packs.contains(QLatin1String(p.pack)))
            ids.append(QString::fromLatin1(p.identifier));
    }
    return ids;
}

} // namespace OCRLanguages

namespace {

std::unique_ptr<OCRBackend> createBackend() {
    using Create = OCRBackend* (*)();
    // Resolved on the first call and then kept, a null result included: later calls throw again
    // without another lookup.
    static const auto create = reinterpret_cast<Create>(
        PluginModule::resolve(QStringLiteral("corvilant-ocr.so"), "corvilant_ocr_create"));
    if (!create)
        throw RecognitionError("the text recognition module corvilant-ocr.so could not be loaded");
    return std::unique_ptr<OCRBackend>(create());
}

} // namespace

TesseractEngine::TesseractEngine() = default;

TesseractEngine::~TesseractEngine() = default;

TesseractEngine& TesseractEngine::forThisThread() {
    thread_local TesseractEngine engine;
    return engine;
}

// With "ron" current and "eng" previous, load("eng") only swaps the two. A following load("fra")
// swaps again, which puts "ron", now the least recently used, in the current slot, where it is
// replaced.
void TesseractEngine::load(const QString& packs) {
    if (m_api && m_packs == packs)
        return;
    std::swap(m_api, m_previous);
    std::swap(m_packs, m_previousPacks);
    if (m_api && m_packs == packs)
        return;
    // Released before the new backend is made, so no more than two exist at once. If a step below
    // throws, no engine is current, but the previous one is still held and loading its packs swaps
    // it back.
    m_api.reset();
    m_packs.clear();
    const QString dir = OCRLanguages::tessdataPath();
    if (dir.isEmpty())
        throw RecognitionError("no Tesseract language data is installed");
    auto api = createBackend();
    const QByteArray languages = packs.toUtf8();
    if (!api->init(QFile::encodeName(dir), languages))
        throw RecognitionError("Tesseract could not load " + languages.toStdString());
    // Stored only after init() succeeded, so a backend that could not load its languages never
    // becomes current.
    m_api = std::move(api);
    m_packs = packs;
}

PageLayoutLines TesseractEngine::layout(const QImage& gray, int dotsPerInch) {
    if (!m_api)
        throw RecognitionError("no Tesseract engine is loaded");
    Q_ASSERT(gray.format() == QImage::Format_Grayscale8);
    if (gray.isNull())
        return {};
    return m_api->layout(gray, dotsPerInch);
}

OCRLines TesseractEngine::read(const QImage& gray, int dotsPerInch, QPoint offset,
                               const std::atomic_bool* cancelled, Segmentation segmentation) {
    if (!m_api)
        throw RecognitionError("no Tesseract engine is loaded");
    Q_ASSERT(gray.format() == QImage::Format_Grayscale8);
    if (gray.isNull())
        return {};
    std::optional<OCRLines> lines = m_api->read(gray, dotsPerInch, offset, cancelled, segmentation);
    // A cancelled read also comes back without a value, so callers see cancellation as this same
    // exception.
    if (!lines)
        throw RecognitionError("Tesseract could not recognise the image");
    return std::move(*lines);
}
