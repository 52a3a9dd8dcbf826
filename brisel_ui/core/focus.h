#pragma once

// Focus scopes and directional focus traversal over Qt's focus: arrow keys move focus to the
// nearest control in their direction, first inside the focused control's scope, then across
// the whole page.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <vector>

#include "brisel_ui/core/traversal_geometry.h"

class QWidget;

namespace brisel {

class ScopeWatcher;

// Marks a widget's subtree as one focus scope. The scope of a widget is the one its nearest
// marked ancestor (or itself) hosts; a top-level window counts as the root scope.
class FocusScope final : public QObject {
 public:
  struct Options {
    // The scope's controls are passed over by traversal from outside it.
    bool skipTraversal = false;
    // The scope may hold focus at all.
    bool canRequestFocus = true;
  };

  explicit FocusScope(QWidget* host, Options options);
  explicit FocusScope(QWidget* host) : FocusScope(host, Options{}) {}

  QWidget* host() const { return _host; }
  const Options& options() const { return _options; }

  // The scope hosted by `widget` or by its nearest ancestor that hosts one; null when none.
  static FocusScope* of(const QWidget* widget);
  // The scope around this one; null at the top.
  FocusScope* enclosingScope() const;
  // A scope on a window is the root one, which searches never enter.
  bool isRoot() const;

  // Controls inside the scope that traversal may land on: shown, enabled, and taking focus
  // by Tab. None when the scope may not hold focus.
  std::vector<QWidget*> traversalDescendants() const;

 private:
  QWidget* _host;
  Options _options;
};

// Where focus lands on an arrow key: the nearest control in that direction inside the focused
// control's scope. It remembers the moves it made in each scope, so that reversing a run of
// moves along one axis retraces it.
class DirectionalTraversalPolicy {
 public:
  virtual ~DirectionalTraversalPolicy() = default;

  // Moves focus from `current`; true when focus moved.
  virtual bool inDirection(QWidget* current, TraversalDirection direction);
  // Forgets the moves remembered for `scope`.
  void invalidateScopeData(const FocusScope* scope);

  // The widget's rectangle in its window's coordinates.
  static QRectF rectOf(const QWidget* widget);
  // Gives `node` focus and scrolls it into view in any scroll area around it.
  static void requestFocus(QWidget* node, TraversalDirection direction);

 protected:
  // The move inside the scope of `current`, with the remembered moves; true when it moved.
  bool moveInScope(QWidget* current, TraversalDirection direction);

 private:
  struct Move {
    TraversalDirection direction;
    QPointer<QWidget> from;
  };
  struct ScopeHistory {
    QPointer<FocusScope> scope;
    std::vector<Move> moves;
  };
  ScopeHistory& historyOf(FocusScope* scope);
  bool retrace(FocusScope* scope, TraversalDirection direction);

  std::vector<ScopeHistory> _histories;
};

// The policy of a page: when nothing lies in the direction inside the focused control's
// scope, the search goes on in the scopes around it, outward up to the root, never back into
// the scope it started from. An up or down move there never leaves its column.
class PageTraversalPolicy final : public DirectionalTraversalPolicy {
 public:
  bool inDirection(QWidget* current, TraversalDirection direction) override;

  // The control the page search would pick from `current`'s scope outward, or null.
  static QWidget* searchPage(QWidget* current, const FocusScope* nearest, TraversalDirection direction);
};

// Gives a subtree its traversal policy.
class FocusTraversalGroup final : public QObject {
 public:
  FocusTraversalGroup(QWidget* host, std::unique_ptr<DirectionalTraversalPolicy> policy);
  ~FocusTraversalGroup() override;

  DirectionalTraversalPolicy& policy() const { return *_policy; }
  // The group around `widget` (itself included), or null.
  static FocusTraversalGroup* of(const QWidget* widget);

 private:
  std::unique_ptr<DirectionalTraversalPolicy> _policy;
};

// The focus scope of one page, traversed with the page policy.
class PageFocusScope final : public QObject {
 public:
  explicit PageFocusScope(QWidget* page);

  FocusScope& scope() const { return *_scope; }

 private:
  FocusScope* _scope;
};

// Kept near the application root: holds FocusMovedByKey to the input while it exists, and
// tells the subtree whether remote-control navigation is on.
class RemoteFocusAdapter final : public QObject {
 public:
  explicit RemoteFocusAdapter(QWidget* host, bool remote = false);
  ~RemoteFocusAdapter() override;
};

// The remote flag of the nearest adapter above the watcher's widget, followed; false without one.
bool isRemoteOf(ScopeWatcher& watcher);

// Sends the arrow keys that the focused control did not use to the traversal policy of its
// group (or a plain directional one), before an enclosing scroll view takes them. Acts only
// for focus inside `root`.
class DirectionalFocusKeys final : public QObject {
 public:
  explicit DirectionalFocusKeys(QWidget* root);
  ~DirectionalFocusKeys() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* _root;
  DirectionalTraversalPolicy _fallback;
  const QEvent* _declined = nullptr;
};

}  // namespace brisel
