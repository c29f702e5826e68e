#include "Support/WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

namespace WholeFile {

Result write(const QString& path, const QByteArray& bytes, QString* reason) {
    QSaveFile file(path);
    // Unbuffered: a full disk shows only when a buffer goes out, and commit()
    // misses it there and renames what fitted into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Qt words a folder in the way as its own sentence.
        if (reason)
            *reason =
                QFileInfo(path).isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR)) : file.errorString();
        return Result::cannotCreate;
    }
    // A write cut short is no error yet: the one for the rest either goes
    // through or fails with the system's reason.
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 done = file.write(bytes.constData() + written, bytes.size() - written);
        if (done <= 0) {
            if (reason)
                *reason = file.errorString();
            file.cancelWriting();
            return Result::cannotWrite;
        }
        written += done;
    }
    if (!file.commit()) {
        if (reason)
            *reason = file.errorString();
        return Result::cannotWrite;
    }
    return Result::written;
}

} // namespace WholeFile
