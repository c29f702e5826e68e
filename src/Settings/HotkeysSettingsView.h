#pragma once

#include "Settings/SettingsForm.h"

#include <functional>

class GlobalShortcuts;
class QPushButton;
class ShortcutRecorder;

// The "hotkeys" tab: one recorder per command that owns a global hotkey,
// and where to free the combinations the desktop keeps for itself.
class HotkeysSettingsView final : public SettingsForm {
    Q_OBJECT
public:
    static constexpr int paneHeight = 640;

    // openKeyboardSettings: opens the desktop's shortcut settings; the button
    // is left out when it is empty.
    HotkeysSettingsView(GlobalShortcuts& shortcuts, std::function<void()> openKeyboardSettings,
                        QWidget* parent = nullptr);

    QList<ShortcutRecorder*> recorders() const { return m_recorders; }
    QPushButton* keyboardSettingsButton() const { return m_keyboardButton; }

private:
    QList<ShortcutRecorder*> m_recorders;
    QPushButton* m_keyboardButton = nullptr;
};
