#pragma once

#include "Settings/SettingsForm.h"

#include <QHash>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class SettingsStore;
class SettingsToggle;
struct AppSettings;

// The "advanced" tab: confirmations, the editor's level and zoom, the tray
// icon, scrolling direction, line joining and recognition languages.
class AdvancedSettingsView final : public SettingsForm {
    Q_OBJECT
public:
    static constexpr int paneHeight = 640;

    // available: the recognition languages offered, in the recognizer's order.
    AdvancedSettingsView(SettingsStore& store, QStringList available, QWidget* parent = nullptr);

    // The English name of a language identifier ("English (United States)"),
    // or the identifier when there is none.
    static QString displayName(const QString& identifier);
    // The rows: the enabled available languages in stored order, then the
    // rest by English name (code-point order, stable).
    static QStringList orderedLanguages(const QStringList& stored, const QStringList& available);
    // The stored list after switching one language on or off; the last
    // remaining language cannot be switched off.
    static QStringList toggled(const QStringList& stored, const QString& identifier, bool on);

    QCheckBox* languageBox(const QString& identifier) const { return m_languageBoxes.value(identifier); }
    // The language rows in the order shown.
    QStringList shownLanguages() const { return m_shownOrder; }
    // The language whose row carries the "Primary" badge; empty for none.
    QString primaryLanguage() const;

private:
    void load(const AppSettings& settings);

    SettingsStore& m_store;
    QStringList m_available;
    bool m_loading = false;

    QComboBox* m_confirmations;
    SettingsToggle* m_alwaysOnTop;
    QComboBox* m_zoom;
    SettingsToggle* m_hideIcon;
    SettingsToggle* m_scrollReversed;
    SettingsToggle* m_joinLines;
    SettingsSection* m_languages;
    QHash<QString, QCheckBox*> m_languageBoxes;
    QHash<QString, QLabel*> m_badges;
    QHash<QString, QWidget*> m_languageRows;
    QStringList m_shownOrder;
};
