#include "Platform/KeyValueStore.h"

#include "Support/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>
#include <system_error>

#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcSettingsFile, "corvilant.settings")

namespace {

// Text a damaged file decodes to: invalid UTF-8 or control characters.
bool isGarbled(const QString& text) {
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter || (c.unicode() < 0x20 && c != u'\t'))
            return true;
    }
    return false;
}

// Whether the file holds every value. QSettings misses a disk that fills up
// as its last bytes go out and reports success, so what it wrote is read back
// before it replaces the settings file.
bool holdsAll(const QString& path, const QMap<QString, QVariant>& values) {
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Booleans and numbers come back as their text.
        const QVariant stored = file.value(it.key());
        if (stored.isValid() != it.value().isValid() || stored.toByteArray() != it.value().toByteArray())
            return false;
    }
    return true;
}

} // namespace

SettingsFileStore::SettingsFileStore(const QString& path) : m_path(path) {
    load();
}

SettingsFileStore::~SettingsFileStore() {
    sync();
}

QString SettingsFileStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Corvilant/Corvilant.conf");
}

SettingsFileStore::Stamp SettingsFileStore::stamp() const {
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return {};
    return {qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
            qint64(info.st_mtim.tv_nsec)};
}

QMap<QString, QVariant> SettingsFileStore::read(QString& problem) const {
    QMap<QString, QVariant> values;
    QSettings file(m_path, QSettings::IniFormat);
    const QStringList keys = file.allKeys();
    for (const QString& key : keys) {
        const QVariant value = file.value(key);
        if (isGarbled(key) || (value.typeId() == QMetaType::QString && isGarbled(value.toString()))) {
            problem = QStringLiteral("it is not text");
            continue;
        }
        values.insert(key, value);
    }
    if (file.status() == QSettings::FormatError)
        problem = QStringLiteral("it is not in the settings format");
    else if (file.status() == QSettings::AccessError)
        problem = QStringLiteral("it could not be opened");
    else if (keys.isEmpty() && QFileInfo(m_path).size() > 0)
        problem = QStringLiteral("it holds no settings");
    return values;
}

void SettingsFileStore::load() {
    const QFileInfo info(m_path);
    if (!info.exists() || !info.isFile())
        return; // nothing yet, or something a write will report
    m_stamp = stamp();
    QString problem;
    m_values = read(problem);
    if (problem.isEmpty())
        return;
    setAside(problem);
    // What could be read goes into the new file.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        m_changed.insert(it.key());
    m_dirty = true;
}

void SettingsFileStore::setAside(const QString& problem) {
    // Kept for whoever wants to look at it; a new file takes its place. A
    // link (into a dotfiles folder) stays: the file it points to is set aside
    // beside that file.
    const QFileInfo info(m_path);
    const QString file = info.isSymLink() ? info.canonicalFilePath() : m_path;
    const QString base = file + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(file, aside)) {
        m_setAside = aside;
        qCWarning(lcSettingsFile, "Settings file %s could not be read (%s); kept as %s",
                  qUtf8Printable(m_path), qUtf8Printable(problem), qUtf8Printable(aside));
    } else {
        qCWarning(lcSettingsFile, "Settings file %s could not be read (%s) nor be moved aside",
                  qUtf8Printable(m_path), qUtf8Printable(problem));
    }
    m_stamp = stamp();
}

void SettingsFileStore::refresh() {
    const Stamp now = stamp();
    if (now == m_stamp)
        return;
    m_stamp = now;
    // Gone or emptied: nothing to take in; the next write puts back what
    // memory holds.
    const QFileInfo info(m_path);
    if (!info.isFile() || info.size() == 0)
        return;
    QString problem;
    QMap<QString, QVariant> values = read(problem);
    if (!problem.isEmpty()) {
        // Damaged meanwhile: replaced whole by what memory holds.
        setAside(problem);
        m_dirty = true;
        return;
    }
    for (const QString& key : std::as_const(m_changed)) {
        const auto mine = m_values.constFind(key);
        if (mine != m_values.cend())
            values.insert(key, *mine);
        else
            values.remove(key);
    }
    qCInfo(lcSettingsFile, "Settings file %s was changed on disk; its changes are taken in",
           qUtf8Printable(m_path));
    m_values = std::move(values);
}

QVariant SettingsFileStore::value(const QString& key) const {
    return m_values.value(key);
}

void SettingsFileStore::setValue(const QString& key, const QVariant& value) {
    m_values.insert(key, value);
    m_changed.insert(key);
    changed();
}

void SettingsFileStore::remove(const QString& key) {
    // A group name takes everything under it, as QSettings does.
    const QString prefix = key + QLatin1Char('/');
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it.key() == key || it.key().startsWith(prefix)) {
            m_changed.insert(it.key());
            it = m_values.erase(it);
        } else {
            ++it;
        }
    }
    m_changed.insert(key);
    changed();
}

void SettingsFileStore::changed() {
    m_dirty = true;
    sync();
}

void SettingsFileStore::sync() {
    if (!m_dirty)
        return;
    // A hand edit made since the file was read is not overwritten.
    refresh();
    const std::optional<QString> failure = write();
    if (!failure) {
        m_dirty = false;
        m_failing = false;
        m_changed.clear();
        m_stamp = stamp();
        return;
    }
    // Kept in memory; the next change tries again.
    if (m_failing)
        return;
    m_failing = true;
    qCWarning(lcSettingsFile, "Couldn't save the settings to %s: %s", qUtf8Printable(m_path),
              qUtf8Printable(*failure));
    if (onWriteFailure)
        onWriteFailure(m_path, *failure);
}

std::optional<QString> SettingsFileStore::write() const {
    const QString folder = QFileInfo(m_path).absolutePath();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error)
        return QString::fromStdString(error.message());
    // QSettings writes the format into a private folder of its own; its bytes
    // then replace the file whole, through a link to the link's target, and
    // a failure there has the system's reason (a full disk).
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return scratch.errorString();
    const QString temporary = scratch.filePath(QStringLiteral("Corvilant.conf"));
    QSettings::Status status;
    {
        QSettings file(temporary, QSettings::IniFormat);
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            file.setValue(it.key(), it.value());
        file.sync();
        status = file.status();
    }
    if (status != QSettings::NoError || !holdsAll(temporary, m_values))
        return QStringLiteral("the settings could not be written");
    // Without a value QSettings writes no file at all: the settings are empty.
    QFile written(temporary);
    if (written.exists() && !written.open(QIODevice::ReadOnly))
        return written.errorString();
    QString reason;
    if (WholeFile::write(m_path, written.isOpen() ? written.readAll() : QByteArray(), &reason) !=
        WholeFile::Result::written)
        return reason;
    return std::nullopt;
}
