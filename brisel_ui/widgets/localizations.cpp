#include "brisel_ui/widgets/localizations.h"

#include "platform/base/soft_assert.h"

namespace brisel {

const UiLocalizations& Localizations::of(ScopeWatcher& watcher) {
  const UiLocalizationsPtr* texts = maybeOf(watcher);
  if (KORVEL_SOFT_ASSERT(texts && *texts)) return **texts;
  static const EnglishUiLocalizations english;
  return english;
}

}  // namespace brisel
