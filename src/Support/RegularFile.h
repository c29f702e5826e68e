#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace RegularFile {

// Opens `path` for reading only when it names a regular file (links
// followed). FIFOs and devices are never opened: opening either can block or
// act. Nothing for anything else.
std::unique_ptr<QFile> open(const QString& path);

// The whole content of a regular file of at most `maxBytes`; nothing for
// anything larger, a FIFO, a device or a read error.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes);

} // namespace RegularFile
