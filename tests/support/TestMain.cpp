#include <QApplication>

#include <gtest/gtest.h>

// Widgets, pixmaps and the clipboard need a QApplication; the platform comes
// from QT_QPA_PLATFORM (offscreen for unit tests, xcb under the X11 harness).
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Corvilant"));
    QApplication::setApplicationName(QStringLiteral("Corvilant"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
