// Built as corvilant-ocr.so: the only code that calls Tesseract.
#include "OCR/OCRBackend.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tesseract runs parts of its networks on OpenMP threads. Each pass here has
// its own engine on its own thread, and one OpenMP thread per engine was as
// fast or faster than more, on one core instead of several. The thread limit
// is only read from the environment when the library loads, so parallel
// regions are switched off at run time instead, in each thread that runs an
// engine (the setting is per thread). The symbol is looked up so that a
// Tesseract built without OpenMP needs nothing; this module is loaded with
// local symbols, so the runtime is asked for by name, never loaded anew.
void limitOpenMPThreads() {
    using SetInt = void (*)(int);
    static const auto setMaxActiveLevels = [] {
        void* gomp = dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return gomp ? reinterpret_cast<SetInt>(dlsym(gomp, "omp_set_max_active_levels")) : nullptr;
    }();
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

class TesseractBackend final : public OCRBackend {
public:
    ~TesseractBackend() override { m_api.End(); }

    bool init(const QByteArray& tessdata, const QByteArray& languages) override {
        limitOpenMPThreads();
        // Keep the engine's own messages out of the log, from the first one on.
        const std::vector<std::string> names{"debug_file"};
        const std::vector<std::string> values{"/dev/null"};
        if (m_api.Init(tessdata.constData(), languages.constData(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                       &names, &values, false) != 0)
            return false;
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
        return true;
    }

    PageLayoutLines layout(const QImage& gray, int dotsPerInch) override {
        limitOpenMPThreads();
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
        m_api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        m_api.SetSourceResolution(dotsPerInch);
        PageLayoutLines found;
        std::unique_ptr<tesseract::PageIterator> it(m_api.AnalyseLayout());
        if (it) {
            int block = -1;
            do {
                if (it->IsAtBeginningOf(tesseract::RIL_BLOCK))
                    ++block;
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom) ||
                    right <= left || bottom <= top)
                    continue;
                const QRect box(left, top, right - left, bottom - top);
                // Only text blocks hold lines to read: rules, pictures (icons,
                // or the whole capture taken as one) and noise are what the
                // engine itself leaves unread.
                const tesseract::PolyBlockType type = it->BlockType();
                if (PTIsLineType(type))
                    found.rules.append(box);
                else if (PTIsTextType(type) && !it->Empty(tesseract::RIL_TEXTLINE))
                    found.lines.append({box, std::max(block, 0)});
                else if (PTIsImageType(type))
                    found.pictures.append(box);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        it.reset();
        m_api.Clear();
        return found;
    }

    std::optional<OCRLines> read(const QImage& gray, int dotsPerInch, QPoint offset,
                                 const std::atomic_bool* cancelled, OCRSegmentation segmentation) override {
        limitOpenMPThreads();
        switch (segmentation) {
        case OCRSegmentation::page:
            m_api.SetPageSegMode(tesseract::PSM_AUTO);
            break;
        case OCRSegmentation::line:
            m_api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
            break;
        case OCRSegmentation::rawLine:
            m_api.SetPageSegMode(tesseract::PSM_RAW_LINE);
            break;
        }
        m_api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        m_api.SetSourceResolution(dotsPerInch);

        tesseract::ETEXT_DESC monitor;
        if (cancelled) {
            monitor.cancel = &cancelRequested;
            monitor.cancel_this = const_cast<std::atomic_bool*>(cancelled);
        }
        const int status = m_api.Recognize(&monitor);
        if (status != 0 || (cancelled && cancelled->load())) {
            m_api.Clear();
            return std::nullopt;
        }

        OCRLines lines;
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (it) {
            do {
                if (it->Empty(tesseract::RIL_TEXTLINE))
                    continue;
                QList<OCRWord> words;
                float least = 100;
                bool unknown = false;
                tesseract::ResultIterator word(*it);
                do {
                    const std::unique_ptr<char[]> utf8(word.GetUTF8Text(tesseract::RIL_WORD));
                    words.append({QString::fromUtf8(utf8.get()), word.Confidence(tesseract::RIL_WORD),
                                  word.WordIsFromDictionary()});
                    least = std::min(least, words.last().confidence);
                    unknown = unknown || words.last().isUnknownWord();
                } while (!word.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                         word.Next(tesseract::RIL_WORD));
                const QString text = OCRWord::lineText(words, it->Confidence(tesseract::RIL_TEXTLINE));
                int left = 0, top = 0, right = 0, bottom = 0;
                if (text.isEmpty() || !it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                    continue;
                lines.append(
                    {{text, QRectF(left + offset.x(), top + offset.y(), right - left, bottom - top)}, least,
                               unknown});
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        it.reset();
        m_api.Clear();
        return lines;
    }

private:
    tesseract::TessBaseAPI m_api;
};

} // namespace

extern "C" Q_DECL_EXPORT OCRBackend* corvilant_ocr_create() {
    return new TesseractBackend;
}
