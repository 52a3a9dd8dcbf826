#pragma once

// A row's place in its group, by one rule everywhere.

#include <cstddef>

#include "brisel_ui/core/kit_scopes.h"

namespace brisel {

// For row `index` of `count` rows (count >= 1).
constexpr ItemPosition itemPositionOf(std::size_t index, std::size_t count) {
  if (count == 1) return ItemPosition::startAndEnd;
  if (index == count - 1) return ItemPosition::end;
  if (index != 0) return ItemPosition::middle;
  return ItemPosition::start;
}

}  // namespace brisel
