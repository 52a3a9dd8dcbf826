#include "korvel_app/screens/components/app_view_scope.h"

namespace korvel::screens {

QSizeF windowControlsClearanceOf(std::int64_t systemMajorVersion, bool mobile) {
  return systemMajorVersion > 10 && !mobile ? QSizeF(78, 32) : QSizeF();
}

AppView AppViewScope::of(brisel::ScopeWatcher& watcher) { return valueOr(watcher, AppView{}); }

}  // namespace korvel::screens
