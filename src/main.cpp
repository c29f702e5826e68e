#include "App/AppDelegate.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvilant"));
    QApplication::setApplicationName(QStringLiteral("Corvilant"));
    QApplication::setDesktopFileName(QStringLiteral("org.corvilant.Corvilant"));
    AppDelegate delegate;
    // A tray application: no window at start, and closing the last one never quits.
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    if (const std::optional<int> status = delegate.applicationWillFinishLaunching())
        return *status;
    return app.exec();
}
