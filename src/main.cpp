#include "App/AppDelegate.h"
#include "Support/AppIcon.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvilant"));
    QApplication::setApplicationName(QStringLiteral("Corvilant"));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIcon::name));
    // Every window of ours shows it.
    QApplication::setWindowIcon(AppIcon::icon());
    AppDelegate delegate;
    // A tray application: no window at start, and closing the last one never quits.
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    if (const std::optional<int> status = delegate.applicationWillFinishLaunching())
        return *status;
    return app.exec();
}
