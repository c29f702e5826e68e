// The editor window's level under a real window manager.
#include "EditorTestSupport.h"

#include "Platform/X11Connection.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Reads the property from the X server through the xprop tool, so the checks see what the window
// manager set on the native window and not Qt's own flags.
QString netWmState(QWidget* window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_STATE")});
    xprop.waitForFinished(5000);
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

} // namespace

TEST(EditorWindowX11Test, AlwaysOnTopChangesInPlaceOnTheMappedWindow) {
    ASSERT_TRUE(X11Connection::available());
    EditorWindowFixture f;
    f.open();
    QWidget* window = f.controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    // Taken before the switch: Qt can build a new native window when window flags change, and a
    // differing id would show that.
    const WId id = window->winId();
    EXPECT_FALSE(netWmState(window).contains(QLatin1String("_NET_WM_STATE_ABOVE")));

    f.controller->setAlwaysOnTop(true);
    // The window manager sets the state asynchronously, so it is polled for up to 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return netWmState(window).contains(QLatin1String("_NET_WM_STATE_ABOVE")); }, 10000));
    EXPECT_TRUE(window->isVisible()) << "the window was not unmapped";
    EXPECT_EQ(window->winId(), id);

    f.controller->setAlwaysOnTop(false);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !netWmState(window).contains(QLatin1String("_NET_WM_STATE_ABOVE")); }, 10000));

    // Closed and opened again, the window keeps the level last chosen.
    f.controller->setAlwaysOnTop(true);
    window->close();
    // The close has to take effect before the document is opened again. The same window pointer is
    // used afterwards, so the test relies on closing not deleting the widget.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.controller->hasDocument(); }, 5000));
    f.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return netWmState(window).contains(QLatin1String("_NET_WM_STATE_ABOVE")); }, 10000));
}
