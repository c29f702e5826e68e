#pragma once

#include <QString>
#include <QStringList>

// The texts of one onboarding window. In a step, a span between double
// asterisks is shown in bold.
struct PermissionCopy {
    QString title;
    QString message; // may hold a line break
    QString permissionName;
    QStringList steps;
    bool needsRelaunch = false;
    QString doneTitle;
    // The main button while access is missing. Nothing here opens a privacy
    // pane, so the button checks the permission again.
    QString requestTitle;

    // Capture needs an X11 session: missing only in a Wayland session.
    static const PermissionCopy& screenRecording();
    // Scrolling capture needs the XTEST and XInput 2 extensions.
    static const PermissionCopy& accessibility();

    // The step as rich text: escaped, with **bold** spans.
    static QString stepHtml(const QString& step);
};
