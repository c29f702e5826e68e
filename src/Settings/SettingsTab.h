#pragma once

#include <QSize>
#include <QString>

#include <array>
#include <optional>

// The tabs of the settings window, in toolbar order; stored forms are the
// case names.
enum class SettingsTab { general, hotkeys, save, workflow, advanced };

namespace SettingsTabs {

inline constexpr std::array<SettingsTab, 5> all{SettingsTab::general, SettingsTab::hotkeys, SettingsTab::save,
                                                SettingsTab::workflow, SettingsTab::advanced};

QString toString(SettingsTab tab);
std::optional<SettingsTab> fromString(const QString& text);
QString title(SettingsTab tab);
// The icon key.
QString symbol(SettingsTab tab);
// The fixed size of the tab's pane.
QSize paneSize(SettingsTab tab);

} // namespace SettingsTabs
