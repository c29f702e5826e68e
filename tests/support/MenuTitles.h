#pragma once

#include <QAction>
#include <QMenu>
#include <QStringList>

// The menu as a list of titles, "-" for a separator.
inline QStringList titles(const QMenu* menu) {
    QStringList out;
    for (const QAction* action : menu->actions())
        out << (action->isSeparator() ? QString("-") : action->text());
    return out;
}
