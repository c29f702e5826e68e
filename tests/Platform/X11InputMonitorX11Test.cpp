#include "Platform/X11Connection.h"
#include "Platform/X11InputMonitor.h"
#include "support/QtPrinting.h"

#include <QCursor>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Press = InputMonitor::Press;

void xdotool(const QStringList& args) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0);
}

// Presses made by another client reach the monitor whatever has the focus;
// only buttons 1 and 3 count as clicks, only Escape as Escape.
TEST(X11InputMonitor, ReportsPressesOfOtherClients) {
    ASSERT_TRUE(X11Connection::available());
    // Clicks land on a window of ours, not on the desktop, whose menus and
    // wheel bindings would act on them.
    QWidget target(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    target.setGeometry(100, 100, 200, 200);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QCursor::setPos(200, 200);
    X11InputMonitor monitor;
    QList<Press> seen;
    QObject::connect(&monitor, &InputMonitor::pressed, [&](Press p) { seen.append(p); });
    ASSERT_TRUE(monitor.start());

    struct Case {
        QStringList args;
        Press press;
    };
    const Case cases[] = {
        {{"click", "1"}, Press::leftButton},   {{"click", "3"}, Press::rightButton},
        {{"click", "2"}, Press::otherButton},  {{"click", "5"}, Press::otherButton},
        {{"key", "Escape"}, Press::escapeKey}, {{"key", "a"}, Press::otherKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        seen.clear();
        xdotool(c.args);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 3000));
        QTest::qWait(30);
        EXPECT_EQ(seen, QList<Press>{c.press});
    }

    monitor.stop();
    seen.clear();
    xdotool({"click", "1"});
    QTest::qWait(200);
    EXPECT_TRUE(seen.isEmpty());
    // Watching again works, and stopping twice is harmless.
    ASSERT_TRUE(monitor.start());
    xdotool({"key", "Escape"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen == QList<Press>{Press::escapeKey}; }, 3000));
    monitor.stop();
    monitor.stop();
}

} // namespace
