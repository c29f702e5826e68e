#include "Settings/SettingsStore.h"

#include "Platform/KeyValueStore.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaType>

namespace {
SettingsStore* installedStore = nullptr;
}

SettingsStore::SettingsStore(KeyValueStore& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_settings(load(defaults)), m_saved(m_settings),
      m_savedValue(defaults.value(storageKey)) {}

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
    takeInStoredChanges();
    // A record JSON cannot hold (a non-finite number) stays in memory only;
    // the previous stored value remains until a later change can be written.
    if (auto bytes = m_settings.encoded()) {
        m_defaults.setValue(storageKey, *bytes);
        m_saved = m_settings;
        m_savedValue = *bytes;
    }
}

void SettingsStore::takeInStoredChanges() {
    m_defaults.refresh();
    const QVariant stored = m_defaults.value(storageKey);
    if (stored == m_savedValue)
        return;
    // A record removed or made unreadable there has nothing to give: what is
    // held here replaces it.
    const std::optional<AppSettings> theirs =
        stored.typeId() == QMetaType::QByteArray ? AppSettings::decoded(stored.toByteArray()) : std::nullopt;
    if (!theirs)
        return;
    const std::optional<QJsonObject> mine = m_settings.toJson();
    const std::optional<QJsonObject> before = m_saved.toJson();
    std::optional<QJsonObject> merged = theirs->toJson();
    if (!mine || !before || !merged)
        return;
    for (const QLatin1String key : AppSettings::keys()) {
        if (mine->value(key) == before->value(key))
            continue;
        if (mine->contains(key))
            merged->insert(key, mine->value(key));
        else
            merged->remove(key);
    }
    if (const auto settings = AppSettings::fromJson(*merged))
        m_settings = *settings;
}
