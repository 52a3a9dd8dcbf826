#pragma once

// The kit's small inherited scopes: layout facts and modes that pages and lists hand down.

#include <memory>
#include <optional>

#include "brisel_ui/core/scope.h"
#include "platform/records/enums.h"

namespace brisel {

class AnimationController;
class Measure;

// Whether the page is the active one. Readers refresh when the flag changes.
class PageActivityScope final : public InheritedValue<PageActivityScope, bool> {
 public:
  using InheritedValue::InheritedValue;
  // False without a scope.
  static bool isActiveOf(ScopeWatcher& watcher) { return valueOr(watcher, false); }
};

// The inset at the bottom that content keeps clear. Readers refresh when the number differs
// (a NaN always does).
class BottomInsetScope final : public InheritedValue<BottomInsetScope, double> {
 public:
  using InheritedValue::InheritedValue;
  // 0 without a scope.
  static double of(ScopeWatcher& watcher) { return valueOr(watcher, 0); }
};

// The inset at the top, or none. Readers refresh when the value is not equal.
class TopInsetScope final : public InheritedValue<TopInsetScope, std::optional<double>> {
 public:
  using InheritedValue::InheritedValue;
  static std::optional<double> of(ScopeWatcher& watcher) { return valueOr(watcher, std::nullopt); }
};

// The space the floating bar takes. Readers refresh when the number differs.
class FloatingBarScope final : public InheritedValue<FloatingBarScope, double> {
 public:
  using InheritedValue::InheritedValue;
  static double of(ScopeWatcher& watcher) { return valueOr(watcher, 0); }
};

// A row's place in its group.
KORVEL_ENUM(ItemPosition, start, middle, end, startAndEnd)

// The place of the rows below. Readers refresh when the position changes.
class ItemPositionProvider final : public InheritedValue<ItemPositionProvider, ItemPosition> {
 public:
  using InheritedValue::InheritedValue;
  static std::optional<ItemPosition> of(ScopeWatcher& watcher) {
    const ItemPosition* position = maybeOf(watcher);
    return position ? std::optional(*position) : std::nullopt;
  }
};

// What a dragged copy of a row is drawn with: whether it is the copy, and how far it has
// lifted (0 … 1).
struct ProxyDecoration {
  bool isProxy = false;
  double progress = 0;
};

// Readers refresh when the progress differs; the flag alone does not refresh them.
struct NotifyWhenProgressChanged {
  bool operator()(const ProxyDecoration& before, const ProxyDecoration& after) const {
    return !(before.progress == after.progress);
  }
};

class ProxyDecoratorProvider final
    : public InheritedValue<ProxyDecoratorProvider, ProxyDecoration, NotifyWhenProgressChanged> {
 public:
  using InheritedValue::InheritedValue;
  static std::optional<ProxyDecoration> of(ScopeWatcher& watcher) {
    const ProxyDecoration* decoration = maybeOf(watcher);
    return decoration ? std::optional(*decoration) : std::nullopt;
  }
};

// The animation that brings the subtree in or out (0 … 1), so that what runs inside it can
// follow it. The scope does not own it. Readers refresh when it is another animation.
class ActivityPresence final : public InheritedValue<ActivityPresence, AnimationController*> {
 public:
  using InheritedValue::InheritedValue;
  // Null without a scope.
  static AnimationController* animationOf(ScopeWatcher& watcher) { return valueOr(watcher, nullptr); }
};

// Whether the route around the subtree is offstage or still moving in or out: status views
// built there skip their entrance. Readers refresh when the flag changes.
class RouteMotionScope final : public InheritedValue<RouteMotionScope, bool> {
 public:
  using InheritedValue::InheritedValue;
  // Settled without a scope.
  static bool movingOf(ScopeWatcher& watcher) { return valueOr(watcher, false); }
};

// The text measurer of the current text scale. Readers refresh when it is another measurer.
class MeasureScope final : public InheritedValue<MeasureScope, std::shared_ptr<Measure>> {
 public:
  using InheritedValue::InheritedValue;
  // The application root always provides one; a widget outside it is a programming error,
  // which fails in tests and gives null otherwise.
  static Measure* measureOf(ScopeWatcher& watcher);
  // The text scale in force: the root's measurer's, 1 without one.
  static double textScaleOf(ScopeWatcher& watcher);
};

// Whether the list below is in sort mode. Readers refresh when the flag changes.
class SortModeScope final : public InheritedValue<SortModeScope, bool> {
 public:
  using InheritedValue::InheritedValue;
  // Off without a scope.
  static bool sortingOf(ScopeWatcher& watcher) { return valueOr(watcher, false); }
};

}  // namespace brisel
