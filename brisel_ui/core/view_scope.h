#pragma once

#include <QMarginsF>
#include <QSizeF>
#include <optional>

#include "brisel_ui/core/scope.h"
#include "platform/records/enums.h"

namespace brisel {

// The parts of the view scope a reader may follow on their own.
KORVEL_ENUM(ViewScopeAspect, size, isMobile, windowControls)

struct ViewFacts {
  QSizeF size;  // the view's size
  bool isMobile = false;
  QSizeF windowControls;  // the area kept free for the window's own controls

  // Sizes compare exactly (a NaN never equals).
  friend bool operator==(const ViewFacts& a, const ViewFacts& b);
};

// Facts about the whole view. A reader of one part refreshes only when that part changes;
// a reader of the whole scope when any part does.
class ViewScope final : public ScopeBase {
 public:
  ViewScope(QWidget* host, ViewFacts facts, QObject* owner = nullptr)
      : ScopeBase(host, scopeKeyOf<ViewScope>(), owner), _facts(facts) {}

  const ViewFacts& facts() const { return _facts; }
  void setFacts(const ViewFacts& facts);

  static ScopeAspects aspectBit(ViewScopeAspect aspect) { return ScopeAspects(1) << int(aspect); }

  // Each follows only its part; all are empty or false without a scope.
  static QSizeF sizeOf(ScopeWatcher& watcher);
  static bool isMobileOf(ScopeWatcher& watcher);
  static QSizeF windowControlsOf(ScopeWatcher& watcher);
  // The view's height, followed; the height of the watcher's window without a scope.
  static double heightOf(ScopeWatcher& watcher);
  // Follows the whole scope.
  static std::optional<ViewFacts> of(ScopeWatcher& watcher);

 private:
  ViewFacts _facts;
};

// The view's padding: the parts of it that the system's own interface covers (the window's
// safe area). Readers refresh when it changes.
class ViewPaddingScope final : public InheritedValue<ViewPaddingScope, QMarginsF> {
 public:
  using InheritedValue::InheritedValue;
  // No padding without a scope.
  static QMarginsF of(ScopeWatcher& watcher) { return valueOr(watcher, QMarginsF()); }
};

}  // namespace brisel
