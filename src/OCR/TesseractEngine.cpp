#include "OCR/TesseractEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <vector>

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

QString languageOf(const QString& identifier) {
    return identifier.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
}

} // namespace

std::optional<QString> packName(const QString& identifier) {
    for (const LanguagePack& p : kPacks) {
        if (identifier.compare(QLatin1String(p.identifier), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(p.pack);
    }
    const QString language = languageOf(identifier);
    if (language == u"zh") {
        static const QRegularExpression traditional(QStringLiteral("[-_](Hant|TW|HK|MO)\\b"),
                                                    QRegularExpression::CaseInsensitiveOption);
        return QString::fromLatin1(identifier.contains(traditional) ? "chi_tra" : "chi_sim");
    }
    if (language == u"nn" || language == u"no")
        return QStringLiteral("nor");
    for (const LanguagePack& p : kPacks) {
        if (languageOf(QLatin1String(p.identifier)) == language)
            return QString::fromLatin1(p.pack);
    }
    return std::nullopt;
}

QString tessdataPath() {
    static const QString path = [] {
        QStringList candidates;
        const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
        if (!prefix.isEmpty())
            candidates << prefix << prefix + QStringLiteral("/tessdata");
        candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
                   << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
                   << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
        for (const QString& dir : candidates) {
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
        if (name != u"osd" && name != u"equ")
            packs.append(name);
    }
    return packs;
}

QStringList supportedIdentifiers() {
    const QStringList packs = installedPacks();
    QStringList ids;
    for (const LanguagePack& p : kPacks) {
        if (packs.contains(QLatin1String(p.pack)))
            ids.append(QString::fromLatin1(p.identifier));
    }
    return ids;
}

} // namespace OCRLanguages

namespace {

// Tesseract runs parts of its networks on OpenMP threads. Each pass here has
// its own engine on its own thread, and one OpenMP thread per engine was as
// fast or faster than more, on one core instead of several. The thread limit
// is only read from the environment when the library loads, so parallel
// regions are switched off at run time instead, in each thread that runs an
// engine (the setting is per thread). The symbol is looked up so that a
// Tesseract built without OpenMP needs nothing.
void limitOpenMPThreads() {
    using SetInt = void (*)(int);
    static const auto setMaxActiveLevels =
        reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    thread_local bool done = false;
    if (done)
        return;
    done = true;
    if (setMaxActiveLevels)
        setMaxActiveLevels(0);
}

bool cancelRequested(void* flag, int) {
    return static_cast<const std::atomic_bool*>(flag)->load();
}

} // namespace

TesseractEngine::TesseractEngine() = default;

TesseractEngine::~TesseractEngine() {
    if (m_api)
        m_api->End();
}

TesseractEngine& TesseractEngine::forThisThread() {
    thread_local TesseractEngine engine;
    return engine;
}

void TesseractEngine::load(const QString& packs) {
    limitOpenMPThreads();
    if (m_api && m_packs == packs)
        return;
    m_api.reset();
    m_packs.clear();
    const QString dir = OCRLanguages::tessdataPath();
    if (dir.isEmpty())
        throw RecognitionError("no Tesseract language data is installed");
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // Keep the engine's own messages out of the log, from the first one on.
    const std::vector<std::string> names{"debug_file"};
    const std::vector<std::string> values{"/dev/null"};
    const QByteArray path = QFile::encodeName(dir);
    const QByteArray languages = packs.toUtf8();
    if (api->Init(path.constData(), languages.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                  &values, false) != 0)
        throw RecognitionError("Tesseract could not load " + languages.toStdString());
    api->SetPageSegMode(tesseract::PSM_AUTO);
    m_api = std::move(api);
    m_packs = packs;
}

QList<LayoutLine> TesseractEngine::layout(const QImage& gray, int dotsPerInch) {
    if (!m_api)
        throw RecognitionError("no Tesseract engine is loaded");
    Q_ASSERT(gray.format() == QImage::Format_Grayscale8);
    if (gray.isNull())
        return {};
    m_api->SetPageSegMode(tesseract::PSM_AUTO);
    m_api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    m_api->SetSourceResolution(dotsPerInch);
    QList<LayoutLine> lines;
    std::unique_ptr<tesseract::PageIterator> it(m_api->AnalyseLayout());
    if (it) {
        int block = -1;
        do {
            if (it->IsAtBeginningOf(tesseract::RIL_BLOCK))
                ++block;
            if (it->Empty(tesseract::RIL_TEXTLINE))
                continue;
            int left = 0, top = 0, right = 0, bottom = 0;
            if (it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) && right > left &&
                bottom > top)
                lines.append({QRect(left, top, right - left, bottom - top), std::max(block, 0)});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset();
    m_api->Clear();
    return lines;
}

RecognizedLines TesseractEngine::read(const QImage& gray, int dotsPerInch, QPoint offset,
                                      const std::atomic_bool* cancelled, Segmentation segmentation) {
    if (!m_api)
        throw RecognitionError("no Tesseract engine is loaded");
    Q_ASSERT(gray.format() == QImage::Format_Grayscale8);
    if (gray.isNull())
        return {};
    switch (segmentation) {
    case Segmentation::page:
        m_api->SetPageSegMode(tesseract::PSM_AUTO);
        break;
    case Segmentation::line:
        m_api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
        break;
    case Segmentation::rawLine:
        m_api->SetPageSegMode(tesseract::PSM_RAW_LINE);
        break;
    }
    m_api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    m_api->SetSourceResolution(dotsPerInch);

    tesseract::ETEXT_DESC monitor;
    if (cancelled) {
        monitor.cancel = &cancelRequested;
        monitor.cancel_this = const_cast<std::atomic_bool*>(cancelled);
    }
    const int status = m_api->Recognize(&monitor);
    if (status != 0 || (cancelled && cancelled->load())) {
        m_api->Clear();
        throw RecognitionError("Tesseract could not recognise the image");
    }

    RecognizedLines lines;
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_TEXTLINE))
                continue;
            const std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            const QString text = QString::fromUtf8(utf8.get()).trimmed();
            int left = 0, top = 0, right = 0, bottom = 0;
            if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                continue;
            lines.append({text, QRectF(left + offset.x(), top + offset.y(), right - left, bottom - top)});
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    it.reset();
    m_api->Clear();
    return lines;
}
