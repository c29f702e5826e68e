#pragma once

#include "Settings/SettingsForm.h"

class ColorWell;
class LoginItem;
class QComboBox;
class QLabel;
class QSpinBox;
class SettingsStore;
class SettingsToggle;
struct AppSettings;

// The "general" tab: startup, window-capture background, area-selector
// guides, scrolling capture and history size.
class GeneralSettingsView final : public SettingsForm {
    Q_OBJECT
public:
    static constexpr int paneHeight = 720;
    // The guide colour "Custom" starts from.
    static const QColor customGuideStart;

    GeneralSettingsView(SettingsStore& store, LoginItem& loginItem, QWidget* parent = nullptr);

    // Reads the login item's status again (each time the pane is shown: the
    // autostart file may have changed meanwhile).
    void refreshLaunchAtLogin();

    static QString backgroundFooter(int backgroundIndex);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load(const AppSettings& settings);
    void setLaunchAtLogin(bool enabled);

    SettingsStore& m_store;
    LoginItem& m_loginItem;
    bool m_loading = false;

    SettingsToggle* m_launchAtLogin;
    QLabel* m_approvalNote;
    QWidget* m_approvalRow;
    QComboBox* m_background;
    QLabel* m_backgroundColorLabel;
    ColorWell* m_backgroundColor;
    QWidget* m_backgroundColorRow;
    SettingsSection* m_windowSection;
    SettingsToggle* m_showGuideLines;
    QComboBox* m_guideMode;
    ColorWell* m_guideColor;
    QWidget* m_guideColorRow;
    SettingsToggle* m_showMagnifier;
    QComboBox* m_dimensionUnit;
    QComboBox* m_scrollSpeed;
    QSpinBox* m_scrollMaxHeight;
    QSpinBox* m_historyLimit;
};
