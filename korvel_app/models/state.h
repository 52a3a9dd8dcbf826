#pragma once

// States that the provider graph derives for views and background tasks.

#include "platform/records/record.h"

namespace korvel::models {

// Wraps a selected part of a larger state (typically a collection) so that a selection
// compares it deeply and rebuilds only when the content changes.
template <class T>
struct SelectValue {
  using RecordTypeArgs = records::TypeList<T>;
  T value{};
  KORVEL_RECORD(SelectValue, value)
};

}  // namespace korvel::models
