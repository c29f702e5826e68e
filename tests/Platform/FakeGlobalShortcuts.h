#pragma once

#include "Platform/GlobalShortcuts.h"

#include <QSet>

// A backend that records grabs and lets a test press keys or pretend that
// another client holds a combination.
class FakeGlobalShortcuts final : public GlobalShortcuts {
public:
    explicit FakeGlobalShortcuts(KeyValueStore& store) : GlobalShortcuts(store) {}
    ~FakeGlobalShortcuts() override { releaseAll(); }

    QSet<Shortcut> grabbed;
    QSet<Shortcut> heldElsewhere;

    // Only a grabbed combination reaches the application.
    void press(const Shortcut& shortcut) {
        if (grabbed.contains(shortcut))
            pressed(shortcut);
    }

protected:
    GrabResult grab(const Shortcut& shortcut) override {
        if (heldElsewhere.contains(shortcut))
            return GrabResult::heldElsewhere;
        grabbed.insert(shortcut);
        return GrabResult::grabbed;
    }
    void ungrab(const Shortcut& shortcut) override { grabbed.remove(shortcut); }
};
