/*
 * Encodes a capture and puts it on disk in one of three ways: under the first free name in the
 * default folder, at a path picked in a dialog, or in a private temporary folder for drags. Each
 * way reads the settings once at its start and encodes before it creates a file or folder, so an
 * image that cannot be encoded leaves the disk as it was. The outcome travels as a SaveResult with
 * a path or an error. Writing, removing and cleaning temporary files all depend on the same root
 * folder.
 */
#include "Output/SaveService.h"

#include "Output/ImageEncoder.h"
#include "Settings/SettingsStore.h"
#include "Support/FileDialogs.h"
#include "Support/WholeFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUuid>

#include <filesystem>
#include <system_error>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcSave, "corvilant.save")

namespace {

const QString cannotEncode = QStringLiteral("the image could not be encoded");

// Makes the folder and its parents; the system's reason when that fails.
std::optional<QString> makeFolder(const QString& folder) {
    // With an error_code the call reports a failure instead of throwing. The directory check after
    // it covers a path that gave no error and still is not a folder.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (!error && QFileInfo(folder).isDir())
        return std::nullopt;
    return error ? QString::fromStdString(error.message()) : QStringLiteral("Not a directory");
}

// Hands the result back unchanged, so a caller can wrap the save itself in this call.
SaveResult logged(SaveResult result, const QString& where) {
    if (!result)
        qCWarning(lcSave, "Couldn't save the image to %s: %s", qUtf8Printable(where),
                  qUtf8Printable(result.reason()));
    return result;
}

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// A directory (not a link to one) that belongs to this user.
bool isOwnDirectory(const QFileInfo& info) {
    return !info.isSymLink() && info.isDir() && info.ownerId() == uint(geteuid());
}

// Makes `path` a directory only this user can enter; refuses anything
// already there that is a link, not a directory, or not ours.
bool ensurePrivateDirectory(const QString& path) {
    const QFileInfo parent(QFileInfo(path).absolutePath());
    if (!parent.isDir() && !QDir().mkpath(parent.absoluteFilePath()))
        return false;
    // The result is ignored because mkdir also fails when the directory is already there; the
    // ownership check below decides for both cases.
    QDir().mkdir(path, ownerOnly);
    const QFileInfo info(path);
    if (!isOwnDirectory(info))
        return false;
    constexpr QFile::Permissions groupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // A directory of ours with wider access is narrowed, not refused: 0755 becomes 0700.
    if (info.permissions() & groupOrOther)
        return QFile::setPermissions(path, ownerOnly);
    return true;
}

// A taken name is kept apart from other failures to create, since it is the one outcome that
// saveInto() answers by trying another name.
enum class Creation { written, exists, cannotCreate, cannotWrite };

// Creates `path` exclusively (O_EXCL: an existing file or any symbolic link
// there, dangling or not, makes it fail) and writes `bytes` into it. A file
// left incomplete is removed. `reason` gets the system's word for a failure.
Creation writeNewFile(const QString& path, const QByteArray& bytes, QString* reason = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QFileInfo info(path);
        if (reason)
            *reason = file.errorString();
        // exists() follows links and is false for a dangling one, so links are asked about
        // separately. Reporting a folder without write access as exists would keep saveInto()
        // counting without end.
        return info.exists() || info.isSymLink() ? Creation::exists : Creation::cannotCreate;
    }
    // QFile buffers what it is given, so a full disk may show up only at the flush.
    const bool complete = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!complete || file.error() != QFileDevice::NoError) {
        if (reason)
            *reason = file.errorString();
        // The exclusive open succeeded, so this file was created here and removing it cannot cost
        // anyone an earlier one.
        file.remove();
        return Creation::cannotWrite;
    }
    return Creation::written;
}

void removeTree(const QString& path) {
    const QFileInfo info(path);
    // isDir() follows links, so the link test has to come first; otherwise the recursion would
    // empty the folder a link points to.
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(path); // a link itself, never its target
        return;
    }
    // Hidden and system entries are listed too, because rmdir removes only an empty folder and one
    // missed entry would keep it.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        removeTree(entry.absoluteFilePath());
    QDir().rmdir(path);
}

// The dialog's filter list and its preselected filter both come from here, since the selection has
// to match a list entry's text.
QString nameFilter(ImageFormat format) {
    switch (format) {
    case ImageFormat::png:
        return QStringLiteral("PNG Image (*.png)");
    case ImageFormat::jpeg:
        return QStringLiteral("JPEG Image (*.jpg *.jpeg)");
    case ImageFormat::heic:
        return QStringLiteral("HEIC Image (*.heic)");
    }
    return {};
}

} // namespace

SaveSettings SaveSettings::from(const AppSettings& settings) {
    return {settings.saveFolderPath, settings.imageFormat, settings.jpegQuality, settings.filenameTemplate};
}

SaveService::SaveService(Settings settings) : m_settings(std::move(settings)) {}

// Holds a reference to the store, which must outlive this service. Settings are fetched anew for
// each operation, so changes apply from the next save on.
SaveService::SaveService(const SettingsStore& store)
    : m_settings([&store] { return SaveSettings::from(store.settings()); }) {}

QString SaveService::defaultFolder() const {
    return defaultFolder(m_settings());
}

QString SaveService::defaultFolder(const SaveSettings& settings) {
    // A relative or empty path would resolve against whatever the current
    // directory happens to be.
    if (settings.saveFolderPath && QDir::isAbsolutePath(*settings.saveFolderPath))
        return QDir::cleanPath(*settings.saveFolderPath);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty())
        return desktop;
    return QDir::homePath();
}

SaveResult SaveService::saveToDefaultFolder(const CapturedImage& image) const {
    // The folder, format and name all come from this one copy; a change during the save cannot mix
    // old and new settings.
    const SaveSettings settings = m_settings();
    const QString folder = defaultFolder(settings);
    return logged(saveInto(folder, image, settings), folder);
}

SaveResult SaveService::saveInto(const QString& folder, const CapturedImage& image,
                                 const SaveSettings& settings) {
    const std::optional<QByteArray> bytes =
        ImageEncoder::encode(image, settings.imageFormat, settings.jpegQuality);
    if (!bytes)
        return SaveResult::failed(SaveError::cannotWrite, cannotEncode);
    if (const std::optional<QString> reason = makeFolder(folder))
        return SaveResult::failed(SaveError::cannotCreateFolder, *reason);
    // Rendered once, so the time in the name stays the same while numbers are tried.
    const QString base = FilenameTemplate::renderNow(settings.filenameTemplate);
    const QString extension = QLatin1Char('.') + ImageFormats::fileExtension(settings.imageFormat);
    const QDir dir(folder);
    // With "Shot" and "Shot 2" taken, the third round writes "Shot 3". The exclusive creation is
    // itself the test for a free name, which leaves no gap in which another program's file could
    // be overwritten.
    for (qint64 counter = 1;; ++counter) {
        const QString name = counter == 1 ? base : base + QLatin1Char(' ') + QString::number(counter);
        const QString path = dir.absoluteFilePath(name + extension);
        QString reason;
        switch (writeNewFile(path, *bytes, &reason)) {
        case Creation::written:
            return SaveResult::written(path);
        case Creation::exists:
            continue;
        case Creation::cannotCreate:
            return SaveResult::failed(SaveError::cannotCreateFile, reason);
        case Creation::cannotWrite:
            return SaveResult::failed(SaveError::cannotWrite, reason);
        }
    }
}

// Returns as soon as the dialog is open; the writing happens when it finishes. The completion,
// which may be empty, gets the saved path, or nothing both when the user cancels and when the save
// fails.
void SaveService::saveAs(const CapturedImage& image, QWidget* attachedTo,
                         std::function<void(std::optional<QString>)> completion) const {
    // Format and quality as they are now apply to this dialog.
    const SaveSettings settings = m_settings();
    const QString extension = ImageFormats::fileExtension(settings.imageFormat);

    QFileDialog* dialog = FileDialogs::saveFile(attachedTo, defaultFolder(settings));
    QStringList filters;
    for (ImageFormat format : ImageFormats::all)
        filters << nameFilter(format);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(nameFilter(settings.imageFormat));
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(FilenameTemplate::renderNow(settings.filenameTemplate) + QLatin1Char('.') + extension);

    // The handler holds its own copies of the image and settings and does not use the service,
    // which may be gone by the time the dialog closes.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, image, settings, completion](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty() || files.first().isEmpty()) {
            if (completion)
                completion(std::nullopt);
            return;
        }
        const QString path = files.first();
        // The extension of the chosen path wins over the configured format: with PNG configured,
        // "a.JPG" is written as JPEG, while "a.txt" keeps its name and holds PNG data.
        const ImageFormat format =
            ImageFormats::fromFileExtension(QFileInfo(path).suffix()).value_or(settings.imageFormat);
        const SaveResult saved = logged(write(image, path, format, settings.jpegQuality), path);
        if (!saved)
            QApplication::beep();
        if (completion)
            completion(saved ? std::optional<QString>(saved.path()) : std::nullopt);
    });
    dialog->open();
}

// Gives each file a folder of its own under the temporary root, so it can carry the plain template
// name without a number even when two are made in the same second. removeTemporaryFile() relies on
// this root, folder, file layout.
SaveResult SaveService::writeTemporaryFile(const CapturedImage& image) const {
    const SaveSettings settings = m_settings();
    const std::optional<QByteArray> bytes =
        ImageEncoder::encode(image, settings.imageFormat, settings.jpegQuality);
    if (!bytes)
        return SaveResult::failed(SaveError::cannotWrite);
    const QString root = temporaryFolder();
    if (root.isEmpty() || !ensurePrivateDirectory(root))
        return SaveResult::failed(SaveError::cannotCreateFolder);
    const QString folder =
        QDir(root).absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // mkdir fails on an existing folder, so going on means that this one is new and empty.
    if (!QDir().mkdir(folder, ownerOnly))
        return SaveResult::failed(SaveError::cannotCreateFolder);
    const QString path =
        QDir(folder).absoluteFilePath(FilenameTemplate::renderNow(settings.filenameTemplate) +
                                      QLatin1Char('.') + ImageFormats::fileExtension(settings.imageFormat));
    switch (writeNewFile(path, *bytes)) {
    case Creation::written:
        return SaveResult::written(path);
    case Creation::exists:
    case Creation::cannotCreate:
        return SaveResult::failed(SaveError::cannotCreateFile);
    case Creation::cannotWrite:
        break;
    }
    return SaveResult::failed(SaveError::cannotWrite);
}

// Prefers the session's runtime directory if it is absolute and belongs to this user, then the
// cache location. An empty result means there is no usable place, and callers must test for it
// before building paths.
QString SaveService::temporaryFolder() {
    static const QString name = QStringLiteral("Corvilant Drag");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isOwnDirectory(QFileInfo(runtime)))
        return QDir(runtime).absoluteFilePath(name);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (QDir::isAbsolutePath(cache))
        return QDir(cache).absoluteFilePath(name);
    return {};
}

// Clears what accepted drags leave behind, since FileDrag::run removes only the files nobody took.
// The whole root goes, so a file still being fetched by its receiver would go with it.
void SaveService::cleanTemporaryFiles() {
    const QString root = temporaryFolder();
    if (root.isEmpty())
        return;
    const QFileInfo info(root);
    // A link in place of the root is itself removed, and what it points to stays.
    if (info.isSymLink()) {
        QFile::remove(root);
        return;
    }
    if (isOwnDirectory(info))
        removeTree(root);
}

void SaveService::removeTemporaryFile(const QString& path) {
    const QString root = temporaryFolder();
    if (root.isEmpty())
        return;
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // Accepts just a regular file exactly two levels below the root: root/X/a.png passes, while
    // root/a.png and root/X/Y/a.png are left alone. A wrong path therefore cannot delete a user's
    // saved image.
    if (QFileInfo(folder).absolutePath() != QDir::cleanPath(root) || file.isSymLink() || !file.isFile())
        return;
    QFile::remove(file.absoluteFilePath());
    // Does nothing if the folder still holds something else.
    QDir().rmdir(folder);
}

SaveResult SaveService::write(const CapturedImage& image, const QString& path, ImageFormat format,
                              double quality) {
    // Encoded before the path is touched, so a failure here leaves a file already at that path as
    // it was.
    const std::optional<QByteArray> bytes = ImageEncoder::encode(image, format, quality);
    if (!bytes)
        return SaveResult::failed(SaveError::cannotWrite, cannotEncode);
    QString reason;
    switch (WholeFile::write(path, *bytes, &reason)) {
    case WholeFile::Result::written:
        return SaveResult::written(QFileInfo(path).absoluteFilePath());
    case WholeFile::Result::cannotCreate:
        return SaveResult::failed(SaveError::cannotCreateFile, reason);
    case WholeFile::Result::cannotWrite:
        break;
    }
    return SaveResult::failed(SaveError::cannotWrite, reason);
}
