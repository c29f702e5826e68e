/*
 * Supplies the fixed texts of the two onboarding windows and turns a step's bold markers into rich
 * text. Both sets are built on first use and shared by reference, while stepHtml converts one step
 * at a time when a row is made.
 */
#include "App/PermissionCopy.h"

// The values are matched to the fields by position. Most are strings, so two in the wrong order
// would still compile and show up in the wrong place.
const PermissionCopy& PermissionCopy::screenRecording() {
    static const PermissionCopy copy{
        QStringLiteral("Welcome to Corvilant"),
        QStringLiteral("Corvilant needs an X11 session to capture\nwhat is on your display. Everything stays on "
                       "this computer."),
        QStringLiteral("Screen Recording"),
        {QStringLiteral("Save your work and log out of this **Wayland** session."),
         QStringLiteral("Choose an **X11** (Xorg) session when you log in again."),
         QStringLiteral("Start **Corvilant** again, or relaunch from here.")},
        true,
        QStringLiteral("Start Using Corvilant"),
        QStringLiteral("Check Again"),
    };
    return copy;
}

const PermissionCopy& PermissionCopy::accessibility() {
    static const PermissionCopy copy{
        QStringLiteral("Allow Scrolling Capture"),
        QStringLiteral("To capture a long page, Corvilant scrolls it for you.\nIt sends those scroll events through "
                       "XTEST and XInput 2."),
        QStringLiteral("Accessibility"),
        {QStringLiteral("Click **Check Again** below."),
         QStringLiteral("If not, enable **XTEST** and **XInput 2** in your X server."),
         QStringLiteral("Come back here — the status updates by itself.")},
        false,
        QStringLiteral("Continue"),
        QStringLiteral("Check Again"),
    };
    return copy;
}

QString PermissionCopy::stepHtml(const QString& step) {
    // Empty parts are kept, which the odd and even count relies on: "**X**" splits into "", "X"
    // and "", so X is still part 1 and becomes bold. "a**b" gives two parts and comes out
    // unchanged.
    const QStringList parts = step.split(QStringLiteral("**"));
    QString html;
    for (int i = 0; i < parts.size(); ++i) {
        // Escaping comes before the tags are added, so a "<" in a step appears as text while the
        // bold tags still work.
        const QString text = parts.at(i).toHtmlEscaped();
        // Odd parts sit between a pair of markers; a lone trailing marker
        // stays as written.
        if (i % 2 == 1 && i < parts.size() - 1)
            html += QStringLiteral("<b>") + text + QStringLiteral("</b>");
        else if (i % 2 == 1)
            html += QStringLiteral("**") + text;
        else
            html += text;
    }
    return html;
}
