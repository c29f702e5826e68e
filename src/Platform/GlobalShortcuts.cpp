/*
 * Keeps the grabbed key combinations in step with what is stored and who listens. Changes to a
 * shortcut, its handlers or the recording state end in sync(), which compares the wanted shortcut
 * with m_active and grabs or releases the difference. Failed grabs that another client causes go
 * to m_heldElsewhere, whose entries keep the retry timer running. The backend reports a key
 * through pressed(), which finds the names in m_active and runs their handlers.
 */
#include "Platform/GlobalShortcuts.h"

#include "Platform/KeyValueStore.h"
#include "Platform/X11Connection.h"
#include "Platform/X11GlobalShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

#include <algorithm>

Q_LOGGING_CATEGORY(lcShortcuts, "corvilant.shortcuts")

namespace {

// Marks actions that only display one of our shortcuts, so they never count
// as a menu using it.
constexpr char displayedNameProperty[] = "corvilantHotkeyName";

// Where no X server is reachable nothing can be grabbed; names, storage and
// the recorder still work.
class InertGlobalShortcuts final : public GlobalShortcuts {
public:
    InertGlobalShortcuts(KeyValueStore& store, QObject* parent) : GlobalShortcuts(store, parent) {}

protected:
    // Reported as unavailable, not as held elsewhere: setShortcut() then accepts the shortcut, and
    // the retry timer is not started for it.
    GrabResult grab(const Shortcut&) override { return GrabResult::unavailable; }
    void ungrab(const Shortcut&) override {}
};

} // namespace

GlobalShortcuts::GlobalShortcuts(KeyValueStore& store, QObject* parent) : QObject(parent), m_store(store) {
    // The server says nothing when another client lets a key go: ask again now and then.
    m_retry.setInterval(retryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &GlobalShortcuts::retryHeldElsewhere);
}

GlobalShortcuts::~GlobalShortcuts() = default;

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::create(KeyValueStore& store, QObject* parent) {
    if (X11Connection::available())
        return std::make_unique<X11GlobalShortcuts>(store, parent);
    return std::make_unique<InertGlobalShortcuts>(store, parent);
}

QString GlobalShortcuts::storageKey(const QString& name) {
    return QStringLiteral("Hotkeys/") + name;
}

void GlobalShortcuts::declare(const QString& name, const std::optional<Shortcut>& defaultShortcut) {
    if (isDeclared(name))
        return;
    m_names.append(name);
    // The entry is made even without a default, because isDeclared() looks only for the key in
    // m_defaults.
    m_defaults.insert(name, defaultShortcut);
    if (defaultShortcut && !m_store.contains(storageKey(name))) {
        m_store.setValue(storageKey(name), defaultShortcut->toStoredText());
        m_store.sync();
    }
    sync(name);
}

std::optional<Shortcut> GlobalShortcuts::shortcut(const QString& name) const {
    // A cleared name reads back as a boolean or as the text "false": neither
    // parses as a shortcut.
    return Shortcut::fromStoredText(m_store.value(storageKey(name)).toString());
}

// Checks run from our own names to menu items to the X server, and the first conflict decides the
// refusal. Nothing is stored before all of them pass. Clearing skips the checks.
GlobalShortcuts::Refusal
GlobalShortcuts::setShortcut(const QString& name, const std::optional<Shortcut>& shortcut, QString* holder) {
    if (shortcut) {
        if (shortcut->keySequence().isEmpty())
            return Refusal::unsupportedKey;
        // The name itself is left out, so recording its present shortcut again is accepted.
        // Cleared names read back as nothing and cannot match a value.
        for (const QString& other : std::as_const(m_names)) {
            if (other != name && this->shortcut(other) == shortcut) {
                if (holder)
                    *holder = title(other);
                return Refusal::usedByOtherName;
            }
        }
        if (const auto item = menuItemUsing(shortcut->keySequence())) {
            if (holder)
                *holder = *item;
            return Refusal::usedByMenu;
        }
        // Another client's grab makes ours fail: that is what the desktop or
        // another application holds. A combination we hold ourselves needs
        // no probe.
        bool ours = false;
        for (const Shortcut& held : std::as_const(m_active))
            ours = ours || held == *shortcut;
        if (!ours) {
            // The grab is only a test and is given back at once; sync() below takes the lasting
            // one if the name has a live handler. An unavailable result is no refusal.
            const GrabResult probe = grab(*shortcut);
            if (probe == GrabResult::heldElsewhere)
                return Refusal::usedBySystem;
            if (probe == GrabResult::grabbed)
                ungrab(*shortcut);
        }
    }

    // The stored false makes contains() true, so declare() does not write the default back at the
    // next start. Without a default there is nothing to keep away, and the entry can go.
    const QString key = storageKey(name);
    if (shortcut)
        m_store.setValue(key, shortcut->toStoredText());
    else if (m_defaults.value(name))
        m_store.setValue(key, false);
    else
        m_store.remove(key);
    m_store.sync();
    // Runs before the signal, so listeners that ask isActive() or isHeldElsewhere() get the state
    // for the new shortcut.
    sync(name);
    emit shortcutChanged(name);
    return Refusal::none;
}

void GlobalShortcuts::onKeyDown(const QString& name, QObject* context, std::function<void()> handler) {
    Q_ASSERT(context);
    if (!isDeclared(name))
        declare(name);
    // One destroyed connection serves all handlers of a context, under whatever names. This has to
    // be worked out before the append below, which would make the context look known already.
    const bool firstForContext =
        std::none_of(m_handlers.cbegin(), m_handlers.cend(), [context](const QList<Handler>& list) {
            return std::any_of(list.cbegin(), list.cend(),
                               [context](const Handler& h) { return h.context == context; });
        });
    m_handlers[name].append(Handler{context, std::move(handler)});
    if (firstForContext) {
        // By the time destroyed is emitted the QPointer to the context is already null, hence the
        // isNull test. Syncing afterwards lets go of names whose last handler went.
        connect(context, &QObject::destroyed, this, [this, context] {
            for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
                it->removeIf(
                    [context](const Handler& h) { return h.context.isNull() || h.context == context; });
                sync(it.key());
            }
        });
    }
    sync(name);
}

void GlobalShortcuts::showOnAction(QAction* action, const QString& name) {
    action->setProperty(displayedNameProperty, name);
    // Widget scope: the key equivalent is shown but never becomes a second,
    // window-wide trigger next to the global grab.
    action->setShortcutContext(Qt::WidgetShortcut);
    const auto update = [this, action, name] {
        const auto s = shortcut(name);
        action->setShortcut(s ? s->keySequence() : QKeySequence());
    };
    update();
    // The action is the connection's context, so updates end when it is destroyed.
    connect(this, &GlobalShortcuts::shortcutChanged, action, [update, name](const QString& changed) {
        if (changed == name)
            update();
    });
}

void GlobalShortcuts::beginRecording() {
    // Only the outermost call releases. The count goes up first, so wantsGrab() is false from here
    // on and a sync() during recording cannot take a key back.
    if (m_recording++ > 0)
        return;
    // keys() returns a separate list, which lets release() erase from m_active during the loop.
    for (const QString& name : m_active.keys())
        release(name);
}

void GlobalShortcuts::endRecording() {
    // A call without a matching begin is ignored. With two recorders open the count drops from 2
    // to 1 and the grabs stay released; the second call brings it to 0 and takes them again.
    if (m_recording == 0 || --m_recording > 0)
        return;
    syncAll();
}

void GlobalShortcuts::syncAll() {
    for (const QString& name : std::as_const(m_names))
        sync(name);
}

std::optional<Shortcut> GlobalShortcuts::shortcutFromKeyEvent(const QKeyEvent& event) const {
    return Shortcut::fromQt(event.key(), event.modifiers());
}

void GlobalShortcuts::setTitleProvider(std::function<QString(const QString&)> provider) {
    m_titles = std::move(provider);
}

QString GlobalShortcuts::title(const QString& name) const {
    return m_titles ? m_titles(name) : name;
}

void GlobalShortcuts::pressed(const Shortcut& shortcut) {
    // Several names can share a shortcut, since declare() does not compare defaults. They are
    // collected before any handler runs, because a handler may change m_active.
    QStringList names;
    for (auto it = m_active.cbegin(); it != m_active.cend(); ++it) {
        if (it.value() == shortcut)
            names.append(it.key());
    }
    for (const QString& name : std::as_const(names)) {
        // A handler may record, clear or add handlers: run over a copy.
        const QList<Handler> handlers = m_handlers.value(name);
        for (const Handler& h : handlers) {
            // Tested for each handler in turn: an earlier one may have destroyed this context.
            if (h.context)
                h.call();
        }
        emit keyDown(name);
    }
}

void GlobalShortcuts::releaseAll() {
    for (const QString& name : m_active.keys())
        release(name);
}

bool GlobalShortcuts::wantsGrab(const QString& name) const {
    if (m_recording > 0)
        return false;
    const QList<Handler> handlers = m_handlers.value(name);
    return std::any_of(handlers.cbegin(), handlers.cend(),
                       [](const Handler& h) { return !h.context.isNull(); });
}

// Brings one name's grab in line with what is wanted and may be called at any time; when nothing
// changed it returns without touching the server.
void GlobalShortcuts::sync(const QString& name) {
    const std::optional<Shortcut> wanted = wantsGrab(name) ? shortcut(name) : std::nullopt;
    const auto current = m_active.constFind(name);
    if (current != m_active.cend() && wanted == *current)
        return;
    // The old grab goes before the new one is tried. This erases the entry that current points to,
    // so current must not be used below.
    release(name);
    if (!wanted) {
        // While recording every grab is let go; what another client holds stays marked.
        if (m_recording == 0)
            setHeldElsewhere(name, std::nullopt);
        return;
    }
    // A combination that another name already holds is not grabbed twice: the names share one
    // grab, which release() gives back with the last of them.
    bool sharedGrab = false;
    for (const Shortcut& held : std::as_const(m_active))
        sharedGrab = sharedGrab || held == *wanted;
    const GrabResult result = sharedGrab ? GrabResult::grabbed : grab(*wanted);
    if (result == GrabResult::grabbed)
        m_active.insert(name, *wanted);
    // Comes after the insert into m_active, which setHeldElsewhere() reads to tell a shortcut that
    // was taken from one that was cleared or changed. An unavailable grab is marked nowhere and
    // gets no timed retry.
    setHeldElsewhere(name, result == GrabResult::heldElsewhere ? wanted : std::nullopt);
}

void GlobalShortcuts::setHeldElsewhere(const QString& name, const std::optional<Shortcut>& shortcut) {
    const auto it = m_heldElsewhere.constFind(name);
    const std::optional<Shortcut> before = it == m_heldElsewhere.cend() ? std::nullopt : std::optional(*it);
    // An unchanged state ends here, so a retry that fails every 3 s neither repeats the warning
    // nor emits the signal.
    if (before == shortcut)
        return;
    if (shortcut) {
        m_heldElsewhere.insert(name, *shortcut);
        qCWarning(lcShortcuts, "%s (%s) is in use by another application",
                  qUtf8Printable(shortcut->displayText()), qUtf8Printable(title(name)));
    } else {
        m_heldElsewhere.remove(name);
        if (before && m_active.value(name) == *before)
            qCInfo(lcShortcuts, "%s (%s) is free again and taken", qUtf8Printable(before->displayText()),
                   qUtf8Printable(title(name)));
    }
    // The timer runs only while some name is marked, and a running one is not restarted, so new
    // entries do not put off the next retry.
    if (m_heldElsewhere.isEmpty())
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
    emit heldElsewhereChanged(name);
}

void GlobalShortcuts::retryHeldElsewhere() {
    if (m_recording > 0)
        return;
    for (const QString& name : m_heldElsewhere.keys())
        sync(name);
}

void GlobalShortcuts::release(const QString& name) {
    const auto it = m_active.constFind(name);
    if (it == m_active.cend())
        return;
    // Copied because erasing the entry invalidates the iterator. With two names on one
    // combination, the first release only drops its entry and the second reaches ungrab().
    const Shortcut held = *it;
    m_active.erase(it);
    for (const Shortcut& other : std::as_const(m_active)) {
        if (other == held)
            return; // another name still uses the same grab
    }
    ungrab(held);
}

void GlobalShortcuts::addMenuItems(const QList<QAction*>& actions) {
    for (QAction* action : actions)
        m_menuItems.append(action);
}

// Looks first at the registered items, whatever their shortcut context, then at the actions of all
// existing widgets. Returns the text of the first match, for display in the refusal.
std::optional<QString> GlobalShortcuts::menuItemUsing(const QKeySequence& sequence) const {
    const auto itemText = [](const QAction* action) {
        QString text = action->text();
        // Drops an ampersand unless another follows it, which removes mnemonics and halves doubled
        // ones: "&Save" gives "Save" and "Q&&A" gives "Q&A".
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        return text;
    };
    for (const QPointer<QAction>& action : m_menuItems) {
        if (action && action->shortcuts().contains(sequence))
            return itemText(action);
    }
    // Widgets exist only under a QApplication; with a plainer application object the search ends
    // with the registered items.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        const bool isMenu = qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget);
        for (QAction* action : widget->actions()) {
            // Otherwise the menu entry that displays a name's shortcut would make setShortcut()
            // refuse that same shortcut.
            if (action->property(displayedNameProperty).isValid())
                continue;
            // Outside menus only application-wide actions count; a narrower one depends on which
            // window or widget has the focus.
            if (!isMenu && action->shortcutContext() != Qt::ApplicationShortcut)
                continue;
            if (action->shortcuts().contains(sequence))
                return itemText(action);
        }
    }
    return std::nullopt;
}
