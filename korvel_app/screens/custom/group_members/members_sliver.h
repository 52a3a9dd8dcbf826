#pragma once

// The members of a proxy group, or the filters of a proxy provider's options, as a block of an
// editor page: a header, the entries (reorderable, each with a remove button), and a last row
// that opens the member picker. They edit the record of the editor's notifier in `scope`
// (proxyGroupProvider, or proxyProviderOptionsProvider); the page saves it.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "korvel_app/screens/custom/group_members/member_entries.h"
#include "platform/base/subscription.h"

namespace brisel {
class EntryTransition;
class ItemPositionProvider;
class ListHeader;
class ScopeWatcher;
class SortableList;
class WidgetTickerProvider;
template <class Key>
class EntryTransitions;
}  // namespace brisel

namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens::custom {

namespace detail {

enum class MemberHostKind { group, providerFilters };

// The entries of the target of `host` in `scope`, in their shown order.
std::vector<Member> currentEntries(container::ProviderContainer& scope, MemberHostKind host);
// Stores the target with the entries `transform` makes of its current ones.
void updateEntries(container::ProviderContainer& scope, MemberHostKind host,
                   const std::function<std::vector<Member>(std::vector<Member>)>& transform);

// What a member row shows.
struct MemberRowSpec {
  Member entry;
  QString title;
  std::optional<QString> chip;
  // The message of an entry that names nothing the profile has.
  std::optional<QString> invalidMessage;
  friend bool operator==(const MemberRowSpec&, const MemberRowSpec&) = default;
};

class MembersList final : public QWidget {
 public:
  MembersList(container::ProviderContainer& scope, MemberHostKind host, QWidget* parent = nullptr);
  ~MembersList() override;

  // The entries of the target, and those shown (leaving ones included).
  const std::vector<Member>& members() const { return _members; }
  const std::vector<Member>& entries() const { return _entries; }
  bool isLeaving(const Member& entry) const;
  // The row shown for an entry, or null.
  QWidget* rowOf(const Member& entry) const;
  const MemberRowSpec* specOf(const Member& entry) const;
  brisel::SortableList* list() const { return _list; }
  QWidget* addRow() const { return _addRow; }

  // A drop moved the shown entry at `from` to `to`.
  void _handleReorder(int from, int to);
  void _handleToPicker();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  struct Shown {
    MemberRowSpec spec;
    QPointer<brisel::EntryTransition> transition;
    brisel::ItemPositionProvider* position = nullptr;
  };

  void refresh();
  void _update(const std::function<std::vector<Member>(std::vector<Member>)>& transform);
  void _handleLeft(const QString& key);
  void syncRows();
  void relayout();
  MemberRowSpec specFor(const Member& entry) const;

  container::ProviderContainer& _scope;
  MemberHostKind _host;
  bool _started = false;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::EntryTransitions<QString>> _transitions;
  std::vector<Member> _members;
  std::vector<Member> _entries;
  std::map<QString, Shown> _shown;
  std::vector<QWidget*> _order;
  brisel::ListHeader* _header;
  brisel::SortableList* _list;
  QWidget* _addHost;
  QWidget* _addRow;
  brisel::ItemPositionProvider* _addPosition;
  container::WidgetWatcher* _watcher = nullptr;
  brisel::ScopeWatcher* _profileWatcher = nullptr;
  // What the rows read besides the target, refreshed with it.
  struct Facts;
  std::unique_ptr<Facts> _facts;
  std::vector<korvel::Subscription> _ticks;
};

}  // namespace detail

namespace detail {

// The block over one host: the list, at its whole size.
class MembersBlock : public QWidget {
 public:
  MembersList* list() const { return _list; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  MembersBlock(container::ProviderContainer& scope, MemberHostKind host, QWidget* parent);
  void resizeEvent(QResizeEvent* event) override;

 private:
  MembersList* _list;
};

}  // namespace detail

// Over proxyGroupProvider of `scope`: "Nodes" and "Add nodes".
class ProxyGroupMembersSliver final : public detail::MembersBlock {
 public:
  explicit ProxyGroupMembersSliver(container::ProviderContainer& scope, QWidget* parent = nullptr)
      : MembersBlock(scope, detail::MemberHostKind::group, parent) {}
};

// Over proxyProviderOptionsProvider of `scope`: "Filters" and "Add filters".
class ProxyProviderFiltersSliver final : public detail::MembersBlock {
 public:
  explicit ProxyProviderFiltersSliver(container::ProviderContainer& scope, QWidget* parent = nullptr)
      : MembersBlock(scope, detail::MemberHostKind::providerFilters, parent) {}
};

}  // namespace korvel::screens::custom
