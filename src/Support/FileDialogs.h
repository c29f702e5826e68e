#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// Every file dialog of the application is made here, so that they all behave
// alike: Qt's own dialog on every desktop, deleted once closed, window-modal
// on the window it belongs to (never application-modal: a hotkey must still
// get a working selector). Each is returned unshown.
namespace FileDialogs {

inline const QString chooseFolderTitle = QStringLiteral("Choose a Folder");

// One existing file matching `nameFilter`. It starts in the folder of the
// last file picked in such a dialog, else in Pictures, else in the home
// folder; never in whatever folder the process was started from.
QFileDialog* openFile(QWidget* parent, const QString& nameFilter);

// A folder, starting in `start`; confirmed with "Choose".
QFileDialog* chooseFolder(QWidget* parent, const QString& start);

// A new file's name, starting in `folder`.
QFileDialog* saveFile(QWidget* parent, const QString& folder);

// Where an open dialog starts: `last` while it is a folder, else `pictures`
// while it is one, else `home`.
QString startFolder(const QString& last, const QString& pictures, const QString& home);

} // namespace FileDialogs
