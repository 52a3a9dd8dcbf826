// The binding rules of the hotkey recorder: which combinations count, which binding a new one
// collides with, and how saving or removing one rewrites the stored list.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "korvel_app/providers/actions/hot_keys.h"
#include "korvel_app/providers/config.h"
#include "platform/container/container.h"

namespace korvel::providers::testing {
namespace {

using models::HotAction;
using models::HotKeyAction;
using models::KeyboardModifier;
using Mods = Set<KeyboardModifier>;

constexpr std::int64_t kKeyS = 0x70016;
constexpr std::int64_t kKeyK = 0x7000e;

HotKeyAction bound(HotAction action, std::int64_t key, Mods modifiers) { return {action, key, std::move(modifiers)}; }
HotKeyAction unbound(HotAction action) { return {action, std::nullopt, {}}; }

TEST(HotKeyBindings, AKeyNeedsOneRealModifier) {
  struct Case {
    Mods modifiers;
    std::optional<std::int64_t> key;
    bool valid;
  };
  const Case cases[] = {
      {{KeyboardModifier::control}, kKeyS, true},
      {{KeyboardModifier::meta}, kKeyS, true},
      {{KeyboardModifier::fn, KeyboardModifier::shift}, kKeyS, true},
      {{KeyboardModifier::fn}, kKeyS, false},
      {{KeyboardModifier::fn, KeyboardModifier::capsLock}, kKeyS, false},
      {{}, kKeyS, false},
      {{KeyboardModifier::control}, std::nullopt, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(hasRequiredModifier(cases[i].modifiers, cases[i].key), cases[i].valid) << "case " << i;
}

TEST(HotKeyBindings, AConflictIsAnotherActionOnTheSameKeyAndModifierSet) {
  const Mods ctrlAlt{KeyboardModifier::control, KeyboardModifier::alt};
  const List<HotKeyAction> bindings{bound(HotAction::start, kKeyS, ctrlAlt), unbound(HotAction::mode),
                                    bound(HotAction::proxy, kKeyS, {KeyboardModifier::control})};
  const auto conflict =
      findHotKeyConflict(bindings, bound(HotAction::view, kKeyS, {KeyboardModifier::alt, KeyboardModifier::control}));
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->action, HotAction::start) << "set equality, order ignored";
  EXPECT_FALSE(findHotKeyConflict(bindings, bound(HotAction::start, kKeyS, ctrlAlt)))
      << "its own binding is no conflict";
  EXPECT_FALSE(findHotKeyConflict(bindings, bound(HotAction::view, kKeyK, ctrlAlt)));
  EXPECT_FALSE(findHotKeyConflict(bindings, unbound(HotAction::view))) << "unbound records never collide";
}

TEST(HotKeyBindings, MergingKeepsPlacesMovesCombinationsAndRemovesEntries) {
  const Mods ctrlAlt{KeyboardModifier::control, KeyboardModifier::alt};
  const HotKeyAction start = bound(HotAction::start, kKeyS, ctrlAlt);
  const HotKeyAction view = bound(HotAction::view, kKeyK, ctrlAlt);
  const HotKeyAction mode = bound(HotAction::mode, kKeyK, {KeyboardModifier::meta});
  const List<HotKeyAction> bindings{start, view, mode};
  struct Case {
    const char* what;
    HotKeyAction edited;
    List<HotKeyAction> expected;
  };
  const HotKeyAction viewOnS = bound(HotAction::view, kKeyS, ctrlAlt);
  const HotKeyAction exitOnS = bound(HotAction::exit, kKeyS, ctrlAlt);
  const HotKeyAction startOnK = bound(HotAction::start, kKeyK, {KeyboardModifier::shift});
  const Case cases[] = {
      {"a conflict moves the combination; the action keeps its place", viewOnS, {viewOnS, mode}},
      {"an unbound action goes last and takes the combination", exitOnS, {view, mode, exitOnS}},
      {"a new combination replaces in place", startOnK, {startOnK, view, mode}},
      {"removing deletes the entry", unbound(HotAction::view), {start, mode}},
      {"removing an action without an entry changes nothing", unbound(HotAction::exit), bindings},
  };
  for (const Case& c : cases) EXPECT_EQ(mergeHotKeyAction(bindings, c.edited), c.expected) << c.what;
}

TEST(HotKeyBindings, WritingStoresTheMergeIntoTheBindings) {
  container::ProviderContainer container;
  const auto kept = container.listen(hotKeyActionsProvider, [](const auto&) {});
  const HotKeyAction start = bound(HotAction::start, kKeyS, {KeyboardModifier::control});
  container.read(hotKeyActionsProvider.notifier())->setState({start});
  const HotKeyAction view = bound(HotAction::view, kKeyS, {KeyboardModifier::control});
  writeHotKeyAction(container, view);
  EXPECT_EQ(container.read(hotKeyActionsProvider), List<HotKeyAction>{view});
}

}  // namespace
}  // namespace korvel::providers::testing
