#include "Settings/SettingsStore.h"

#include "Platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QMetaType>

namespace {
SettingsStore* installedStore = nullptr;
}

SettingsStore::SettingsStore(KeyValueStore& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_settings(load(defaults)) {}

SettingsStore& SettingsStore::shared() {
    if (installedStore)
        return *installedStore;
    static SettingsStore* const store = [] {
        // Never released, like the store itself.
        auto* file = new SettingsFileStore();
        auto* s = new SettingsStore(*file);
        // QSettings writes on its own schedule; make sure the last change
        // reaches the disk when the application quits.
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, s, [file] { file->sync(); });
        return s;
    }();
    return *store;
}

void SettingsStore::setShared(SettingsStore* store) {
    installedStore = store;
}

void SettingsStore::setSettings(const AppSettings& settings) {
    const AppSettings old = m_settings;
    m_settings = settings;
    if (!(m_settings == old))
        save();
    // Copies: a slot may assign again while later slots still run.
    const AppSettings now = m_settings;
    emit settingsChanged(now, old);
}

void SettingsStore::update(const std::function<void(AppSettings&)>& change) {
    AppSettings copy = m_settings;
    change(copy);
    setSettings(copy);
}

AppSettings SettingsStore::load(const KeyValueStore& defaults) {
    const QVariant stored = defaults.value(storageKey);
    if (stored.typeId() != QMetaType::QByteArray)
        return AppSettings();
    return AppSettings::decoded(stored.toByteArray()).value_or(AppSettings());
}

void SettingsStore::save() {
    // A record JSON cannot hold (a non-finite number) stays in memory only;
    // the previous stored value remains until a later change can be written.
    if (auto bytes = m_settings.encoded())
        m_defaults.setValue(storageKey, *bytes);
}
