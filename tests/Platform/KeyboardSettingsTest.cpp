/*
 * Checks how a desktop name is matched to a keyboard settings program and its arguments, and that
 * neither the lookup nor the launch succeeds once that program cannot be found.
 */
#include "Platform/KeyboardSettings.h"

#include "support/QtPrinting.h"

#include <gtest/gtest.h>

TEST(KeyboardSettings, PicksTheDesktopsOwnSettings) {
    using L = KeyboardSettings::Launcher;
    const struct {
        const char* desktop;
        std::optional<L> expected;
    } cases[] = {
        {"GNOME", L{"gnome-control-center", {"keyboard"}}},
        {"ubuntu:GNOME", L{"gnome-control-center", {"keyboard"}}},
        {"KDE", L{"systemsettings", {"kcm_keys"}}},
        {"XFCE", L{"xfce4-keyboard-settings", {}}},
        {"xfce", L{"xfce4-keyboard-settings", {}}},
        {"openbox", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyboardSettings::launcherFor(QString::fromLatin1(c.desktop)), c.expected) << c.desktop;
}

TEST(KeyboardSettings, NothingWhereTheProgramIsMissing) {
    // KDE has a launcher in the table above, so the empty result comes from the PATH set next, not
    // from an unknown desktop.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    qputenv("PATH", "/nonexistent");
    EXPECT_FALSE(KeyboardSettings::available().has_value());
    EXPECT_FALSE(KeyboardSettings::open());
}
