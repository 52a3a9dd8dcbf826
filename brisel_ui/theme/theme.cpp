#include "brisel_ui/theme/theme.h"

namespace brisel {

const ThemeData& Theme::of(ScopeWatcher& watcher) { return *dataOf(watcher); }

ThemeDataPtr Theme::dataOf(ScopeWatcher& watcher) {
  const ThemeDataPtr* data = maybeOf(watcher);
  return data && *data ? *data : ThemeData::fallback();
}

}  // namespace brisel
