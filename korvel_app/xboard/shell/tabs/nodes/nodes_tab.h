#pragma once

// The panel shell's nodes tab: the lines of the panel subscription by group, or the prompt
// that says why there are none and offers the way out. From 840 wide the groups stand in a
// rail beside two columns of lines; narrower, a strip of group tiles above one column. The
// manual refresh is a forced subscription sync, one at a time, with a minute's cool-down after
// one that went through.

#include <QAbstractScrollArea>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/shell/tabs/nodes/xb_reset_traffic.h"
#include "korvel_app/xboard/shell/xb_shell_tabs.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::xboard {

class XbNodeGroup;
class XbNodeRefresh;
class XbTabRefreshIndicator;
namespace detail {
class GroupRail;
class GroupTabBar;
class NodesRefreshAction;
}  // namespace detail

inline constexpr double kNodesWideFrom = 840;
// The wide layout's content width limit for an available width: 1480, 1240 or 1000.
double xbNodesContentLimit(double width);

class NodesTab : public QWidget {
 public:
  struct Props {
    std::function<void()> onLogin;
    std::optional<std::string> focusGroup;
    std::optional<std::string> focusNode;
    int focusRevision = 0;
  };
  // What the tab shows now.
  enum class View { guest, authExpired, empty, exhausted, syncing, notSynced, groups };
  static constexpr std::chrono::seconds kSlowRefresh{20};

  NodesTab(container::ProviderContainer& container, Props props, QWidget* parent = nullptr,
           async::Clock& clock = async::Clock::system());
  ~NodesTab() override;

  // A new hand-over from the shell; taken over when its revision is new.
  void setProps(Props props);

  View view() const { return _view; }
  bool isWide() const { return _wide; }
  // The visible part of a refresh runs (the spinner shows).
  bool refreshing() const { return _refreshing; }
  const std::optional<std::string>& selectedGroup() const { return _selectedGroup; }
  // The group the lines are shown of, and the line to bring into view in it.
  const std::optional<std::string>& shownGroup() const { return _shownGroup; }
  const std::optional<std::string>& scrollTarget() const { return _scrollTarget; }
  int appliedFocusRevision() const { return _appliedFocusRevision; }
  int cooldownSeconds() const;
  // The node last rechecked after a new verified route, for tests.
  const std::optional<std::string>& lastRecheck() const { return _lastRecheck; }

  XbNodeGroup* groupView() const { return _group; }
  detail::GroupRail* rail() const { return _rail; }
  detail::GroupTabBar* tabBar() const { return _tabBar; }
  QWidget* refreshButton() const;
  // The prompt's primary and second buttons; null when not shown.
  QWidget* promptAction() const { return _promptAction; }
  QWidget* promptSecondary() const { return _promptSecondary; }
  XbTabRefreshIndicator* pullToRefresh() const { return _pull; }

  // The refresh the buttons and the pull gesture run; ends with its visible part.
  QCoro::Task<void> refresh() { return _refreshNodes(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Shape;

  void _refresh();
  void _rebuild(const Shape& shape);
  QWidget* _buildPrompt(View view);
  QWidget* _buildGroups(const Shape& shape);
  void _updateHeader();
  void _applyTarget();
  void _selectGroup(const std::string& name);
  void _signInChanged();
  void _forgetRefresh();
  void _endVisible(const std::shared_ptr<int>& token);
  QCoro::Task<void> _refreshNodes();
  void _openShop();

  container::ProviderContainer* _container;
  Props _props;
  async::Clock* _clock;
  container::WidgetWatcher* _providers = nullptr;
  std::unique_ptr<XbNodeRefresh> _controller;

  View _view = View::guest;
  bool _wide = false;
  std::unique_ptr<Shape> _shape;

  bool _refreshing = false;
  int _refreshSeq = 0;
  int _seenRouteEpoch = 0;
  std::shared_ptr<int> _refreshToken;
  Subscription _slowTimer;
  std::shared_ptr<async::Completer<void>> _refreshCompleter;
  // The slow timer ended the visible part of the refresh in flight.
  bool _visibleEnded = false;
  std::optional<std::string> _selectedGroup;
  std::optional<bool> _wasGlobal;
  std::optional<std::string> _focusNode;
  int _appliedFocusRevision = 0;

  std::optional<std::string> _shownGroup;
  std::optional<std::string> _scrollTarget;
  std::optional<std::string> _lastRecheck;
  Subscription _recheck;

  QWidget* _content = nullptr;
  detail::NodesRefreshAction* _refreshAction = nullptr;
  XbNodeGroup* _group = nullptr;
  detail::GroupRail* _rail = nullptr;
  detail::GroupTabBar* _tabBar = nullptr;
  XbTabRefreshIndicator* _pull = nullptr;
  QWidget* _promptAction = nullptr;
  QWidget* _promptSecondary = nullptr;
  Subscription _shellChanges;

  friend QWidget* makeXbNodesPage(container::ProviderContainer&, XbNodesTabArgs, async::Clock&);
};

// The shell's nodes page: a nodes tab following the shell's hand-overs.
QWidget* makeXbNodesPage(container::ProviderContainer& container, XbNodesTabArgs args,
                         async::Clock& clock = async::Clock::system());

}  // namespace korvel::xboard
