/*
 * Checks when the callback given to continueLater runs and what the returned future reports: a
 * later run through the event loop, a cancelled future when the context object dies first, and the
 * original exception when the work failed.
 */
#include "Support/FutureContinuation.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

// Work already done when the continuation is attached: it runs from the
// event loop afterwards, not inside the call.
TEST(FutureContinuation, RunsLaterEvenWhenTheWorkIsAlreadyDone) {
    QObject context;
    int seen = 0;
    QFuture<int> next = continueLater(QtFuture::makeReadyFuture(41), &context, [&](int value) {
        seen = value;
        return value + 1;
    });
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(next.isFinished());
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.isFinished(); }, 5000));
    EXPECT_EQ(seen, 41);
    EXPECT_EQ(next.result(), 42);
}

TEST(FutureContinuation, NothingRunsOnceTheContextIsGone) {
    bool called = false;
    QFuture<void> next;
    {
        QObject context;
        next = continueLater(QtFuture::makeReadyFuture(1), &context, [&](int) { called = true; });
    }
    // Delivers whatever is still queued: a callback that outlived its context would run here and
    // set called.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(next.isFinished());
    EXPECT_TRUE(next.isCanceled());
}

TEST(FutureContinuation, TheWorksExceptionReachesTheReturnedFuture) {
    QObject context;
    // The work has failed before the continuation is attached. The callback takes a plain int, so
    // there is no value to hand it.
    QFutureInterface<int> failing;
    failing.reportStarted();
    failing.reportException(std::make_exception_ptr(std::runtime_error("broken")));
    failing.reportFinished();
    bool called = false;
    QFuture<int> next = continueLater(failing.future(), &context, [&](int v) {
        called = true;
        return v;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return next.isFinished(); }, 5000));
    EXPECT_FALSE(called);
    EXPECT_THROW(next.result(), std::runtime_error);
}
