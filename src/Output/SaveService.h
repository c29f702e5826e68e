#pragma once

#include "Capture/CapturedImage.h"
#include "Output/FilenameTemplate.h"
#include "Output/ImageFormat.h"
#include "Settings/AppSettings.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class SettingsStore;

// The settings saving reads, under the field names of the settings record.
struct SaveSettings {
    std::optional<QString> saveFolderPath; // absent: the Desktop
    ImageFormat imageFormat = ImageFormat::png;
    double jpegQuality = 0.9; // JPEG and HEIC alike
    QString filenameTemplate = QString::fromLatin1(FilenameTemplate::defaultTemplate);

    static SaveSettings from(const AppSettings& settings);
};

enum class SaveError {
    cannotCreateFolder, // the target folder could not be made
    cannotCreateFile,   // no file could be created at the path
    cannotWrite,        // encoding or writing the file failed
};

// The file a save wrote, or why there is none.
class SaveResult {
public:
    static SaveResult written(QString path) { return SaveResult(std::move(path), std::nullopt); }
    static SaveResult failed(SaveError error, QString reason = {}) {
        SaveResult result({}, error);
        result.m_reason = std::move(reason);
        return result;
    }

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    // The absolute path of the file written; empty on failure.
    const QString& path() const { return m_path; }
    std::optional<SaveError> error() const { return m_error; }
    // Why it failed, as the system put it ("Permission denied"); may be empty.
    const QString& reason() const { return m_reason; }

private:
    SaveResult(QString path, std::optional<SaveError> error) : m_path(std::move(path)), m_error(error) {}
    QString m_path;
    std::optional<SaveError> m_error;
    QString m_reason;
};

// Writes images into the default folder, through a save dialog, or into a
// private temporary folder for dragging out as a file. The settings are read
// afresh at every operation.
class SaveService {
public:
    using Settings = std::function<SaveSettings()>;

    explicit SaveService(Settings settings);
    // Reads the store's current record at every operation; the store must
    // outlive the service.
    explicit SaveService(const SettingsStore& store);

    // The folder for saved images: the stored path when it is absolute, else
    // the Desktop, else the home folder.
    QString defaultFolder() const;
    static QString defaultFolder(const SaveSettings& settings);

    // Writes into the default folder (created when missing) under the
    // template's name, adding " 2", " 3" … while the name is taken. Each file
    // is created exclusively, so nothing existing, nor a symbolic link's
    // target, is ever overwritten. A failure is logged with the folder and
    // the reason.
    SaveResult saveToDefaultFolder(const CapturedImage& image) const;

    // Shows a save dialog, window-modal on `attachedTo`'s window when given.
    // The completion gets the written file, or nothing when the user cancelled
    // or the write failed (which beeps and is logged with the path and the
    // reason). The format follows the chosen
    // extension, else the format set when the dialog opened.
    void saveAs(const CapturedImage& image, QWidget* attachedTo,
                std::function<void(std::optional<QString>)> completion) const;

    // Writes a file for a drag, in a fresh sub-folder of temporaryFolder().
    SaveResult writeTemporaryFile(const CapturedImage& image) const;

    // The per-user "Corvilant Drag" folder: in $XDG_RUNTIME_DIR when that is
    // ours, else in the cache location. Empty when neither is known.
    static QString temporaryFolder();

    // Removes temporaryFolder() with everything in it, removing symbolic
    // links themselves and never what they point to. Errors are ignored.
    static void cleanTemporaryFiles();

    // Removes one drag file written by writeTemporaryFile() and its own
    // folder; anything else, or a symbolic link, is left alone.
    static void removeTemporaryFile(const QString& path);

    // Encodes `image` and replaces whatever is at `path` only once the new
    // file is complete (a temporary file renamed over it).
    static SaveResult write(const CapturedImage& image, const QString& path, ImageFormat format,
                            double quality);

private:
    static SaveResult saveInto(const QString& folder, const CapturedImage& image,
                               const SaveSettings& settings);

    Settings m_settings;
};
