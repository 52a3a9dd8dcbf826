#include "brisel_ui/core/view_scope.h"

#include <QWidget>

#include "brisel_ui/paint/geometry.h"

namespace brisel {

bool operator==(const ViewFacts& a, const ViewFacts& b) {
  return sameSize(a.size, b.size) && a.isMobile == b.isMobile && sameSize(a.windowControls, b.windowControls);
}

void ViewScope::setFacts(const ViewFacts& facts) {
  ScopeAspects changed = 0;
  if (!sameSize(facts.size, _facts.size)) changed |= aspectBit(ViewScopeAspect::size);
  if (facts.isMobile != _facts.isMobile) changed |= aspectBit(ViewScopeAspect::isMobile);
  if (!sameSize(facts.windowControls, _facts.windowControls)) changed |= aspectBit(ViewScopeAspect::windowControls);
  _facts = facts;
  if (changed) notifyDependents([changed](ScopeAspects followed) { return (followed & changed) != 0; });
}

QSizeF ViewScope::sizeOf(ScopeWatcher& watcher) {
  const ViewScope* scope = watcher.dependOn<ViewScope>(aspectBit(ViewScopeAspect::size));
  return scope ? scope->_facts.size : QSizeF();
}

bool ViewScope::isMobileOf(ScopeWatcher& watcher) {
  const ViewScope* scope = watcher.dependOn<ViewScope>(aspectBit(ViewScopeAspect::isMobile));
  return scope && scope->_facts.isMobile;
}

QSizeF ViewScope::windowControlsOf(ScopeWatcher& watcher) {
  const ViewScope* scope = watcher.dependOn<ViewScope>(aspectBit(ViewScopeAspect::windowControls));
  return scope ? scope->_facts.windowControls : QSizeF();
}

double ViewScope::heightOf(ScopeWatcher& watcher) {
  const QSizeF view = sizeOf(watcher);
  if (view.height() > 0) return view.height();
  return watcher.widget()->window()->height();
}

std::optional<ViewFacts> ViewScope::of(ScopeWatcher& watcher) {
  const ViewScope* scope = watcher.dependOn<ViewScope>();
  return scope ? std::optional(scope->_facts) : std::nullopt;
}

}  // namespace brisel
