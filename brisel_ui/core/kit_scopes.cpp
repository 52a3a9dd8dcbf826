#include "brisel_ui/core/kit_scopes.h"

#include "brisel_ui/theme/measure.h"
#include "platform/base/soft_assert.h"

namespace brisel {

Measure* MeasureScope::measureOf(ScopeWatcher& watcher) {
  const std::shared_ptr<Measure>* measure = maybeOf(watcher);
  return KORVEL_SOFT_ASSERT(measure && *measure) ? measure->get() : nullptr;
}

double MeasureScope::textScaleOf(ScopeWatcher& watcher) {
  const std::shared_ptr<Measure>* measure = maybeOf(watcher);
  return measure && *measure ? (*measure)->textScaleFactor() : 1.0;
}

}  // namespace brisel
