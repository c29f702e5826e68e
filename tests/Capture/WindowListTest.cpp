/*
 * Checks which windows WindowList keeps and which one it calls active, without asking the window
 * system. Each test fills a FakeSource with made-up descriptions and passes it to onScreen() or
 * activeWindow(). window() builds a description that passes the filter, so a table case changes
 * one property and shows what that alone does.
 */
#include "Capture/WindowList.h"

#include "support/QtPrinting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class FakeSource : public WindowListSource {
public:
    QList<WindowDescription> list;
    std::optional<qint32> front;
    QList<WindowDescription> windows() override { return list; }
    std::optional<qint32> frontmostPID() override { return front; }
};

// applicationPid() is static and needs no application object, so it can initialise a constant
// before main() runs.
const qint32 self = qint32(QCoreApplication::applicationPid());

// Leaves alpha unset; the "plain" case relies on such a window being kept.
WindowDescription window(quint32 n, qint32 pid, QRectF bounds = QRectF(0, 0, 100, 100)) {
    WindowDescription d;
    d.number = n;
    d.ownerPID = pid;
    d.layer = 0;
    d.bounds = bounds;
    return d;
}

} // namespace

TEST(WindowList, KeepsOrdinaryWindowsOfOthersInOrder) {
    struct Case {
        const char* name;
        WindowDescription d;
        bool kept;
    };
    // Every call changes a fresh description, so one case cannot affect the next. The parameter is
    // a plain function pointer, so the lambdas passed in must not capture.
    auto with = [](void (*change)(WindowDescription&)) {
        WindowDescription d = window(7, 4242);
        change(d);
        return d;
    };
    const Case cases[] = {
        {"plain", window(7, 4242), true},
        {"own window", window(7, self), false},
        {"no owner", with([](WindowDescription& d) { d.ownerPID.reset(); }), false},
        {"no number", with([](WindowDescription& d) { d.number.reset(); }), false},
        {"no layer", with([](WindowDescription& d) { d.layer.reset(); }), false},
        {"dock layer", with([](WindowDescription& d) { d.layer = 20; }), false},
        {"fully transparent", with([](WindowDescription& d) { d.alpha = 0.0; }), false},
        {"half transparent", with([](WindowDescription& d) { d.alpha = 0.5; }), true},
        {"39 wide", with([](WindowDescription& d) { d.bounds = QRectF(5, 5, 39, 300); }), false},
        {"39.9 high", with([](WindowDescription& d) { d.bounds = QRectF(5, 5, 300, 39.9); }), false},
        {"40 square", with([](WindowDescription& d) { d.bounds = QRectF(-50, 10, 40, 40); }), true},
        {"no bounds", with([](WindowDescription& d) { d.bounds.reset(); }), false},
    };
    for (const Case& c : cases) {
        FakeSource source;
        source.list = {c.d};
        const QList<WindowInfo> got = WindowList::onScreen(source);
        EXPECT_EQ(got.size(), c.kept ? 1 : 0) << c.name;
        if (c.kept && !got.isEmpty()) {
            // Only kept cases get here, and all of those have bounds, so the dereference is valid;
            // "no bounds" stops at the condition above.
            EXPECT_EQ(got.first(), (WindowInfo{7, 4242, *c.d.bounds, {}})) << c.name;
        }
    }

    FakeSource source;
    // Our own window sits in the middle: 3, 1, 2 must become 3, 2, which neither sorting by number
    // nor reversing would give.
    source.list = {window(3, 11), window(1, self), window(2, 12)};
    const QList<WindowInfo> got = WindowList::onScreen(source);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].id, 3u);
    EXPECT_EQ(got[1].id, 2u);
}

TEST(WindowList, ActiveWindowPrefersTheFrontmostApplication) {
    struct Case {
        const char* name;
        std::optional<qint32> front;
        std::optional<quint32> expected;
    };
    const Case cases[] = {
        {"front app owns the second window", 12, 2},
        {"front app owns nothing listed", 99, 3},
        {"we are in front", self, 3},
        {"nothing is active", std::nullopt, 3},
    };
    for (const Case& c : cases) {
        FakeSource source;
        // Process 12 owns both 2 and 4, and the one listed first must win. In the other cases the
        // front process owns nothing here, so the first window of the list, 3, is expected.
        source.list = {window(3, 11), window(2, 12), window(4, 12)};
        source.front = c.front;
        const auto got = WindowList::activeWindow(source);
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(got->id, *c.expected) << c.name;
    }
    FakeSource empty;
    // A known front process does not help when nothing is listed.
    empty.front = 12;
    EXPECT_FALSE(WindowList::activeWindow(empty));
}
