/*
 * Builds the open, save and folder dialogs on one common base, make(). Only the open dialog takes
 * part in the remembered folder: it reads lastFolder() when made and writes it when a file is
 * selected, so the next one starts there. The caller shows the dialog and must not use the pointer
 * after closing, which deletes it.
 */
#include "Support/FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace FileDialogs {

namespace {

// Where the last file picked in an open dialog lay; this session only.
QString& lastFolder() {
    static QString folder;
    return folder;
}

QFileDialog* make(QWidget* parent, const QString& folder) {
    // Parented to the top-level window, so modality blocks that window, and the dialog is
    // destroyed with it if the window goes first.
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, QString(), folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Ours everywhere: a desktop's own dialog may pick its start folder itself.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    return dialog;
}

} // namespace

QString startFolder(const QString& last, const QString& pictures, const QString& home) {
    // The remembered folder may have been removed since, hence the check on disk at each call;
    // home is returned unchecked.
    for (const QString& folder : {last, pictures})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return home;
}

QFileDialog* openFile(QWidget* parent, const QString& nameFilter) {
    QFileDialog* dialog = make(
        parent, startFolder(lastFolder(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                            QDir::homePath()));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter);
    QObject::connect(dialog, &QFileDialog::fileSelected, [](const QString& path) {
        if (!path.isEmpty())
            lastFolder() = QFileInfo(path).absolutePath();
    });
    return dialog;
}

QFileDialog* chooseFolder(QWidget* parent, const QString& start) {
    QFileDialog* dialog = make(parent, start);
    dialog->setWindowTitle(chooseFolderTitle);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Choose"));
    return dialog;
}

QFileDialog* saveFile(QWidget* parent, const QString& folder) {
    QFileDialog* dialog = make(parent, folder);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Accepts a name that does not exist yet, which ExistingFile would refuse.
    dialog->setFileMode(QFileDialog::AnyFile);
    return dialog;
}

} // namespace FileDialogs
