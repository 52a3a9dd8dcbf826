#pragma once

// What each global hotkey runs.

#include <optional>
#include <string>

#include "korvel_app/models/config.h"
#include "korvel_app/models/enums.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// The label of a hotkey action, as the hotkey settings and the tray show it.
std::string hotActionLabel(models::HotAction action);

// The modifiers of which a binding needs at least one: fn and caps lock alone never do.
inline constexpr models::KeyboardModifier kHotKeyRequiredModifiers[] = {
    models::KeyboardModifier::control, models::KeyboardModifier::alt, models::KeyboardModifier::shift,
    models::KeyboardModifier::meta};

// False without a key; else whether the modifiers hold a required one.
bool hasRequiredModifier(const Set<models::KeyboardModifier>& modifiers, std::optional<std::int64_t> key);
// The first binding of another action on the same key and the same modifier set.
std::optional<models::HotKeyAction> findHotKeyConflict(const List<models::HotKeyAction>& bindings,
                                                       const models::HotKeyAction& edited);
// The bindings with `edited` saved: with a key it takes its action's place (or goes last) and
// the combination leaves any other action; without one its action's entry goes.
List<models::HotKeyAction> mergeHotKeyAction(const List<models::HotKeyAction>& bindings,
                                             const models::HotKeyAction& edited);
// Stores the merge of `edited` into the stored bindings.
void writeHotKeyAction(container::ProviderContainer& container, const models::HotKeyAction& edited);

// Starts the operation of `action` on the actions of `container`; does not wait for it.
void handleHotAction(container::ProviderContainer& container, models::HotAction action);

}  // namespace korvel::providers
