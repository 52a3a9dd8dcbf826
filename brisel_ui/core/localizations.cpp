#include "brisel_ui/core/localizations.h"

#include "platform/base/soft_assert.h"

namespace brisel {

const UiLocalizations& Localizations::of(ScopeWatcher& watcher) {
  const UiLocalizationsPtr* texts = maybeOf(watcher);
  if (KORVEL_SOFT_ASSERT(texts && *texts)) return **texts;
  static const EnglishUiLocalizations english;
  return english;
}

const UiLocalizations& Localizations::orEnglish(ScopeWatcher& watcher) {
  static const EnglishUiLocalizations english;
  const UiLocalizationsPtr* texts = maybeOf(watcher);
  return texts && *texts ? **texts : english;
}

}  // namespace brisel
