/*
 * Works out which actions a trigger runs from its stored name list or the built-in defaults, and
 * carries that storage to and from JSON. Reading turns names into a bit set indexed by enum value
 * and then walks WorkflowActions::all, so stored order and duplicates don't affect the result.
 * Editing starts from the same resolved list and writes back a complete entry. Unknown names
 * survive loading and saving, because they are dropped only when a trigger is resolved.
 */
#include "Workflow/PostActionRules.h"

#include "Support/JsonValues.h"

#include <QJsonArray>

#include <bitset>

namespace {

using ActionSet = std::bitset<WorkflowActions::all.size()>;

// Enum values serve as bit positions, so they must run from 0 without gaps up to all.size() - 1;
// std::bitset::set throws for a position beyond its size.
ActionSet setOf(const QList<WorkflowAction>& actions) {
    ActionSet set;
    for (WorkflowAction action : actions)
        set.set(size_t(action));
    return set;
}

ActionSet effectiveSet(const PostActionRules& rules, WorkflowTrigger trigger) {
    const auto entry = rules.storage.constFind(WorkflowTriggers::toString(trigger));
    if (entry == rules.storage.constEnd())
        return setOf(PostActionRules::defaults(trigger));
    // An entry, even an empty one, replaces the defaults.
    ActionSet set;
    // A stored ["pin", "bogus", "pin"] yields just the pin bit.
    for (const QString& name : *entry) {
        if (auto action = WorkflowActions::fromString(name))
            set.set(size_t(*action));
    }
    return set;
}

// Keys that differ only in composition, such as an accented letter stored as one code point or as
// two, collapse into one here, and the later one in map order wins.
QMap<QString, QStringList> canonical(const QMap<QString, QStringList>& storage) {
    QMap<QString, QStringList> result;
    for (auto it = storage.constBegin(); it != storage.constEnd(); ++it) {
        QStringList names;
        names.reserve(it.value().size());
        for (const QString& name : it.value())
            names.append(name.normalized(QString::NormalizationForm_C));
        result.insert(it.key().normalized(QString::NormalizationForm_C), names);
    }
    return result;
}

} // namespace

QList<WorkflowAction> PostActionRules::actions(WorkflowTrigger trigger) const {
    const ActionSet set = effectiveSet(*this, trigger);
    QList<WorkflowAction> result;
    for (WorkflowAction action : WorkflowActions::all) {
        // The storage may name an action the trigger can't take, such as closeEditor after an area
        // capture; it is filtered out here.
        if (set.test(size_t(action)) && WorkflowActions::isAvailable(action, trigger))
            result.append(action);
    }
    return result;
}

bool PostActionRules::isEnabled(WorkflowAction action, WorkflowTrigger trigger) const {
    return actions(trigger).contains(action);
}

void PostActionRules::set(WorkflowAction action, bool enabled, WorkflowTrigger trigger) {
    // Disabling closeEditor for copyShortcut on its defaults stores ["copyImage",
    // "showConfirmation"]. Names that actions() filtered out are not written back.
    ActionSet set = setOf(actions(trigger));
    set.set(size_t(action), enabled);
    QStringList names;
    for (WorkflowAction a : WorkflowActions::all) {
        if (set.test(size_t(a)))
            names.append(WorkflowActions::toString(a));
    }
    storage.insert(WorkflowTriggers::toString(trigger), names);
}

QList<WorkflowAction> PostActionRules::defaults(WorkflowTrigger trigger) {
    using A = WorkflowAction;
    switch (trigger) {
    case WorkflowTrigger::afterAreaCapture:
    case WorkflowTrigger::afterScreenCapture:
    case WorkflowTrigger::afterWindowCapture:
    case WorkflowTrigger::afterScrollCapture:
        return {A::copyImage, A::openEditor};
    case WorkflowTrigger::copyShortcut:
        return {A::copyImage, A::closeEditor, A::showConfirmation};
    case WorkflowTrigger::saveShortcut:
        return {A::saveToDefaultFolder, A::showConfirmation};
    case WorkflowTrigger::escapeKey:
    case WorkflowTrigger::enterKey:
        return {A::copyImage, A::closeEditor};
    case WorkflowTrigger::afterDrag:
        return {};
    case WorkflowTrigger::afterPin:
        return {A::closeEditor};
    }
    return {};
}

QJsonObject PostActionRules::toJson() const {
    QJsonObject object;
    for (auto it = storage.constBegin(); it != storage.constEnd(); ++it)
        object.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return object;
}

std::optional<PostActionRules> PostActionRules::fromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    PostActionRules rules;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One bad value rejects the whole object, so a caller never receives partly loaded rules.
        if (!it.value().isArray())
            return std::nullopt;
        QStringList names;
        for (const QJsonValue& element : it.value().toArray()) {
            auto name = JsonValues::toString(element);
            if (!name)
                return std::nullopt;
            names.append(*name);
        }
        rules.storage.insert(it.key(), names);
    }
    return rules;
}

bool operator==(const PostActionRules& a, const PostActionRules& b) {
    // Equal maps skip the normalising; it runs only when the raw comparison fails.
    return a.storage == b.storage || canonical(a.storage) == canonical(b.storage);
}
