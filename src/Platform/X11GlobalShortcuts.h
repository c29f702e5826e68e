#pragma once

#include "Platform/GlobalShortcuts.h"
#include "Platform/KeyCodeTable.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QTimer>

#include <xcb/xcb.h>

typedef struct _XCBKeySymbols xcb_key_symbols_t;

// Global shortcuts through passive key grabs on the root window, on Qt's own
// connection: each combination is grabbed with every lock-key variant (none,
// CapsLock, NumLock, both) and on every key code that carries its keysym.
// Presses arrive in a native event filter; a keyboard mapping change grabs
// everything again on the new key codes, without a moment when it is free.
class X11GlobalShortcuts final : public GlobalShortcuts, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11GlobalShortcuts(KeyValueStore& store, QObject* parent = nullptr);
    ~X11GlobalShortcuts() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::optional<Shortcut> shortcutFromKeyEvent(const QKeyEvent& event) const override;

protected:
    GrabResult grab(const Shortcut& shortcut) override;
    void ungrab(const Shortcut& shortcut) override;

private:
    struct KeyGrab {
        xcb_keycode_t keycode;
        uint16_t modifiers; // without lock bits
    };

    void loadKeyboard();
    void remap();
    // Every (key code, modifiers) combination grabbed now, lock variants included.
    QSet<QPair<xcb_keycode_t, uint16_t>> heldCombinations() const;
    QList<xcb_keycode_t> keycodesFor(uint32_t keysym) const;
    QList<uint16_t> lockVariants() const;
    void ungrabKeys(const QList<KeyGrab>& keys);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    xcb_key_symbols_t* m_symbols = nullptr;
    KeyCodeTable::XModifierMasks m_masks;
    uint8_t m_xkbFirstEvent = 0;
    QHash<Shortcut, QList<KeyGrab>> m_grabs;
    QSet<xcb_keycode_t> m_down; // held keys: auto-repeat fires no second key-down
    QHash<xcb_keycode_t, xcb_timestamp_t> m_released; // when each key last went up
    QTimer m_remapTimer;
    bool m_keepGrabs = false; // while remapping: ungrab() forgets, the X grab stays
};
