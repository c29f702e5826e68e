/*
 * Checks how stored lists of action names, keyed by trigger name, turn into the actions a trigger
 * runs. Reading a list drops names that are unknown or not available for the trigger, removes
 * duplicates and puts the rest in one fixed order; a trigger without an entry uses its defaults.
 * Editing writes a trigger's complete list back, and the JSON form keeps even names nobody knows.
 * The last test pins the names and the order that the other tests build on.
 */
#include "Workflow/PostActionRules.h"

#include "support/QtPrinting.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using A = WorkflowAction;
using T = WorkflowTrigger;
using Storage = QMap<QString, QStringList>;

// Lets a test write the storage as a braced list and get rules holding exactly that, without going
// through set().
PostActionRules rules(Storage storage) {
    return PostActionRules{std::move(storage)};
}

} // namespace

TEST(PostActionRules, EffectiveActions) {
    struct Case {
        Storage storage;
        T trigger;
        QList<A> expected;
    };
    // The stored order has no effect on the result: closeEditor, copyImage, copyImage,
    // launchRockets for the Enter key comes out as copyImage, closeEditor. The duplicate and the
    // unknown name go, and the fixed order puts copying before closing.
    const Case cases[] = {
        {{}, T::afterAreaCapture, {A::copyImage, A::openEditor}},
        {{}, T::afterScrollCapture, {A::copyImage, A::openEditor}},
        {{}, T::copyShortcut, {A::copyImage, A::closeEditor, A::showConfirmation}},
        {{}, T::saveShortcut, {A::saveToDefaultFolder, A::showConfirmation}},
        {{}, T::escapeKey, {A::copyImage, A::closeEditor}},
        {{}, T::enterKey, {A::copyImage, A::closeEditor}},
        {{}, T::afterDrag, {}},
        {{}, T::afterPin, {A::closeEditor}},
        // An empty entry does nothing; only a missing one falls back.
        {{{"escapeKey", {}}}, T::escapeKey, {}},
        {{{"escapeKey", {"nothing"}}}, T::escapeKey, {}},
        {{{"escapeKey", {}}}, T::enterKey, {A::copyImage, A::closeEditor}},
        {{{"enterKey", {"closeEditor", "copyImage", "copyImage", "launchRockets"}}},
         T::enterKey,
         {A::copyImage, A::closeEditor}},
        {{{"copyShortcut", {"openEditor", "copyImage"}}}, T::copyShortcut, {A::copyImage}},
        {{{"afterPin", {"pin", "closeEditor"}}}, T::afterPin, {A::closeEditor}},
        {{{"afterAreaCapture", {"closeEditor", "showThumbnail", "pin"}}},
         T::afterAreaCapture,
         {A::showThumbnail, A::pin}},
        // Names are matched exactly.
        {{{"EscapeKey", {}}, {"escapeKey", {"CopyImage", "copyImage "}}}, T::escapeKey, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WorkflowTriggers::toString(c.trigger).toStdString());
        const PostActionRules r = rules(c.storage);
        EXPECT_EQ(r.actions(c.trigger), c.expected);
        // Asks about every action, not just the expected ones, so isEnabled() must also say no
        // wherever actions() leaves something out.
        for (A action : WorkflowActions::all)
            EXPECT_EQ(r.isEnabled(action, c.trigger), c.expected.contains(action));
    }
}

TEST(PostActionRules, SetStoresTheTriggersWholeList) {
    PostActionRules r;
    // The trigger has no entry yet, so the edit starts from its defaults. showConfirmation is
    // already among them, yet the list is now written out in full.
    r.set(A::showConfirmation, true, T::saveShortcut);
    EXPECT_EQ(r.storage, (Storage{{"saveShortcut", {"saveToDefaultFolder", "showConfirmation"}}}));
    r.set(A::saveToDefaultFolder, false, T::saveShortcut);
    EXPECT_EQ(r.storage, (Storage{{"saveShortcut", {"showConfirmation"}}}));

    r.set(A::copyImage, false, T::afterScreenCapture);
    EXPECT_EQ(r.storage.value("afterScreenCapture"), (QStringList{"openEditor"}));
    // Only the edited trigger gets an entry; another capture trigger still falls back to the
    // defaults.
    EXPECT_EQ(r.actions(T::afterWindowCapture), (QList<A>{A::copyImage, A::openEditor}));

    // Unavailable stored names are dropped when the list is rewritten.
    r.storage.insert("copyShortcut", {"openEditor", "pin"});
    // openEditor goes because it is only available after a capture. copyImage lands before pin,
    // although it was added later, because the list is written in the fixed order.
    r.set(A::copyImage, true, T::copyShortcut);
    EXPECT_EQ(r.storage.value("copyShortcut"), (QStringList{"copyImage", "pin"}));

    // Turning off the last action leaves an empty entry, not the defaults.
    r.set(A::closeEditor, false, T::afterPin);
    EXPECT_EQ(r.storage.value("afterPin"), QStringList());
    // value() gives an empty list for a missing key too, so only contains() proves that the entry
    // is there.
    EXPECT_TRUE(r.storage.contains("afterPin"));
    EXPECT_TRUE(r.actions(T::afterPin).isEmpty());

    // Restoring the defaults is an empty map.
    r.storage.clear();
    for (T trigger : WorkflowTriggers::all)
        EXPECT_EQ(r.actions(trigger), PostActionRules::defaults(trigger));
}

TEST(PostActionRules, Availability) {
    for (T trigger : WorkflowTriggers::all) {
        const bool capture = WorkflowTriggers::isCapture(trigger);
        // Built up in the order of WorkflowActions::all, since the lists are compared element by
        // element. A capture trigger ends up with eight actions, afterPin with six and the others
        // with seven.
        QList<A> expected{A::copyImage, A::saveToDefaultFolder, A::revealInFinder};
        if (capture)
            expected << A::openEditor << A::showThumbnail;
        if (trigger != T::afterPin)
            expected << A::pin;
        if (!capture)
            expected << A::closeEditor;
        expected << A::showConfirmation << A::removeFromHistory;
        EXPECT_EQ(WorkflowActions::available(trigger), expected)
            << WorkflowTriggers::toString(trigger).toStdString();
        // Whatever is stored, a trigger never runs an action it cannot take.
        QStringList everything;
        for (A action : WorkflowActions::all)
            everything << WorkflowActions::toString(action);
        // All nine names are stored, so what comes back is exactly the available set.
        EXPECT_EQ(rules({{WorkflowTriggers::toString(trigger), everything}}).actions(trigger), expected);
    }
}

TEST(PostActionRules, StoredForm) {
    // Holds an empty list and an unknown trigger with an unknown action. All of it must survive
    // reading and writing, as filtering happens only when actions are asked for.
    const QByteArray json = R"({"copyShortcut":["copyImage","showConfirmation"],"afterDrag":[],"x":["y"]})";
    const auto read = PostActionRules::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(
        read->storage,
        (Storage{{"copyShortcut", {"copyImage", "showConfirmation"}}, {"afterDrag", {}}, {"x", {"y"}}}));
    // Both sides are printed by QJsonDocument, so spacing and key order in the literal do not
    // matter.
    EXPECT_EQ(QJsonDocument(read->toJson()).toJson(QJsonDocument::Compact),
              QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact));

    for (const char* bad : {R"([])", R"("copyImage")", R"({"afterDrag": "copyImage"})",
                            R"({"afterDrag": [1]})", R"({"afterDrag": [null]})", R"({"afterDrag": {}})"}) {
        // The value is wrapped in an array and taken out again because a bare string such as
        // "copyImage" is not a document QJsonDocument reliably parses. A single wrong entry makes
        // the whole read fail.
        const QJsonValue value = QJsonDocument::fromJson(QByteArray("[") + bad + "]").array().at(0);
        EXPECT_FALSE(PostActionRules::fromJson(value).has_value()) << bad;
    }
}

TEST(PostActionRules, EqualityComparesTheStoredMap) {
    // The order in which keys are given does not count, but the order inside a list does, even
    // though both lists would run the same actions.
    EXPECT_TRUE(rules({{"a", {"x", "y"}}, {"b", {}}}) == rules({{"b", {}}, {"a", {"x", "y"}}}));
    EXPECT_FALSE(rules({{"a", {"x", "y"}}}) == rules({{"a", {"y", "x"}}}));
    // An empty entry means no actions and a missing one means the defaults, so the two must not
    // compare equal.
    EXPECT_FALSE(rules({{"escapeKey", {}}}) == rules({}));
    // The same letter written as one code point and as e plus a combining accent. QString's own
    // comparison tells them apart, so equality here has to treat such keys as equivalent.
    EXPECT_TRUE(rules({{QString::fromUtf8("\u00e9"), {}}}) == rules({{QString::fromUtf8("e\u0301"), {}}}));
}

TEST(WorkflowTrigger, NamesAndTitles) {
    // Rows stand in the order of WorkflowTriggers::all, because the loop pairs them by index.
    const std::pair<const char*, const char*> expected[] = {
        {"afterAreaCapture", "After Area Capture"},
        {"afterScreenCapture", "After Screen Capture"},
        {"afterWindowCapture", "After Window Capture"},
        {"afterScrollCapture", "After Scrolling Capture"},
        {"copyShortcut", "Ctrl+C in Editor"},
        {"saveShortcut", "Ctrl+S in Editor"},
        {"escapeKey", "Esc in Editor"},
        {"enterKey", "Enter in Editor"},
        {"afterDrag", "After Dragging the Image Out"},
        {"afterPin", "After Pinning from the Editor"},
    };
    // Stops before the loop if the sizes differ, which keeps the indexing in range and makes a new
    // trigger fail until it has a row here.
    ASSERT_EQ(std::size(expected), WorkflowTriggers::all.size());
    for (size_t i = 0; i < std::size(expected); ++i) {
        const T trigger = WorkflowTriggers::all[i];
        EXPECT_EQ(WorkflowTriggers::toString(trigger), expected[i].first);
        EXPECT_EQ(WorkflowTriggers::fromString(expected[i].first), trigger);
        EXPECT_EQ(WorkflowTriggers::title(trigger), expected[i].second);
        // The four capture triggers come first.
        EXPECT_EQ(WorkflowTriggers::isCapture(trigger), i < 4);
    }
    const char* actions[] = {"copyImage",   "saveToDefaultFolder", "revealInFinder",
                             "openEditor",  "showThumbnail",       "pin",
                             "closeEditor", "showConfirmation",    "removeFromHistory"};
    ASSERT_EQ(std::size(actions), WorkflowActions::all.size());
    for (size_t i = 0; i < std::size(actions); ++i) {
        EXPECT_EQ(WorkflowActions::toString(WorkflowActions::all[i]), actions[i]);
        EXPECT_EQ(WorkflowActions::fromString(actions[i]), WorkflowActions::all[i]);
    }
}
