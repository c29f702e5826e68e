#pragma once

#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

#include <vector>

// The environment that turns the app's accessibility bridge on, so that a
// test can read what it shows through accessibleTexts.
QProcessEnvironment accessibleEnvironment();

// What the app shows a screen reader: the name and description of each
// accessible object of the process `pid`, read over the session's
// accessibility bus. Popups (menus) are not in the tree.
QStringList accessibleTexts(qint64 pid);

// One accessible object of the app as a screen reader sees it: its texts,
// where it is on the screen and whether it shows, and its place in the tree.
struct AccessibleObject {
    QString name;
    QString description;
    QRect extents;
    bool showing = false;
    int parent = -1; // index into the list; -1 for a root
    int children = 0;
};

// The accessible objects of the process `pid`, parents before children.
std::vector<AccessibleObject> accessibleObjects(qint64 pid);
