#include "Support/WindowActivation.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Under a real window manager: the window comes up active, and a window that
// lost the focus right after is activated once more.
TEST(WindowActivation, BringsTheWindowForwardAndRetriesOnce) {
    QWidget first;
    first.setWindowTitle(QStringLiteral("first"));
    first.resize(300, 200);
    QWidget second;
    second.setWindowTitle(QStringLiteral("second"));
    second.resize(300, 200);

    WindowActivation::bringToFront(&first);
    QTRY_VERIFY_WITH_TIMEOUT(first.isActiveWindow(), 10000);

    WindowActivation::bringToFront(&second);
    // Something else takes the focus within the retry's delay.
    first.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(second.isActiveWindow(), 10000);

    // A window closed before the retry stays closed.
    WindowActivation::bringToFront(&first);
    first.close();
    QTest::qWait(WindowActivation::retryMs * 3);
    EXPECT_FALSE(first.isVisible());
}

} // namespace
