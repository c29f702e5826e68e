#pragma once

#include <QList>
#include <QString>

// One decoded QR or bar code: its text payload (never empty) and the short
// display name of its symbology ("QR", "EAN-13", "Barcode", …).
struct DecodedBarcode {
    QString payload;
    QString kind;

    friend bool operator==(const DecodedBarcode&, const DecodedBarcode&) = default;
};
