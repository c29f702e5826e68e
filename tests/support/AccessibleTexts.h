#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The environment that turns the app's accessibility bridge on, so that a
// test can read what it shows through accessibleTexts.
QProcessEnvironment accessibleEnvironment();

// What the app shows a screen reader: the name and description of each
// accessible object of the process `pid`, read over the session's
// accessibility bus. Popups (menus) are not in the tree.
QStringList accessibleTexts(qint64 pid);
