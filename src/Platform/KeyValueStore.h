#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The user defaults: a flat key-value store. A "data" value is a QByteArray
// and a text value a QString, and the two stay distinguishable. Backends may
// give a stored boolean back as the text "true"/"false": readers decide by
// content.
class KeyValueStore {
public:
    virtual ~KeyValueStore() = default;
    // An invalid QVariant when the key is absent.
    virtual QVariant value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    bool contains(const QString& key) const { return value(key).isValid(); }
    // Pushes pending writes to disk where the backend buffers them.
    virtual void sync() {}
};

// The real store: an INI file through QSettings, by default
// ~/.config/Corvilant/Corvilant.conf.
class SettingsFileStore final : public KeyValueStore {
public:
    explicit SettingsFileStore(const QString& path = defaultPath());
    ~SettingsFileStore() override;

    static QString defaultPath();

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void sync() override;

private:
    std::unique_ptr<QSettings> m_settings;
};

// For tests and for a second instance that must not touch the user's file.
class MemoryKeyValueStore final : public KeyValueStore {
public:
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }

private:
    QHash<QString, QVariant> m_values;
};
