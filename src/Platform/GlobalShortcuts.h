#pragma once

#include "Platform/Shortcut.h"

#include <QHash>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class KeyValueStore;
class QAction;
class QKeyEvent;

Q_DECLARE_LOGGING_CATEGORY(lcShortcuts)

// The global keyboard-shortcut facility: named shortcuts with optional
// defaults, persisted in the key-value store, grabbed system-wide while a
// handler wants them, shown on menu items and edited by ShortcutRecorder.
//
// Stored form, one entry per name under storageKey(name): the JSON text
// {"carbonKeyCode":…,"carbonModifiers":…}, or the boolean false for a cleared
// name that has a default (so the default stays away); a cleared name without
// a default has no entry.
//
// Backends implement grab()/ungrab() and report presses through pressed().
class GlobalShortcuts : public QObject {
    Q_OBJECT
public:
    enum class Refusal { none, unsupportedKey, usedByOtherName, usedByMenu, usedBySystem };

    ~GlobalShortcuts() override;

    // The X11 backend on the xcb platform, else one that grabs nothing.
    static std::unique_ptr<GlobalShortcuts> create(KeyValueStore& store, QObject* parent = nullptr);
    static QString storageKey(const QString& name);

    // Declaring a name again changes nothing. A default is stored at once when
    // nothing is stored under the name yet.
    void declare(const QString& name, const std::optional<Shortcut>& defaultShortcut = std::nullopt);
    bool isDeclared(const QString& name) const { return m_defaults.contains(name); }
    QStringList names() const { return m_names; }
    std::optional<Shortcut> defaultShortcut(const QString& name) const { return m_defaults.value(name); }
    // What is stored under the name now; nothing when cleared or unreadable.
    std::optional<Shortcut> shortcut(const QString& name) const;

    // Records (a value) or clears (nothing) the name's shortcut. A refused
    // shortcut leaves everything as it was; holder then names the command or
    // menu item that has it.
    Refusal setShortcut(const QString& name, const std::optional<Shortcut>& shortcut,
                        QString* holder = nullptr);

    // Calls handler on key-down of the name's current shortcut, anywhere on
    // the desktop, until context is destroyed. The name is grabbed while it
    // has a handler.
    void onKeyDown(const QString& name, QObject* context, std::function<void()> handler);
    // The grab for the name is held right now.
    bool isActive(const QString& name) const { return m_active.contains(name); }
    // The name wants its shortcut, but another application holds it. Such a
    // name is tried again every retryIntervalMs and by retryHeldElsewhere().
    bool isHeldElsewhere(const QString& name) const { return m_heldElsewhere.contains(name); }
    void retryHeldElsewhere();
    static constexpr int retryIntervalMs = 3000;

    // Shows the name's shortcut on the action and keeps it current. The action
    // only displays it: the key works through the global grab.
    void showOnAction(QAction* action, const QString& name);

    // While a recorder records, our own grabs are released so that every
    // combination reaches it. Calls nest.
    void beginRecording();
    void endRecording();
    bool isRecording() const { return m_recording > 0; }

    // The shortcut a key press in a recorder stands for; nothing for keys
    // the stored form cannot hold.
    virtual std::optional<Shortcut> shortcutFromKeyEvent(const QKeyEvent& event) const;

    // Menu items whose keys work while one of our windows is active, whether
    // or not a menu shows them now: a recorded shortcut may not take them.
    void addMenuItems(const QList<QAction*>& actions);

    // Titles used when a refusal names another of our shortcuts.
    void setTitleProvider(std::function<QString(const QString& name)> provider);
    QString title(const QString& name) const;

signals:
    void shortcutChanged(const QString& name);
    void keyDown(const QString& name);
    // isHeldElsewhere(name) changed.
    void heldElsewhereChanged(const QString& name);

protected:
    explicit GlobalShortcuts(KeyValueStore& store, QObject* parent = nullptr);

    enum class GrabResult { grabbed, heldElsewhere, unavailable };
    virtual GrabResult grab(const Shortcut& shortcut) = 0;
    virtual void ungrab(const Shortcut& shortcut) = 0;
    // The backend saw a key-down of a grabbed shortcut.
    void pressed(const Shortcut& shortcut);
    // Backends call this from their destructor, while grab/ungrab still work.
    void releaseAll();
    // Grabs every name that wants a grab and has none (after a keyboard change).
    void syncAll();

private:
    struct Handler {
        QPointer<QObject> context;
        std::function<void()> call;
    };

    bool wantsGrab(const QString& name) const;
    void sync(const QString& name);
    void setHeldElsewhere(const QString& name, const std::optional<Shortcut>& shortcut);
    void release(const QString& name);
    std::optional<QString> menuItemUsing(const QKeySequence& sequence) const;

    KeyValueStore& m_store;
    QStringList m_names;
    QHash<QString, std::optional<Shortcut>> m_defaults;
    QHash<QString, QList<Handler>> m_handlers;
    QHash<QString, Shortcut> m_active;
    QHash<QString, Shortcut> m_heldElsewhere;
    QTimer m_retry;
    int m_recording = 0;
    std::function<QString(const QString&)> m_titles;
    QList<QPointer<QAction>> m_menuItems;
};
