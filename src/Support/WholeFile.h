#pragma once

#include <QByteArray>
#include <QString>

namespace WholeFile {

enum class Result { written, cannotCreate, cannotWrite };

// Writes `bytes` to `path` whole or not at all: what was there before (or
// nothing) stays under the name until every byte is on the disk, also when
// the disk fills up or the process dies midway. `reason` gets the system's
// word for a failure. A link is written through: its target gets the bytes,
// beside it the temporary file, and the link stays.
Result write(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

} // namespace WholeFile
