#pragma once

// What a sheet hands down to the page inside it: the kind of sheet, how far it reaches below
// the window, who handles its dismissal and how the page's scrolling is bound to it.

#include <qcoro/qcorotask.h>
#include <memory>
#include <optional>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/core/scope.h"
#include "platform/records/enums.h"
#include "platform/records/field_types.h"

namespace brisel {

// A scroll position bound to a sheet, so that dragging the page can move the sheet too.
class ScrollController;
struct SheetCorners;

KORVEL_ENUM(SheetType, bottomSheet, formSheet, sideSheet, page)

struct SheetFacts {
  SheetType type = SheetType::page;
  korvel::Callback<void()> onPopSheet;
  korvel::Callback<void()> onBack;

  // Callbacks are equal only when they are one callback object.
  friend bool operator==(const SheetFacts&, const SheetFacts&) = default;
};

// The kind of sheet the page sits in, and how it closes. Readers refresh when the type or
// either callback is another one.
class SheetProvider final : public InheritedValue<SheetProvider, SheetFacts> {
 public:
  using InheritedValue::InheritedValue;
  // None outside any sheet.
  static std::optional<SheetType> typeOf(ScopeWatcher& watcher) {
    const SheetFacts* facts = maybeOf(watcher);
    return facts ? std::optional(facts->type) : std::nullopt;
  }
};

using OverhangNotifier = ValueNotifier<double>;

struct SheetOverhang {
  // How far the sheet reaches below the window while its route animates.
  std::shared_ptr<OverhangNotifier> overhang;
  // Whether the sheet shrinks to short content.
  bool fitsContent = false;

  friend bool operator==(const SheetOverhang&, const SheetOverhang&) = default;
};

// Readers refresh when the notifier is another object or the flag changes; the overhang's
// own changes reach them through the notifier.
class SheetOverhangScope final : public InheritedValue<SheetOverhangScope, SheetOverhang> {
 public:
  using InheritedValue::InheritedValue;
};

// What the page asks to run instead of the sheet's own dismissal; empty for the default.
using SheetDismissHandler = korvel::Callback<QCoro::Task<>()>;
using SheetDismissNotifier = ValueNotifier<SheetDismissHandler>;

// The sheet's dismiss handler slot. Readers refresh when it is another slot.
class SheetDismissScope final : public InheritedValue<SheetDismissScope, std::shared_ptr<SheetDismissNotifier>> {
 public:
  using InheritedValue::InheritedValue;
};

using SheetCornersNotifier = ValueNotifier<SheetCorners>;

// The snap sheet's current corner radii (they round off as it expands). Readers refresh when
// it is another notifier; the radii's own changes reach them through it.
class SheetCornersScope final : public InheritedValue<SheetCornersScope, std::shared_ptr<SheetCornersNotifier>> {
 public:
  using InheritedValue::InheritedValue;
};

using CreateSheetScrollController = korvel::Callback<std::unique_ptr<ScrollController>(double initialScrollOffset)>;

// Makes scroll controllers that share the sheet's model. Readers refresh when it is another
// callback.
class SheetScrollScope final : public InheritedValue<SheetScrollScope, CreateSheetScrollController> {
 public:
  using InheritedValue::InheritedValue;
};

}  // namespace brisel
