#pragma once

// Whether a subtree draws the glass look, how well, and which panes blend as one group.

#include <optional>

#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

struct LiquidGlassSettings {
  bool enabled = false;
  // None leaves the quality to readers, which take `ultra`.
  std::optional<LiquidGlassQuality> quality;

  friend bool operator==(const LiquidGlassSettings&, const LiquidGlassSettings&) = default;
};

// Readers refresh when the flag or the quality changes.
class LiquidGlassScope final : public InheritedValue<LiquidGlassScope, LiquidGlassSettings> {
 public:
  using InheritedValue::InheritedValue;
};

// Off without a scope.
inline bool glassEnabledOf(ScopeWatcher& watcher) { return LiquidGlassScope::valueOr(watcher, {}).enabled; }

// `ultra` without a scope, or when the scope sets no quality.
inline LiquidGlassQuality glassQualityOf(ScopeWatcher& watcher) {
  return LiquidGlassScope::valueOr(watcher, {}).quality.value_or(LiquidGlassQuality::ultra);
}

// Panes under one group token are captured on one level, so that they do not see each other.
// The token is any object, compared by identity. Its readers never refresh because of it.
class LiquidGlassGroup final : public InheritedValue<LiquidGlassGroup, const void*, NeverNotify> {
 public:
  using InheritedValue::InheritedValue;
  // The token of the nearest group above `widget`, or null; read at paint time, not followed.
  static const void* tokenOf(const QWidget* widget) {
    const LiquidGlassGroup* group = nearest<LiquidGlassGroup>(widget);
    return group ? group->value() : nullptr;
  }
};

}  // namespace brisel
