#pragma once

// Inherited scopes: a value handed down a widget subtree. A scope lives as a child object of
// its host widget and covers the host's descendants (not the host: a widget that sets a
// scope for its children reads the one above itself). A widget reads the nearest scope above
// it through its ScopeWatcher, which registers what it read; when the scope changes in a way
// its rule says matters to that reader, the watcher schedules one refresh of the widget.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace brisel {

class ScopeWatcher;

// One tag per kind of scope. Lookups compare tags rather than cast: a show re-checks every
// scope a widget read, on every ancestor, and a cast that fails costs a walk of type names.
using ScopeKey = const void*;
template <class S>
struct ScopeTag {
  static constexpr char tag = 0;
};
template <class S>
constexpr ScopeKey scopeKeyOf() {
  return &ScopeTag<S>::tag;
}

// Which parts of a scope a reader uses, one bit per part; kWholeScope for all of them.
using ScopeAspects = std::uint32_t;
inline constexpr ScopeAspects kWholeScope = ~ScopeAspects(0);

class ScopeBase : public QObject {
 public:
  ~ScopeBase() override;
  QWidget* host() const { return _host; }

  // The nearest scope of type S hosted by an ancestor of `widget`, or null. Does not follow it.
  template <class S>
  static S* nearest(const QWidget* widget) {
    static_assert(std::is_final_v<S>, "a scope is found by its exact type");
    return static_cast<S*>(nearestOf(widget, scopeKeyOf<S>()));
  }

 protected:
  // `key` is the scope's own kind, scopeKeyOf<its final class>(); `owner` is the object the
  // scope's lifetime follows, the host by default.
  ScopeBase(QWidget* host, ScopeKey key, QObject* owner = nullptr);

  // Schedules a refresh of every reader for whose aspects `affected` answers true.
  void notifyDependents(const std::function<bool(ScopeAspects)>& affected);
  void notifyAllDependents() {
    notifyDependents([](ScopeAspects) { return true; });
  }

 private:
  friend class ScopeWatcher;
  static const QWidget* parentOf(const QWidget* widget);
  static const std::vector<ScopeBase*>& hostedBy(const QWidget* widget);
  static ScopeBase* nearestOf(const QWidget* widget, ScopeKey key);

  QWidget* _host;
  ScopeKey _key;
  std::map<ScopeWatcher*, ScopeAspects> _dependents;
};

// The way a widget reads scopes. Its refresh function reads them through the lookups below
// (each lookup takes the watcher); a later change that matters to what it read schedules a
// single refresh on a later turn of the event loop, however many scopes changed meanwhile.
// Each refresh replaces what is followed. Moving the widget to another parent, or showing it
// where the nearest scopes differ from those it read, schedules a refresh as well. The
// watcher is a child of the widget.
class ScopeWatcher : public QObject {
 public:
  ScopeWatcher(QWidget* widget, std::function<void()> refresh);
  ~ScopeWatcher() override;

  QWidget* widget() const { return _widget; }
  void refreshNow();
  bool isRefreshScheduled() const { return _scheduled; }
  // Refreshes run so far.
  int refreshCount() const { return _refreshCount; }

  // The nearest S above the widget, followed for `aspects` from now on; null when none.
  template <class S>
  S* dependOn(ScopeAspects aspects = kWholeScope) {
    S* scope = ScopeBase::nearest<S>(_widget);
    follow(scopeKeyOf<S>(), scope, aspects);
    return scope;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class ScopeBase;
  struct Dependency {
    ScopeKey key;
    QPointer<ScopeBase> scope;
  };

  void follow(ScopeKey key, ScopeBase* scope, ScopeAspects aspects);
  void forgetAll();
  void scopeGone(ScopeBase* scope);
  void scheduleRefresh();
  bool nearestScopesChanged() const;
  bool nearestScopesDiffer() const;
  void rememberChain() const;
  bool chainUnchanged() const;

  QWidget* _widget;
  std::function<void()> _refresh;
  std::vector<Dependency> _dependencies;
  bool _scheduled = false;
  int _refreshCount = 0;
  // The parents as they stood at the last refresh or look that found no change, and the
  // registry's generation then.
  mutable std::vector<const QWidget*> _chain;
  mutable std::uint64_t _chainGeneration = ~std::uint64_t(0);
};

// Dependants refresh when the new value differs from the old by ==. For numbers that makes a
// NaN always count as changed; for pointers it compares identity.
struct NotifyWhenChanged {
  template <class T>
  bool operator()(const T& before, const T& after) const {
    return !(before == after);
  }
};

// Dependants never refresh because of the scope.
struct NeverNotify {
  template <class T>
  bool operator()(const T&, const T&) const {
    return false;
  }
};

// A scope carrying one value, with the rule that decides whether readers refresh when the
// value is replaced. Declared once per kind:
//   class BottomInsetScope final : public InheritedValue<BottomInsetScope, double> { ... };
template <class Derived, class T, class Rule = NotifyWhenChanged>
class InheritedValue : public ScopeBase {
 public:
  using Value = T;

  InheritedValue(QWidget* host, T value, QObject* owner = nullptr)
      : ScopeBase(host, scopeKeyOf<Derived>(), owner), _value(std::move(value)) {}

  const T& value() const { return _value; }
  void setValue(T value) {
    T before = std::exchange(_value, std::move(value));
    if (Rule{}(before, _value)) notifyAllDependents();
  }

  // The value of the nearest scope, followed by the watcher; null when there is none.
  static const T* maybeOf(ScopeWatcher& watcher) {
    const Derived* scope = watcher.dependOn<Derived>();
    return scope ? &scope->_value : nullptr;
  }
  // The value of the nearest scope, followed; `fallback` when there is none.
  static T valueOr(ScopeWatcher& watcher, T fallback) {
    const T* value = maybeOf(watcher);
    return value ? *value : std::move(fallback);
  }

 private:
  T _value;
};

}  // namespace brisel
