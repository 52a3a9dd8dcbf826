#include "korvel_app/screens/components/page_activity_scope.h"

namespace korvel::screens {

bool PageActivityScope::isActiveOf(brisel::ScopeWatcher& watcher) { return valueOr(watcher, true); }

bool PageActivityScope::isActive(const QWidget* widget) {
  const PageActivityScope* scope = nearest<PageActivityScope>(widget);
  return !scope || scope->value();
}

}  // namespace korvel::screens
