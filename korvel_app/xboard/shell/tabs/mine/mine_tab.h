#pragma once

// The panel shell's account tab: who is signed in and what the account holds, its reload, and
// the account and application entries down to sign-out.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/shell/xb_shell_tabs.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

class QScrollArea;

namespace korvel::xboard {

class XbAccountCard;
class XbListRow;
class XbRefreshThrottleGuard;

// From this width the tab shows two columns.
inline constexpr int kMineWideFrom = 840;
// The wide content's greatest width for an available width.
int mineContentMaxWidth(int width);

using XbMinePageFactory = std::function<QWidget*()>;

class MineTab : public QWidget {
 public:
  struct Props {
    std::function<void()> onLogin;
    // The tab is the shell's current one.
    bool active = false;
    // The shell's word on `active`, asked again at each of its hand-overs; none: `active` holds.
    std::function<bool()> isActive;
    XbShellChanges changed;
    // The pages the rows open; a plain page naming the row until the page exists.
    XbMinePageFactory orderListPage;
    XbMinePageFactory inviteCommissionPage;
    XbMinePageFactory tutorialListPage;
    XbMinePageFactory shareFriendPage;
    // Default: the panel settings page, pushed.
    XbMinePageFactory settingsPage;
    // Ends the session on sign-out; default: the sign-in state's clean-up, without the expiry
    // notice.
    std::function<QCoro::Task<void>()> endSession;
    // The account card's clock; default: the system's.
    std::function<DateTime()> now;
    // Shows the support row; default: a support-chat website id is configured.
    std::optional<bool> supportConfigured;
  };

  // What the account area shows.
  enum class Body { guest, staleCard, card, skeleton, notice };

  MineTab(container::ProviderContainer& container, Props props, QWidget* parent = nullptr);
  ~MineTab() override;

  void setProps(Props props);

  // Reloads the account (and with `retry` unset, checks for an update); see the checks inside.
  QCoro::Task<void> reloadAccount(bool retry);

  Body body() const { return _shown.body; }
  bool isWide() const { return _shown.wide; }
  bool noticeShowsStale() const { return _shown.noticeStale; }
  bool isRefreshing() const { return _refreshing; }
  bool isRetrying() const { return _retrying; }
  int throttleSecondsLeft() const;
  // The refresh button's label now, empty without one.
  QString refreshLabel() const;
  QWidget* refreshButton() const { return _refreshButton; }
  XbAccountCard* accountCard() const { return _card; }
  QWidget* syncNotice() const { return _notice; }
  // The rows of the settings section in order, by title (the support, official-site and
  // about rows by their object names).
  std::vector<QWidget*> rows() const;
  QWidget* row(const QString& title) const;
  QScrollArea* scrollArea() const { return _scroll; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shown {
    bool guest = true;
    bool wide = false;
    Body body = Body::guest;
    std::optional<XbDomainSubscription> account;
    bool noticeStale = false;
    bool noticeBelowStale = false;
    std::optional<std::int64_t> rebate;
    bool support = false;
    int generation = 0;
    bool operator==(const Shown&) const = default;
  };

  void _refresh();
  void _build(const Shown& shown);
  void _updateRefreshButton();
  QWidget* _buildBody(const Shown& shown);
  QWidget* _buildSection(const Shown& shown, bool accountGroup, bool appGroup, bool roomy, bool hideSettings);
  void _open(const XbMinePageFactory& factory, const QString& title);
  QCoro::Task<void> _signOut(QPointer<QWidget> row);
  QCoro::Task<void> _checkUpdate();
  bool _busyLook() const;
  int _generation() const;

  container::ProviderContainer* _container;
  Props _props;
  container::WidgetWatcher* _providers;
  std::unique_ptr<XbRefreshThrottleGuard> _throttle;
  Shown _shown;
  bool _built = false;
  bool _refreshing = false;
  bool _retrying = false;
  bool _skeletonLook = false;
  std::optional<int> _authKey;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

  std::vector<QPointer<QWidget>> _rows;
  Subscription _shellChanges;
  QWidget* _content = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _refreshButton = nullptr;
  XbAccountCard* _card = nullptr;
  QWidget* _notice = nullptr;
};

}  // namespace korvel::xboard
