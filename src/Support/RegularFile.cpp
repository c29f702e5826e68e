#include "Support/RegularFile.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

std::unique_ptr<QFile> open(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // stat() first so that FIFOs and devices are never opened; fstat() then
    // catches a file swapped for something else in between.
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::optional<QByteArray> read(const QString& path, qint64 maxBytes) {
    const auto file = open(path);
    if (!file)
        return std::nullopt;
    const qint64 size = file->size();
    if (size > maxBytes)
        return std::nullopt;
    // One byte past the size, so a file that grew meanwhile beyond the cap is
    // refused too (a read of the whole cap would allocate it every time).
    QByteArray data = file->read(size + 1);
    while (data.size() > size && data.size() <= maxBytes && file->error() == QFileDevice::NoError) {
        const QByteArray more = file->read(std::min<qint64>(1 << 20, maxBytes + 1 - data.size()));
        if (more.isEmpty())
            break;
        data += more;
    }
    if (data.size() > maxBytes || file->error() != QFileDevice::NoError)
        return std::nullopt;
    return data;
}

} // namespace RegularFile
