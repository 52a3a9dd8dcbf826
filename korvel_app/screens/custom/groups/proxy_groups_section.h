#pragma once

// The proxy groups of a custom profile as a section of its view: add, open, copy, delete and
// reorder them. Every change goes at once through the profile's groups notifier.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/proxy_group.h"

namespace brisel {
class BriselReorderableListView;
class ContextMenuRegion;
class ListHeader;
class NullStatus;
class PopGuard;
class ScopeWatcher;
class SelectedDecorationListItem;
class SortModeScope;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {
class CommonTargetIcon;
}

namespace korvel::screens::form {
class CustomIssueButton;
}

namespace korvel::screens::custom {

namespace detail {

// One group's row, as tall as a body line over a subheadline line and 20 (at least 56) unless
// its name takes two lines: its icon (the monogram of its name without one), its name on up
// to two lines over its type, the issue button while the profile check finds any, and the
// selection box. A tap opens the group, or flips its selection while a selection exists. It
// follows only its own issues.
class ProxyGroupItem final : public QWidget {
 public:
  struct Options {
    models::ProxyGroup group;
    bool selecting = false;
    bool selected = false;
    std::function<void()> onSelect;
    std::function<void()> onTap;
  };

  ProxyGroupItem(container::ProviderContainer& container, std::int64_t profileId, Options options,
                 QWidget* parent = nullptr);

  const models::ProxyGroup& group() const { return _options.group; }
  const models::CustomIssues& issues() const { return _issues; }
  // The row as built now; replaced when the issues change.
  brisel::SelectedDecorationListItem* item() const { return _item; }
  CommonTargetIcon* icon() const { return _icon; }
  // Null without issues.
  form::CustomIssueButton* issueButton() const { return _issueButton; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void build();

  std::int64_t _profileId;
  Options _options;
  models::CustomIssues _issues;
  bool _built = false;
  double _extent = 56;
  brisel::SelectedDecorationListItem* _item = nullptr;
  CommonTargetIcon* _icon = nullptr;
  form::CustomIssueButton* _issueButton = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  brisel::ScopeWatcher* _scopes = nullptr;
};

}  // namespace detail

// The section owns its scrolling list: an optional leading view (the profile's overview) and
// the "Proxy group" header scroll with the rows, and the empty state stands below the header.
// Selecting rows and the sort mode are its own; while either is on, back leaves that mode
// rather than the page.
class CustomProxyGroupsSection final : public QWidget {
 public:
  CustomProxyGroupsSection(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
  ~CustomProxyGroupsSection() override;

  // Placed above the header; owned. Null removes it.
  void setLeading(QWidget* leading);
  QWidget* leading() const;

  brisel::BriselReorderableListView* list() const { return _list; }
  // The header as built now; built again whenever its actions change.
  brisel::ListHeader* header() const;
  // The empty state while the loaded list is empty; else null.
  brisel::NullStatus* emptyState() const { return _empty; }
  // The groups in order; none while they load.
  const std::optional<std::vector<models::ProxyGroup>>& groups() const { return _groups; }
  // The selected ids of the groups that are in the list.
  std::set<std::int64_t> effectiveSelection() const;
  bool isSorting() const { return _sorting; }
  // The row at `index` and the menu region around it, while they are live.
  detail::ProxyGroupItem* rowAt(int index) const;
  brisel::ContextMenuRegion* menuRegionAt(int index) const;
  // What a back request does: with a selection or in sort mode both end and the page stays
  // (false); otherwise true.
  bool handleBack();
  // Whether the section guards its page itself; a page with a guard of its own asks
  // handleBack instead (the navigator consults one guard per page).
  void setOwnGuard(bool own);
  // Room under the last row besides the screen's bottom inset.
  void setBottomGap(double gap);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class RowHost;
  class HeaderColumn;

  void refresh();
  void scheduleSync();
  void sync();
  void rebuildHeader();
  void syncEmptyState();
  void syncGuard();
  void bindRow(QWidget* row, std::size_t index);

  void _handleAddOrUpdate(std::optional<models::ProxyGroup> proxyGroup);
  void _toggleSorting();
  void _handleReorder(int oldIndex, int newIndex);
  void _copyGroups(std::set<std::int64_t> ids);
  QCoro::Task<> _deleteGroups(std::set<std::int64_t> ids, QString question);
  void _selectAll();
  void _toggleSelected(std::int64_t id);

  container::ProviderContainer& _container;
  std::int64_t _profileId;
  std::set<std::int64_t> _selection;
  bool _sorting = false;

  std::optional<std::vector<models::ProxyGroup>> _groups;
  bool _syncScheduled = false;
  // What the header was built for: selecting, the sort toggle shown, sorting.
  std::optional<std::tuple<bool, bool, bool>> _headerState;
  brisel::SortModeScope* _sortScope = nullptr;
  brisel::BriselReorderableListView* _list = nullptr;
  HeaderColumn* _column = nullptr;
  brisel::NullStatus* _empty = nullptr;
  brisel::ScopeWatcher* _insets = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  QPointer<brisel::PopGuard> _guard;
  bool _ownGuard = true;
  double _bottomGap = 0;
};

}  // namespace korvel::screens::custom
