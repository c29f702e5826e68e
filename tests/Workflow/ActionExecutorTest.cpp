/*
 * Checks which services a workflow run calls, in what order, with which image and with what
 * reported outcome. Fakes supplies closures that append one line per call to a shared log, and
 * run() assembles rules, services and context for a single trigger, then hands back the outcome
 * beside that log. The table test compares both, deriving most of the expected outcome from the
 * expected log through actionsOf(). The other two tests drive the executor directly: one changes
 * the stored rules between runs, the other starts with empty services and wires two of them later.
 */
#include "Workflow/ActionExecutor.h"

#include "Platform/KeyValueStore.h"
#include "Settings/SettingsStore.h"
#include "support/QtPrinting.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

using A = WorkflowAction;
using T = WorkflowTrigger;

// run() puts this id into the context and describe() prints it as " entry", so a service handed
// some different id would show up as " other" in the log.
const QUuid entryID = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
// Reported by the fake save on success, so the same path has to come back in Outcome::savedURL and
// in the "reveal" line of the log.
const QString savedPath = QStringLiteral("/shots/Shot.png");

// Rendered images carry scale 2 and raw captures scale 3, so the log shows
// which of the two each service was given.
QString describe(const CapturedImage& image) {
    // A rendered image with scale 2 becomes "@2", which turns a logged copy into "copy@2".
    return QStringLiteral("@%1").arg(image.scale);
}
// The leading space is part of the result because callers append it straight to the previous
// piece: "pin" + "@2" + " entry" gives "pin@2 entry", and "remove" + " entry" gives "remove
// entry".
QString describe(const std::optional<QUuid>& id) {
    return !id              ? QStringLiteral(" none")
           : *id == entryID ? QStringLiteral(" entry")
                            : QStringLiteral(" other");
}

// Services that log each call in order, as "name@scale id" or "name argument".
struct Fakes {
    // The member order matters: run() fills this struct by position, with an empty log first and
    // then the two flags.
    QStringList calls;
    bool copyWorks = true;
    bool saveWorks = true;

    // Each closure keeps a pointer to this object, so a Fakes must stay where it is and outlive
    // every executor that uses its services. Copying a closure into another WorkflowServices still
    // logs here.
    WorkflowServices services() {
        WorkflowServices s;
        s.copy = [this](const CapturedImage& image) {
            calls << "copy" + describe(image);
            return copyWorks;
        };
        s.save = [this](const CapturedImage& image) {
            // Logged before the result is chosen, so a failed save leaves a "save@2" line just as
            // a successful one does.
            calls << "save" + describe(image);
            return saveWorks ? SaveResult::written(savedPath)
                             : SaveResult::failed(SaveError::cannotCreateFile);
        };
        s.reveal = [this](const QString& path) { calls << "reveal " + path; };
        s.openEditor = [this](const CapturedImage& capture, const std::optional<QUuid>& id) {
            calls << "openEditor" + describe(capture) + describe(id);
        };
        s.confirm = [this](const QString& message) { calls << "confirm " + message; };
        s.removeFromHistory = [this](const QUuid& id) { calls << "remove" + describe(id); };
        s.pin = [this](const CapturedImage& image, const std::optional<QUuid>& id) {
            calls << "pin" + describe(image) + describe(id);
        };
        s.showThumbnail = [this](const CapturedImage& capture, const std::optional<QUuid>& id) {
            calls << "thumbnail" + describe(capture) + describe(id);
        };
        return s;
    }
};

// Which precondition a case takes away from the context its trigger normally
// gets (a capture after a capture, a close callback in the editor).
struct Missing {
    // The context still gets an image callback, but it returns nothing. The request is counted all
    // the same, which is why the "no image" case expects one image call.
    bool image = false;
    // Matters only for capture triggers, since run() gives no capture to the others.
    bool capture = false;
    // Matters only for the other triggers, since run() gives capture triggers no close callback in
    // the first place.
    bool close = false;
    bool historyID = false;
};

struct RunResult {
    ActionExecutor::Outcome outcome;
    QStringList calls;
    int imageCalls = 0;
};

// Without an entry nothing is stored for the trigger and its defaults apply: a plain saveShortcut
// run is expected to log "save@2" and "confirm Saved". A given list is stored under the trigger's
// name and takes the place of those defaults.
RunResult run(T trigger, std::optional<QStringList> entry, Missing missing = {}, bool copyWorks = true,
              bool saveWorks = true) {
    Fakes fakes{{}, copyWorks, saveWorks};
    PostActionRules rules;
    if (entry)
        rules.storage.insert(WorkflowTriggers::toString(trigger), *entry);
    const ActionExecutor executor([rules] { return rules; }, fakes.services());

    RunResult result;
    WorkflowContext context;
    // Counts how often the executor asks for the rendered image. It writes through a reference to
    // result, so the context must not be used after this function returns.
    context.image = [&result, missing]() -> std::optional<CapturedImage> {
        ++result.imageCalls;
        if (missing.image)
            return std::nullopt;
        return CapturedImage{QImage(4, 4, QImage::Format_ARGB32_Premultiplied), 2};
    };
    // Decides which half of the context is filled in: a capture trigger gets the raw capture, any
    // other trigger gets the close callback.
    const bool capture = WorkflowTriggers::isCapture(trigger);
    if (capture && !missing.capture)
        context.capture = CapturedImage{QImage(4, 4, QImage::Format_RGB32), 3};
    // Closing is a callback of the context and not a service, yet it writes to the same log, so
    // its place among the service calls is checked too.
    if (!capture && !missing.close)
        context.closeEditor = [&fakes] { fakes.calls << QStringLiteral("close"); };
    if (!missing.historyID)
        context.historyID = entryID;

    result.outcome = executor.run(trigger, context);
    result.calls = fakes.calls;
    return result;
}

// Each performed action makes exactly one service call, so the expected
// `performed` follows from the expected calls.
QList<A> actionsOf(const QStringList& calls) {
    // No prefix here begins another one. The inner loop does not stop at a match, so a new prefix
    // such as "co" would turn one "copy@2" line into two actions.
    static const QList<QPair<QString, A>> prefixes{
        {"copy", A::copyImage},        {"save", A::saveToDefaultFolder}, {"reveal", A::revealInFinder},
        {"openEditor", A::openEditor}, {"thumbnail", A::showThumbnail},  {"pin", A::pin},
        {"close", A::closeEditor},     {"confirm", A::showConfirmation}, {"remove", A::removeFromHistory}};
    QList<A> actions;
    for (const QString& call : calls) {
        for (const auto& [prefix, action] : prefixes) {
            if (call.startsWith(prefix))
                actions << action;
        }
    }
    return actions;
}

} // namespace

// The position of an action in the stored list does not decide when it runs: pin,
// saveToDefaultFolder, copyImage must log "copy@2", "save@2", "pin@2 entry".
TEST(ActionExecutor, RunsEachTriggersActionsInOrderWhenTheirPreconditionsHold) {
    // Contains the typographic apostrophe U+2019, and the log is compared character by character,
    // so a plain ' would not match.
    const QString failed = QStringLiteral("confirm Couldn\u2019t Save Image");
    struct Case {
        const char* name;
        T trigger;
        std::optional<QStringList> entry; // none: the trigger's defaults
        Missing missing;
        bool copyWorks;
        bool saveWorks;
        QStringList calls;
        // Either 0 or 1 in this table: 0 when no action needs the rendered image, 1 even when
        // copy, save and pin all use it.
        int imageCalls;
    };
    // A failed save holds back revealing, closing and removing, but not opening the editor or
    // pinning, and it brings its own "confirm" line even if the list has no showConfirmation. A
    // refused copy still lets the editor close and only loses its share of the message: with a
    // working save the text is "Saved", on its own there is no message.
    const Case cases[] = {
        {"default area capture",
         T::afterAreaCapture,
         {},
         {},
         true,
         true,
         {"copy@2", "openEditor@3 entry"},
         1},
        {"default save shortcut", T::saveShortcut, {}, {}, true, true, {"save@2", "confirm Saved"}, 1},
        {"failed save", T::saveShortcut, {}, {}, true, false, {"save@2", failed}, 1},
        {"copy and save",
         T::copyShortcut,
         QStringList{"showConfirmation", "closeEditor", "saveToDefaultFolder", "copyImage"},
         {},
         true,
         true,
         {"copy@2", "save@2", "close", "confirm Copied and Saved"},
         1},
        {"a failed save outranks the copy, lets the windows open and keeps the entry",
         T::afterAreaCapture,
         QStringList{"copyImage", "saveToDefaultFolder", "revealInFinder", "openEditor", "pin",
                     "showConfirmation", "removeFromHistory"},
         {},
         true,
         false,
         {"copy@2", "save@2", "openEditor@3 entry", "pin@2 entry", failed},
         1},
        {"a failed save keeps the editor open and is told without a confirmation step",
         T::saveShortcut,
         QStringList{"saveToDefaultFolder", "closeEditor", "removeFromHistory"},
         {},
         true,
         false,
         {"save@2", failed},
         1},
        {"a working save closes and removes as asked",
         T::saveShortcut,
         QStringList{"saveToDefaultFolder", "closeEditor", "removeFromHistory"},
         {},
         true,
         true,
         {"save@2", "close", "remove entry"},
         1},
        {"refused copy, working save",
         T::copyShortcut,
         QStringList{"copyImage", "saveToDefaultFolder", "showConfirmation"},
         {},
         false,
         true,
         {"copy@2", "save@2", "confirm Saved"},
         1},
        {"refused copy claims nothing", T::copyShortcut, {}, {}, false, true, {"copy@2", "close"}, 1},
        {"copied",
         T::copyShortcut,
         {},
         {},
         true,
         true,
         {"copy@2", "close", "confirm Copied to Clipboard"},
         1},
        {"reveal after a save in the run",
         T::saveShortcut,
         QStringList{"saveToDefaultFolder", "revealInFinder"},
         {},
         true,
         true,
         {"save@2", "reveal /shots/Shot.png"},
         1},
        {"reveal after a failed save",
         T::saveShortcut,
         QStringList{"saveToDefaultFolder", "revealInFinder"},
         {},
         true,
         false,
         {"save@2", failed},
         1},
        {"reveal without a save",
         T::copyShortcut,
         QStringList{"revealInFinder", "showConfirmation"},
         {},
         true,
         true,
         {},
         0},
        {"confirmation alone", T::afterAreaCapture, QStringList{"showConfirmation"}, {}, true, true, {}, 0},
        {"no image",
         T::copyShortcut,
         QStringList{"copyImage", "saveToDefaultFolder", "pin", "closeEditor", "showConfirmation"},
         {.image = true},
         true,
         true,
         {"close"},
         1},
        {"closing alone renders nothing", T::afterPin, {}, {}, true, true, {"close"}, 0},
        {"no close callback", T::escapeKey, {}, {.close = true}, true, true, {"copy@2"}, 1},
        {"no capture",
         T::afterWindowCapture,
         QStringList{"openEditor", "showThumbnail"},
         {.capture = true},
         true,
         true,
         {},
         0},
        {"no history id",
         T::afterAreaCapture,
         QStringList{"openEditor", "pin", "removeFromHistory"},
         {.historyID = true},
         true,
         true,
         {"openEditor@3 none", "pin@2 none"},
         1},
        {"the entry is removed after the windows that show it",
         T::afterScreenCapture,
         QStringList{"removeFromHistory", "pin", "showThumbnail", "openEditor"},
         {},
         true,
         true,
         {"openEditor@3 entry", "thumbnail@3 entry", "pin@2 entry", "remove entry"},
         1},
        {"copy, save and pin share one image",
         T::afterScrollCapture,
         QStringList{"pin", "saveToDefaultFolder", "copyImage"},
         {},
         true,
         true,
         {"copy@2", "save@2", "pin@2 entry"},
         1},
        {"actions the trigger cannot take",
         T::copyShortcut,
         QStringList{"openEditor", "showThumbnail"},
         {},
         true,
         true,
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run(c.trigger, c.entry, c.missing, c.copyWorks, c.saveWorks);
        EXPECT_EQ(r.calls, c.calls);
        EXPECT_EQ(r.imageCalls, c.imageCalls);
        // The failure message counts as showConfirmation here, so a failed save with only
        // saveToDefaultFolder and closeEditor stored expects saveToDefaultFolder and
        // showConfirmation as performed.
        EXPECT_EQ(r.outcome.performed, actionsOf(c.calls));
        // The flags alone are not enough for the expectations below: copyWorks is true in the "no
        // image" case too, but no copy is logged there, so copied must be false.
        const bool copied = c.calls.contains("copy@2");
        const bool saved = c.calls.contains("save@2");
        EXPECT_EQ(r.outcome.copied, copied && c.copyWorks);
        EXPECT_EQ(r.outcome.saveFailed, saved && !c.saveWorks);
        EXPECT_EQ(r.outcome.savedURL, saved && c.saveWorks ? std::optional(savedPath) : std::nullopt);
    }
}

TEST(ActionExecutor, ReadsTheStoredRulesAtEveryRunAndKeepsNothingBetweenRuns) {
    MemoryKeyValueStore defaults;
    SettingsStore store(defaults);
    Fakes fakes;
    const ActionExecutor executor(store, fakes.services());
    // Reads the whole settings, replaces one trigger's entry and writes everything back, so the
    // entries of other triggers survive.
    const auto setEntry = [&store](T trigger, QStringList actions) {
        AppSettings settings = store.settings();
        settings.rules.storage.insert(WorkflowTriggers::toString(trigger), actions);
        store.setSettings(settings);
    };
    // Has no close callback, capture or history id, so only actions that can do without them leave
    // a trace.
    WorkflowContext editor;
    editor.image = [] { return CapturedImage{QImage(2, 2, QImage::Format_RGB32), 2}; };

    EXPECT_EQ(executor.run(T::saveShortcut, editor).savedURL, savedPath);
    // A file saved in an earlier run is not revealed.
    setEntry(T::copyShortcut, {"revealInFinder"});
    // An empty outcome shows that the path saved one run earlier is not carried over to
    // revealInFinder.
    EXPECT_EQ(executor.run(T::copyShortcut, editor), ActionExecutor::Outcome{});
    setEntry(T::copyShortcut, {"copyImage"});
    EXPECT_EQ(executor.run(T::copyShortcut, editor).performed, QList<A>{A::copyImage});
    // The run with only revealInFinder adds no line, and the last one logs no "confirm" because
    // its new entry lists copyImage alone.
    EXPECT_EQ(fakes.calls, (QStringList{"save@2", "confirm Saved", "copy@2"}));
}

TEST(ActionExecutor, ServicesNotYetWiredDoNothingUntilReplaced) {
    PostActionRules rules;
    rules.storage.insert("afterAreaCapture", {"copyImage", "saveToDefaultFolder", "revealInFinder",
                                              "showThumbnail", "pin", "showConfirmation"});
    // The services are all empty here, so the run below has to cope with unset functions.
    ActionExecutor executor([rules] { return rules; }, WorkflowServices{});
    WorkflowContext context;
    context.image = [] { return CapturedImage{QImage(2, 2, QImage::Format_RGB32), 2}; };
    context.capture = CapturedImage{QImage(2, 2, QImage::Format_RGB32), 3};

    // An unwired copy reports false and an unwired save fails.
    const ActionExecutor::Outcome outcome = executor.run(T::afterAreaCapture, context);
    EXPECT_FALSE(outcome.copied);
    EXPECT_TRUE(outcome.saveFailed);
    // An action counts as performed even if its service is empty. Only revealInFinder drops out,
    // since the failed save left no path to show.
    EXPECT_EQ(outcome.performed, (QList<A>{A::copyImage, A::saveToDefaultFolder, A::showThumbnail, A::pin,
                                           A::showConfirmation}));

    Fakes fakes;
    // Works on a copy, so the two new functions take effect only through setServices(). The
    // remaining services stay empty, which is why the second run logs no copy, save or
    // confirmation.
    WorkflowServices services = executor.services();
    services.pin = fakes.services().pin;
    services.showThumbnail = fakes.services().showThumbnail;
    executor.setServices(services);
    executor.run(T::afterAreaCapture, context);
    // The thumbnail gets the raw capture at scale 3 and the pin the rendered image at scale 2.
    // Both ids read "none" because this context has no history id.
    EXPECT_EQ(fakes.calls, (QStringList{"thumbnail@3 none", "pin@2 none"}));
}
