#pragma once

#include "Settings/SettingsForm.h"

#include <QHash>

#include <functional>

class GlobalShortcuts;
class QLabel;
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
    // The mark beside a hotkey that another application holds (hidden when none does).
    QLabel* heldElsewhereMark(const QString& name) const;

    static inline const QString heldElsewhereText = QStringLiteral("In use by another application");

private:
    QList<ShortcutRecorder*> m_recorders;
    QHash<QString, QLabel*> m_marks;
    QPushButton* m_keyboardButton = nullptr;
};
