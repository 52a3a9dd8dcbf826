#pragma once

// The dialer page of a custom profile: one row for each custom proxy that the profile's groups
// list, showing the proxy or group it dials through and what the profile check found wrong
// with that; a tap picks another target or none. Assignments belong to the profile, so two
// profiles can send the same proxy through different targets. The page keeps nothing of its
// own: rows, marks and choices follow the providers.

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/profile.h"

namespace brisel {
class BriselListView;
class DecorationListItem;
class NullStatusSwitcher;
class ScopeWatcher;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {
class Scaffold;
}

namespace korvel::screens::custom {

namespace detail {

// One proxy's row: its name, its target as the subtitle, and the issue button with the error
// look while its assignment has issues. It follows only its own target and its own issues,
// and builds its row again only when one of them changes.
class ProxyDialerItem final : public QWidget {
 public:
  ProxyDialerItem(container::ProviderContainer& container, std::int64_t profileId, models::CustomProxy proxy,
                  std::function<void()> onTap, QWidget* parent = nullptr);

  const models::CustomProxy& proxy() const { return _proxy; }
  const std::optional<std::string>& target() const { return _target; }
  const models::CustomIssues& issues() const { return _issues; }
  // The row as built now; replaced by each rebuild.
  brisel::DecorationListItem* decoration() const { return _decoration; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void build();

  std::int64_t _profileId;
  models::CustomProxy _proxy;
  std::function<void()> _onTap;
  std::optional<std::string> _target;
  models::CustomIssues _issues;
  bool _built = false;
  brisel::DecorationListItem* _decoration = nullptr;
  container::WidgetWatcher* _watcher;
};

}  // namespace detail

class CustomProxyDialersView final : public QWidget {
 public:
  CustomProxyDialersView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  brisel::BriselListView* list() const { return _list; }
  brisel::NullStatusSwitcher* status() const { return _status; }
  // The proxies of the rows, in order; none while the proxies or the profile are loading.
  const std::optional<std::vector<models::CustomProxy>>& rows() const { return _rows; }
  // The live row of a proxy, or null.
  detail::ProxyDialerItem* rowOf(std::int64_t proxyId) const;

  // The dialer choice for `proxy`, in a side sheet over the page: "None" or a proxy or group
  // that does not lead back to it. The pick is written for this profile; dismissing the sheet,
  // or a pick after the page went, writes nothing.
  QCoro::Task<> openDialerSheet(models::CustomProxy proxy);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class RowHost;
  void refresh();
  void scheduleRemeasure();

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  std::optional<std::vector<models::CustomProxy>> _rows;
  bool _remeasureScheduled = false;
  brisel::BriselListView* _list;
  brisel::NullStatusSwitcher* _status;
  Scaffold* _scaffold;
  brisel::ScopeWatcher* _insets;
  container::WidgetWatcher* _watcher;
};

}  // namespace korvel::screens::custom
