/*
 * Runs the settings window over in-memory storage and fakes, so a test can operate it and then
 * read back what was persisted. The constructor seeds the key-value store first, then builds the
 * settings store and the shortcuts over that same store. A separate make() call builds the window,
 * which leaves a test room to adjust the fixture in between.
 */
#pragma once

#include "App/HotkeyName.h"
#include "Platform/FakeGlobalShortcuts.h"
#include "Platform/KeyValueStore.h"
#include "Platform/LoginItem.h"
#include "Settings/SettingsStore.h"
#include "Settings/SettingsWindowController.h"

#include <memory>

// A login item whose status the test sets; registering can be made to fail
// or to need approval.
struct FakeLoginItem final : LoginItem {
    LoginItemStatus current = LoginItemStatus::notRegistered;
    LoginItemStatus afterRegister = LoginItemStatus::enabled;
    bool failUnregister = false;
    int registers = 0;
    int unregisters = 0;

    LoginItemStatus status() const override { return current; }
    bool registerApp(QString* error) override {
        ++registers;
        // Applied before success is decided, so a refused registration still leaves afterRegister
        // readable through status().
        current = afterRegister;
        if (current != LoginItemStatus::enabled && error)
            *error = QStringLiteral("refused");
        return current == LoginItemStatus::enabled;
    }
    bool unregisterApp(QString* error) override {
        ++unregisters;
        // A refusal is still counted in unregisters, but current keeps its value.
        if (failUnregister) {
            if (error)
                *error = QStringLiteral("refused");
            return false;
        }
        current = LoginItemStatus::notRegistered;
        return true;
    }
};

// The settings window over an in-memory store.
struct SettingsFixture {
    // Members are destroyed in reverse order, so window goes first and defaults, which store and
    // shortcuts were built on, goes last.
    MemoryKeyValueStore defaults;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<FakeGlobalShortcuts> shortcuts;
    FakeLoginItem loginItem;
    QStringList languages{QStringLiteral("en-US"), QStringLiteral("ro-RO"), QStringLiteral("de-DE"),
                          QStringLiteral("fr-FR")};
    std::function<void()> openKeyboard;
    std::unique_ptr<SettingsWindowController> window;

    explicit SettingsFixture(const AppSettings& initial = AppSettings()) {
        if (!(initial == AppSettings()))
            defaults.setValue(SettingsStore::storageKey, *initial.encoded());
        store = std::make_unique<SettingsStore>(defaults);
        shortcuts = std::make_unique<FakeGlobalShortcuts>(defaults);
        HotkeyNames::declareAll(*shortcuts);
    }

    SettingsWindowController& make() {
        // The lambda reads languages through this at call time, so later edits to the list are
        // seen. A second make() destroys the earlier controller, and references to it dangle.
        window = std::make_unique<SettingsWindowController>(SettingsWindowController::Services{
            *store, *shortcuts, loginItem, [this] { return languages; }, openKeyboard});
        return *window;
    }

    // What the user defaults hold now.
    AppSettings stored() const { return SettingsStore::load(defaults); }
    QVariant storedBytes() const { return defaults.value(SettingsStore::storageKey); }
};
