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
// only buttons 1 and 3 count as clicks, only Escape as Escape. A click tells
// whether it landed in a window of ours.
TEST(X11InputMonitor, ReportsPressesOfOtherClients) {
    ASSERT_TRUE(X11Connection::available());
    // Clicks land on windows, ours and another application's, never on the
    // desktop, whose menus and wheel bindings would act on them.
    QWidget target(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    target.setGeometry(100, 100, 200, 200);
    target.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(TEST_BINARY_DIR "/scroll_page"), {"400", "100"});
    ASSERT_TRUE(other.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.readAllStandardOutput().contains("ready"); }, 10000));
    X11InputMonitor monitor;
    QList<std::pair<Press, bool>> seen;
    QObject::connect(&monitor, &InputMonitor::pressed, [&](Press p, bool own) { seen.append({p, own}); });
    ASSERT_TRUE(monitor.start());

    struct Case {
        QPoint at;
        QStringList args;
        Press press;
        bool own;
    };
    const Case cases[] = {
        {{200, 200}, {"click", "1"}, Press::leftButton, true},
        {{200, 200}, {"click", "3"}, Press::rightButton, true},
        {{500, 200}, {"click", "1"}, Press::leftButton, false},
        {{500, 200}, {"click", "3"}, Press::rightButton, false},
        {{200, 200}, {"click", "2"}, Press::otherButton, false},
        {{200, 200}, {"click", "5"}, Press::otherButton, false},
        {{200, 200}, {"key", "Escape"}, Press::escapeKey, false},
        {{200, 200}, {"key", "a"}, Press::otherKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString() + " at " + std::to_string(c.at.x()));
        QCursor::setPos(c.at);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == c.at; }, 2000));
        seen.clear();
        xdotool(c.args);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 3000));
        QTest::qWait(30);
        EXPECT_EQ(seen, (QList<std::pair<Press, bool>>{{c.press, c.own}}));
    }
    other.kill();
    other.waitForFinished(5000);

    monitor.stop();
    seen.clear();
    xdotool({"click", "1"});
    QTest::qWait(200);
    EXPECT_TRUE(seen.isEmpty());
    // Watching again works, and stopping twice is harmless.
    ASSERT_TRUE(monitor.start());
    xdotool({"key", "Escape"});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return seen == (QList<std::pair<Press, bool>>{{Press::escapeKey, false}}); }, 3000));
    monitor.stop();
    monitor.stop();
}

} // namespace
