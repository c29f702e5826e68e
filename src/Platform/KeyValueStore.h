#pragma once

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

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
    // Takes in what was changed on disk by someone else (a hand edit) since
    // the backend last read or wrote it; a key changed here and not yet
    // written keeps this store's value.
    virtual void refresh() {}
};

// The real store: an INI file in QSettings' format, by default
// ~/.config/Corvilant/Corvilant.conf. Everything is read at construction and
// kept in memory; every write replaces the whole file with what memory
// holds, so a file damaged meanwhile loses nothing. A file edited by hand
// meanwhile (its time, size or inode changed) is read again before a write:
// its keys are taken in, except those changed here since, which win. Every
// change is written at once; one that fails is tried again with the next
// change, by sync() and on destruction. A file found unreadable is renamed
// aside (".unreadable-<date>") and the log says so; at construction what
// could be read of it stays. A link stays a link: its target is what is
// written and set aside.
class SettingsFileStore final : public KeyValueStore {
public:
    explicit SettingsFileStore(const QString& path = defaultPath());
    ~SettingsFileStore() override;

    static QString defaultPath();

    QVariant value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // Writes now when a change has not reached the file yet.
    void sync() override;
    void refresh() override;

    const QString& path() const { return m_path; }
    // Where an unreadable file was last moved; empty when none was.
    const QString& setAsidePath() const { return m_setAside; }
    // Called with the file and the system's reason when a write fails, once:
    // not again until a write has worked. The values stay in memory.
    std::function<void(const QString& path, const QString& reason)> onWriteFailure;

private:
    // What identifies one version of the file; all zero when there is none.
    struct Stamp {
        qint64 inode = 0, size = 0, seconds = 0, nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;
    void load();
    // The file's values; `problem` says why it is unreadable, if it is.
    QMap<QString, QVariant> read(QString& problem) const;
    void setAside(const QString& problem);
    void changed();
    // The whole file from memory; the reason when it could not be written.
    std::optional<QString> write() const;

    QString m_path;
    QMap<QString, QVariant> m_values;
    // Keys set or removed here since the file was last written.
    QSet<QString> m_changed;
    // The file as last read or written.
    Stamp m_stamp;
    QString m_setAside;
    bool m_dirty = false;
    bool m_failing = false;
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
