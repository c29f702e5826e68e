/*
 * Writes identifiers as text and reads them back, checking every character first, since
 * QUuid::fromString reports malformed text only as a null id.
 */
#include "Support/UUIDText.h"

namespace UUIDText {

QString format(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parse(const QString& text) {
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Groups of 8-4-4-4-12 put the hyphens at 8, 8+1+4 = 13, 18 and 23.
        const bool hyphenSlot = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenSlot ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

} // namespace UUIDText
