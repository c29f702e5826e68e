/*
 * Checks the key table and the modifier conversions that link stored shortcuts to X keysyms and
 * masks, Qt keys and the text shown to the user. One test walks the whole table and takes every
 * key through each form and back, while the others pin known values, so that a table that is
 * consistent but wrong is also caught. The stored form is parsed strictly, and what does not
 * describe a known key with known modifier bits yields no shortcut.
 */
#include "Platform/KeyCodeTable.h"
#include "Platform/Shortcut.h"

#include "support/QtPrinting.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace KeyCodeTable;

TEST(KeyCodeTable, EveryKeyRoundTripsThroughKeysymQtAndStoredForm) {
    // Codes and keysyms must both be unique, because each is used to look a key up. With a
    // duplicate, one of the two entries could not be found by it.
    QSet<int> codes;
    QSet<uint32_t> keysyms;
    for (const Key& key : keys()) {
        SCOPED_TRACE(key.carbonKeyCode);
        EXPECT_FALSE(codes.contains(key.carbonKeyCode));
        EXPECT_FALSE(keysyms.contains(key.keysym));
        codes.insert(key.carbonKeyCode);
        keysyms.insert(key.keysym);
        // Comparing addresses shows that the lookup returns this very entry and not another one
        // with similar fields.
        EXPECT_EQ(byCarbon(key.carbonKeyCode), &key);
        EXPECT_EQ(byKeysym(key.keysym), &key);
        EXPECT_EQ(byQtKey(key.qtKey, key.keypad), &key);

        const Shortcut shortcut{key.carbonKeyCode, CarbonModifier::command | CarbonModifier::option};
        const QKeyCombination combination = shortcut.keySequence()[0];
        // The keypad flag has to survive this trip as part of Qt's modifiers. Keypad 1 (0x53) and
        // main-row 1 (18) share Qt::Key_1, so without the flag the first would come back as the
        // second.
        EXPECT_EQ(Shortcut::fromQt(combination.key(), combination.keyboardModifiers()), shortcut);
        EXPECT_EQ(Shortcut::fromStoredText(shortcut.toStoredText()), shortcut);
    }
    // Letters, digits, punctuation, F1–F20, editing and arrow keys, keypad.
    EXPECT_GE(codes.size(), 100);
}

TEST(KeyCodeTable, KnownKeysMapToTheirCodes) {
    struct Case {
        uint32_t keysym;
        int carbon;
    };
    // XK_O and XK_o both give 31, since a shortcut names the key and not the letter case.
    // Backspace (0x33) and Delete (0x75) are separate keys.
    const Case cases[] = {{XK_1, 18},        {XK_2, 19},        {XK_O, 31},
                          {XK_o, 31},        {XK_Return, 0x24}, {XK_BackSpace, 0x33},
                          {XK_Delete, 0x75}, {XK_KP_1, 0x53},   {XK_F20, 0x5A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        // An unknown keysym gives null, so the test has to stop here before the next line
        // dereferences it.
        ASSERT_NE(byKeysym(c.keysym), nullptr);
        EXPECT_EQ(byKeysym(c.keysym)->carbonKeyCode, c.carbon);
    }
    EXPECT_EQ(byKeysym(XK_Num_Lock), nullptr);
    EXPECT_EQ(byCarbon(0x34), nullptr);
    // Qt's keypad digits carry the keypad flag; without it they are the main row.
    EXPECT_EQ(byQtKey(Qt::Key_1, true)->carbonKeyCode, 0x53);
    EXPECT_EQ(byQtKey(Qt::Key_1, false)->carbonKeyCode, 18);
    // Qt::Key_Enter means the keypad's Enter even without the flag, as the main key has its own
    // Qt::Key_Return.
    EXPECT_EQ(byQtKey(Qt::Key_Enter, false)->carbonKeyCode, 0x4C);
}

TEST(KeyCodeTable, ModifiersConvertBetweenStoredXAndQt) {
    struct Case {
        int carbon;
        uint16_t x;
        Qt::KeyboardModifiers qt;
    };
    // Stored command maps to Ctrl, and stored control maps to Super, which Qt calls Meta. The last
    // row is the sum of three bits: 6400 = 256 + 2048 + 4096 becomes 0x04 | 0x08 | 0x40 = 0x4C.
    const Case cases[] = {
        {0, 0, Qt::NoModifier},
        {CarbonModifier::command, 0x04, Qt::ControlModifier},
        {CarbonModifier::shift, 0x01, Qt::ShiftModifier},
        {CarbonModifier::option, 0x08, Qt::AltModifier},
        {CarbonModifier::control, 0x40, Qt::MetaModifier},
        {768, 0x05, Qt::ControlModifier | Qt::ShiftModifier},
        {6400, 0x4C, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier},
    };
    for (const Case& c : cases) {
        // Every row is converted in both directions. The last check adds unrelated bits to the X
        // state: 0x05 becomes 0x2117 and must still give 768.
        SCOPED_TRACE(c.carbon);
        EXPECT_EQ(xModifiers(c.carbon), c.x);
        EXPECT_EQ(carbonModifiersFromX(c.x), c.carbon);
        EXPECT_EQ(qtModifiers(c.carbon), c.qt);
        EXPECT_EQ(carbonModifiersFromQt(c.qt), c.carbon);
        // Lock keys, pointer buttons and the keyboard group never count.
        EXPECT_EQ(carbonModifiersFromX(uint16_t(c.x | 0x02 | 0x10 | 0x100 | 0x2000)), c.carbon);
    }
    // A server that puts Alt on Mod3 and Super on Mod5.
    const XModifierMasks masks{0x20, 0x80, 0x10};
    // Only Alt and Super move with the masks, while Ctrl stays at 0x04. The same 6400 that gave
    // 0x4C above now gives 0xA4.
    EXPECT_EQ(xModifiers(6400, masks), 0x04 | 0x20 | 0x80);
    EXPECT_EQ(carbonModifiersFromX(0x04 | 0x20 | 0x80, masks), 6400);
}

TEST(Shortcut, StoredFormIsStrict) {
    EXPECT_EQ(Shortcut({19, 768}).toStoredText(), R"({"carbonKeyCode":19,"carbonModifiers":768})");
    struct Case {
        const char* text;
        std::optional<Shortcut> expected;
    };
    // Both fields must be present as whole numbers, while their order and extra fields do not
    // matter. 257 is 256 plus a stray 1, and one unknown bit rejects the whole text instead of
    // being dropped. "false", the mark of a cleared shortcut, also parses to none.
    const Case cases[] = {
        {R"({"carbonKeyCode":31,"carbonModifiers":6400})", Shortcut{31, 6400}},
        {R"({"carbonModifiers":6400,"carbonKeyCode":31,"extra":1})", Shortcut{31, 6400}},
        {R"({"carbonKeyCode":31})", std::nullopt},
        {R"({"carbonKeyCode":"31","carbonModifiers":6400})", std::nullopt},
        {R"({"carbonKeyCode":31.5,"carbonModifiers":6400})", std::nullopt},
        {R"({"carbonKeyCode":-1,"carbonModifiers":0})", std::nullopt},
        {R"({"carbonKeyCode":52,"carbonModifiers":256})", std::nullopt}, // no such key here
        {R"({"carbonKeyCode":31,"carbonModifiers":257})", std::nullopt}, // not a modifier bit
        {"false", std::nullopt},
        {"", std::nullopt},
        {"[18,768]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shortcut::fromStoredText(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(Shortcut, DisplaysAsTheDesktopWritesShortcuts) {
    EXPECT_EQ(Shortcut({18, 768}).displayText(), "Ctrl+Shift+1");
    EXPECT_EQ(Shortcut({31, 6400}).keySequence(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_O));
    // A key without any modifier is a valid shortcut and shows as the bare key name.
    EXPECT_EQ(Shortcut({0x7A, 0}).displayText(), "F1");
}
