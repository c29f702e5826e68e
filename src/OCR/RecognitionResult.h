#pragma once

#include "OCR/DecodedBarcode.h"

#include <QList>
#include <QString>

#include <optional>

// The outcome of one recognition: codes, text, or nothing.
class RecognitionResult {
public:
    enum class Kind { codes, recognizedText, nothingFound };

    struct Confirmation {
        QString title;
        std::optional<QString> detail; // plain text: show it without markup
        friend bool operator==(const Confirmation&, const Confirmation&) = default;
    };

    // `list` must not be empty.
    static RecognitionResult codes(QList<DecodedBarcode> list);
    // `text` must not be empty; `rows` counts its visual rows.
    static RecognitionResult recognizedText(QString text, int rows);
    static RecognitionResult nothingFound();

    Kind kind() const { return m_kind; }
    const QList<DecodedBarcode>& barcodes() const { return m_codes; }
    const QString& text() const { return m_text; }
    int rows() const { return m_rows; }

    // What goes on the clipboard; nothing leaves the clipboard as it was.
    std::optional<QString> clipboardString() const;
    Confirmation confirmation() const;

    // Line breaks become spaces; over 60 characters, cut to 58 and "…".
    static QString shortened(const QString& detail);

    friend bool operator==(const RecognitionResult&, const RecognitionResult&) = default;

private:
    Kind m_kind = Kind::nothingFound;
    QList<DecodedBarcode> m_codes;
    QString m_text;
    int m_rows = 0;
};
