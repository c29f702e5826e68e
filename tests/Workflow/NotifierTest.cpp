/*
 * Posts messages through a notifier and checks where each one ends up: on the in-app panel, at the
 * platform, or nowhere, depending on the style in force at that moment. The fake platform stores
 * the callbacks it is given, so a test decides when permission is answered and how a delivery
 * ended. With the notification style, the first post waits for the permission answer and later
 * ones go straight to delivery. A failure at either step brings up the panel instead.
 */
#include "Workflow/Notifier.h"

#include "Platform/Notifications.h"
#include "Workflow/ConfirmationHUD.h"

#include "support/QtPrinting.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Records what reaches the platform; the authorisation answer is given by hand.
struct FakeNotifications : Notifications {
    int authorizationRequests = 0;
    std::function<void(Failure)> pendingAnswer;
    QStringList delivered;
    // What each delivery reports; taken by the next one.
    std::function<void(Failure)> pendingOutcome;

    // Keeps the answer instead of calling it, so a test can look at the state between asking and
    // being answered.
    void requestAuthorization(std::function<void(Failure)> answer) override {
        ++authorizationRequests;
        pendingAnswer = std::move(answer);
    }
    void deliver(const QString& title, const std::optional<QString>& body, const QImage&,
                 std::function<void(Failure)> outcome) override {
        // The dash tells a missing body from an empty one: "Saved|-" against "Saved|".
        delivered << title + u'|' + body.value_or(QStringLiteral("-"));
        pendingOutcome = std::move(outcome);
    }
};

struct NotifierTest : ::testing::Test {
    ConfirmationHUD hud;
    FakeNotifications platform;
    ConfirmationStyle style = ConfirmationStyle::notification;
    // Declared last because members are built in order and this one uses the three above. The
    // lambda reads the style when called, so a test can change it between posts.
    Notifier notifier{hud, [this] { return style; }, &platform};
};

TEST_F(NotifierTest, StyleNoneShowsNothing) {
    style = ConfirmationStyle::none;
    notifier.post(QStringLiteral("Copied to Clipboard"));
    EXPECT_EQ(hud.panel(), nullptr);
    EXPECT_EQ(platform.authorizationRequests, 0);
    EXPECT_TRUE(platform.delivered.isEmpty());
}

TEST_F(NotifierTest, InAppShowsThePill) {
    style = ConfirmationStyle::inApp;
    notifier.post(QStringLiteral("Saved"), QStringLiteral("Shot.png"));
    ASSERT_NE(hud.panel(), nullptr);
    EXPECT_TRUE(hud.panel()->isVisible());
    EXPECT_TRUE(platform.delivered.isEmpty());
}

TEST_F(NotifierTest, FirstNotificationWaitsForTheAnswerThenEachPostDeliversOnce) {
    notifier.post(QStringLiteral("Saved"), QStringLiteral("Shot.png"));
    EXPECT_TRUE(notifier.askedForPermission());
    EXPECT_TRUE(platform.delivered.isEmpty());
    // Calling an empty std::function would throw, so the test stops here if nobody asked.
    ASSERT_TRUE(platform.pendingAnswer);
    platform.pendingAnswer(std::nullopt);
    EXPECT_EQ(platform.delivered, QStringList{QStringLiteral("Saved|Shot.png")});

    notifier.post(QStringLiteral("Copied to Clipboard"));
    notifier.post(QStringLiteral("Copied to Clipboard"));
    EXPECT_EQ(platform.authorizationRequests, 1);
    // The held post plus the two later ones; equal titles are not merged.
    EXPECT_EQ(platform.delivered.size(), 3);
    EXPECT_EQ(platform.delivered.last(), QStringLiteral("Copied to Clipboard|-"));
    EXPECT_EQ(hud.panel(), nullptr);
}

TEST_F(NotifierTest, WithoutAServerThePillShowsInsteadAndItIsNotAskedAgain) {
    notifier.post(QStringLiteral("First"));
    platform.pendingAnswer(QStringLiteral("no server"));
    EXPECT_TRUE(platform.delivered.isEmpty());
    ASSERT_NE(hud.panel(), nullptr);
    EXPECT_TRUE(hud.panel()->isVisible());
    // Hidden by hand so that the visibility checks below speak only for the second and third
    // posts.
    hud.panel()->hide();

    notifier.post(QStringLiteral("Second"));
    EXPECT_EQ(platform.authorizationRequests, 1);
    EXPECT_EQ(platform.delivered, QStringList{QStringLiteral("Second|-")});
    // Taken by the server: no pill.
    platform.pendingOutcome(std::nullopt);
    EXPECT_FALSE(hud.panel()->isVisible());
    // Not taken (the server went away or did not answer in time): the pill.
    notifier.post(QStringLiteral("Third"));
    platform.pendingOutcome(QStringLiteral("timed out"));
    EXPECT_TRUE(hud.panel()->isVisible());
}

TEST_F(NotifierTest, SwitchingToNotificationsLaterAsksOnce) {
    style = ConfirmationStyle::inApp;
    notifier.post(QStringLiteral("A"));
    EXPECT_EQ(platform.authorizationRequests, 0);
    style = ConfirmationStyle::notification;
    notifier.post(QStringLiteral("B"));
    // Posted while the answer to B's request is still open, which must not lead to a second
    // request.
    notifier.post(QStringLiteral("C"));
    EXPECT_EQ(platform.authorizationRequests, 1);
}

} // namespace
