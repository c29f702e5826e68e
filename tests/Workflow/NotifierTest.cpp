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
    std::function<void(bool)> pendingAnswer;
    QStringList delivered;

    void requestAuthorization(std::function<void(bool)> answer) override {
        ++authorizationRequests;
        pendingAnswer = std::move(answer);
    }
    void deliver(const QString& title, const std::optional<QString>& body, const QImage&) override {
        delivered << title + u'|' + body.value_or(QStringLiteral("-"));
    }
};

struct NotifierTest : ::testing::Test {
    ConfirmationHUD hud;
    FakeNotifications platform;
    ConfirmationStyle style = ConfirmationStyle::notification;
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
    ASSERT_TRUE(platform.pendingAnswer);
    platform.pendingAnswer(true);
    EXPECT_EQ(platform.delivered, QStringList{QStringLiteral("Saved|Shot.png")});

    notifier.post(QStringLiteral("Copied to Clipboard"));
    notifier.post(QStringLiteral("Copied to Clipboard"));
    EXPECT_EQ(platform.authorizationRequests, 1);
    EXPECT_EQ(platform.delivered.size(), 3);
    EXPECT_EQ(platform.delivered.last(), QStringLiteral("Copied to Clipboard|-"));
    EXPECT_EQ(hud.panel(), nullptr);
}

TEST_F(NotifierTest, ARefusalDropsOnlyTheFirstMessageAndIsNotAskedAgain) {
    notifier.post(QStringLiteral("First"));
    platform.pendingAnswer(false);
    EXPECT_TRUE(platform.delivered.isEmpty());
    notifier.post(QStringLiteral("Second"));
    EXPECT_EQ(platform.authorizationRequests, 1);
    EXPECT_EQ(platform.delivered, QStringList{QStringLiteral("Second|-")});
}

TEST_F(NotifierTest, SwitchingToNotificationsLaterAsksOnce) {
    style = ConfirmationStyle::inApp;
    notifier.post(QStringLiteral("A"));
    EXPECT_EQ(platform.authorizationRequests, 0);
    style = ConfirmationStyle::notification;
    notifier.post(QStringLiteral("B"));
    notifier.post(QStringLiteral("C"));
    EXPECT_EQ(platform.authorizationRequests, 1);
}

} // namespace
