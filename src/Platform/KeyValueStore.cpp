#include "Platform/KeyValueStore.h"

#include <QSettings>
#include <QStandardPaths>

SettingsFileStore::SettingsFileStore(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat)) {}

SettingsFileStore::~SettingsFileStore() = default;

QString SettingsFileStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Corvilant/Corvilant.conf");
}

QVariant SettingsFileStore::value(const QString& key) const {
    return m_settings->value(key);
}

void SettingsFileStore::setValue(const QString& key, const QVariant& value) {
    m_settings->setValue(key, value);
}

void SettingsFileStore::remove(const QString& key) {
    m_settings->remove(key);
}

void SettingsFileStore::sync() {
    m_settings->sync();
}
