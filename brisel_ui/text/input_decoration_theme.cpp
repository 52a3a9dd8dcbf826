#include "brisel_ui/text/input_decoration_theme.h"

namespace brisel {

const InputDecorationThemeData& InputDecorationTheme::defaultData() {
  static const InputDecorationThemeData data{.border = AppInputBorder{}};
  return data;
}

const InputDecorationThemeData& InputDecorationTheme::of(ScopeWatcher& watcher) {
  const InputDecorationThemeDataPtr* data = maybeOf(watcher);
  return data && *data ? **data : defaultData();
}

}  // namespace brisel
