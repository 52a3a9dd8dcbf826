#include "brisel_ui/widgets/kit_scopes.h"

#include "platform/base/soft_assert.h"

namespace brisel {

Measure* MeasureScope::measureOf(ScopeWatcher& watcher) {
  const std::shared_ptr<Measure>* measure = maybeOf(watcher);
  return KORVEL_SOFT_ASSERT(measure && *measure) ? measure->get() : nullptr;
}

}  // namespace brisel
