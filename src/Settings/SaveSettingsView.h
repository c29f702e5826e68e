#pragma once

#include "Settings/SettingsForm.h"

#include <QPointer>

class ElidedLabel;
class QCheckBox;
class QComboBox;
#include <QFileDialog>
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class SettingsStore;
class SettingsToggle;
struct AppSettings;

// The "save" tab: default folder, format and quality, the 1× option and the
// file-name template with a live example.
class SaveSettingsView final : public SettingsForm {
    Q_OBJECT
public:
    static constexpr int paneHeight = 520;

    explicit SaveSettingsView(SettingsStore& store, QWidget* parent = nullptr);

    // Opens the folder chooser as a sheet of this pane's window.
    void chooseFolder();
    QFileDialog* folderDialog() const { return m_dialog; }

    // "90%" for 0.9: the quality as a whole percentage, halves away from zero.
    static QString qualityText(double quality);
    // The example name for the present moment.
    static QString example(const AppSettings& settings);

private:
    void load(const AppSettings& settings);

    SettingsStore& m_store;
    bool m_loading = false;
    QPointer<QFileDialog> m_dialog;

    QLabel* m_folderIcon;
    ElidedLabel* m_folderName;
    QWidget* m_useDesktopRow;
    QComboBox* m_format;
    QWidget* m_qualityRow;
    QSlider* m_quality;
    QLabel* m_qualityText;
    SettingsToggle* m_downscale;
    QLineEdit* m_template;
    ElidedLabel* m_example;
};
