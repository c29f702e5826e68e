#pragma once

#include "Settings/AppSettings.h"

#include <QObject>
#include <QVariant>

#include <functional>

class KeyValueStore;

// The one holder of the current settings. Every assignment is published;
// only an assignment that changes the record writes it back, as one JSON
// object under "AppSettings" (a data value) in the user defaults. A record
// edited by hand in the defaults meanwhile is taken in before such a write;
// the fields changed here since it was read keep their new values.
class SettingsStore final : public QObject {
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("AppSettings");

    // Loads from the given defaults; writes nothing until the first change.
    explicit SettingsStore(KeyValueStore& defaults, QObject* parent = nullptr);

    // The process-wide store: the one installed with setShared(), otherwise
    // one created on first use over the user's settings file and kept for the
    // life of the process.
    static SettingsStore& shared();
    // Installs the process-wide store (a second instance or a test keeping
    // the user's file untouched). The caller keeps ownership.
    static void setShared(SettingsStore* store);

    const AppSettings& settings() const { return m_settings; }
    // Replaces the whole record; change one field by copying settings(),
    // changing the copy and assigning it back.
    void setSettings(const AppSettings& settings);
    // The same in one step: `change` edits a copy, which is then stored.
    void update(const std::function<void(AppSettings&)>& change);

    // The record stored in the defaults; the default record when there is
    // none, it is not a data value, or its bytes are not a JSON object.
    static AppSettings load(const KeyValueStore& defaults);

signals:
    // Emitted on every assignment, changed or not, once the new record is in
    // place (and written, when it changed); old is the record it replaced.
    void settingsChanged(const AppSettings& now, const AppSettings& old);

private:
    void save();
    // A record changed in the defaults by someone else since it was read or
    // written here: its fields are taken in, those changed here since win.
    void takeInStoredChanges();

    KeyValueStore& m_defaults;
    AppSettings m_settings;
    // The record and its stored value as last read or written here.
    AppSettings m_saved;
    QVariant m_savedValue;
};
