#pragma once

#include "brisel_ui/widgets/item_position.h"
#include "brisel_ui/widgets/scope.h"

namespace brisel {

// Tells the widgets of a row where the row stands in its group; readers hear of a change of
// position.
class ItemPositionProvider final : public InheritedValue<ItemPositionProvider, ItemPosition> {
 public:
  using InheritedValue::InheritedValue;
};

}  // namespace brisel
