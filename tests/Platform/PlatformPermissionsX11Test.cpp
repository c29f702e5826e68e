/*
 * Checks the screen and input permissions in a live X11 session, then sets Wayland environment
 * variables to see the screen permission withdrawn.
 */
#include "App/AccessibilityPermission.h"
#include "App/ScreenRecordingPermission.h"
#include "Platform/PlatformPermissions.h"
#include "Platform/X11Connection.h"

#include <gtest/gtest.h>

TEST(X11PlatformPermissions, GrantedInAnX11SessionWithXTestAndXInput2) {
    ASSERT_TRUE(X11Connection::available()) << "tests labelled x11 need a real X server";
    X11PlatformPermissions platform;
    EXPECT_TRUE(platform.canCaptureScreen());
    EXPECT_TRUE(platform.canControlInput());
    EXPECT_TRUE(ScreenRecordingPermission(platform).isGranted());
    EXPECT_TRUE(AccessibilityPermission(platform).isGranted());
}

TEST(X11PlatformPermissions, ScreenIsNotGrantedInAWaylandSession) {
    X11PlatformPermissions platform;
    const struct {
        const char* variable;
        const char* value;
    } sessions[] = {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}};
    // Either variable alone must mark the session as Wayland, so each is unset before the next is
    // tried. One platform object answers throughout, so its answer has to follow the environment
    // and not be remembered from construction.
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.variable);
        qputenv(session.variable, session.value);
        EXPECT_TRUE(isWaylandSession());
        EXPECT_FALSE(platform.canCaptureScreen());
        qunsetenv(session.variable);
    }
    EXPECT_FALSE(isWaylandSession());
    EXPECT_TRUE(platform.canCaptureScreen());
}
