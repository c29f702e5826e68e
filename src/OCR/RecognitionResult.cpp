/*
 * Builds the outcome of a recognition and turns it into the clipboard text and the confirmation
 * message. The factory that made the object sets its kind, and the kind decides which other fields
 * are read; the rest keep their defaults. Several codes go to the clipboard one per line, while
 * the confirmation shows only the first of them, shortened.
 */
#include "OCR/RecognitionResult.h"

#include "OCR/Graphemes.h"

#include <QStringList>

RecognitionResult RecognitionResult::codes(QList<DecodedBarcode> list) {
    RecognitionResult r;
    r.m_kind = Kind::codes;
    r.m_codes = std::move(list);
    return r;
}

RecognitionResult RecognitionResult::recognizedText(QString text, int rows) {
    RecognitionResult r;
    r.m_kind = Kind::recognizedText;
    r.m_text = std::move(text);
    r.m_rows = rows;
    return r;
}

RecognitionResult RecognitionResult::nothingFound() {
    return {};
}

std::optional<QString> RecognitionResult::clipboardString() const {
    switch (m_kind) {
    case Kind::codes: {
        QStringList payloads;
        for (const DecodedBarcode& code : m_codes)
            payloads.append(code.payload);
        return payloads.join(u'\n');
    }
    case Kind::recognizedText:
        return m_text;
    case Kind::nothingFound:
        break;
    }
    return std::nullopt;
}

RecognitionResult::Confirmation RecognitionResult::confirmation() const {
    switch (m_kind) {
    case Kind::codes:
        if (m_codes.size() == 1)
            return {QStringLiteral("Copied %1 Code").arg(m_codes.first().kind),
                    shortened(m_codes.first().payload)};
        // first() needs an element, which is why codes() must not be given an empty list.
        return {QStringLiteral("Copied %1 Codes").arg(m_codes.size()), shortened(m_codes.first().payload)};
    case Kind::recognizedText:
        if (m_rows == 1)
            return {QStringLiteral("Copied Text"), shortened(m_text)};
        return {QStringLiteral("Copied %1 Lines of Text").arg(m_rows), shortened(m_text)};
    case Kind::nothingFound:
        break;
    }
    return {QStringLiteral("No Text Found"), std::nullopt};
}

QString RecognitionResult::shortened(const QString& detail) {
    QString oneLine = detail;
    // A payload may end its lines with CR LF or CR; each break is one space.
    oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // CR LF has to be replaced before this: taken one by one, the pair would become two spaces.
    oneLine.replace(u'\r', u' ');
    oneLine.replace(u'\n', u' ');
    if (Graphemes::count(oneLine) <= 60)
        return oneLine;
    // A text of 60 characters stays whole; one of 61 loses its last three and shows 58 and the
    // ellipsis, 59 in all.
    return Graphemes::left(oneLine, 58) + QChar(0x2026);
}
