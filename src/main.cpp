#include "App/AppDelegate.h"
#include "App/StartupTrace.h"
#include "Support/AppIcon.h"

#include <QApplication>

int main(int argc, char** argv) {
    StartupTrace::mark("main");
    QApplication app(argc, argv);
    StartupTrace::mark("QApplication");
    StartupTrace::watchTrayIcon();
    QApplication::setOrganizationName(QStringLiteral("Corvilant"));
    QApplication::setApplicationName(QStringLiteral("Corvilant"));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIcon::name));
    // Every window of ours shows it.
    QApplication::setWindowIcon(AppIcon::icon());
    AppDelegate delegate;
    StartupTrace::mark("delegate");
    // A tray application: no window at start, and closing the last one never quits.
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    if (const std::optional<int> status = delegate.applicationWillFinishLaunching())
        return *status;
    StartupTrace::mark("will finish launching");
    return app.exec();
}
