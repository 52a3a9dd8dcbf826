#pragma once

// The page that adds members to the target the members list edits: every candidate the
// target does not hold yet, in categories. Each tap picks or unpicks one and stores the target
// as it was when the page opened plus every pick; leaving the page keeps them.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "korvel_app/common/search_query.h"
#include "korvel_app/models/config.h"
#include "korvel_app/screens/custom/group_members/members_sliver.h"

namespace brisel {
class CollapsibleGroups;
class DecorationListItem;
class ScopeWatcher;
class NullStatusSwitcher;
}  // namespace brisel

namespace korvel::screens {
class Scaffold;
}

namespace korvel::screens::custom::detail {

struct PickerItem {
  MemberKind kind = MemberKind::proxy;
  std::string name;
  std::optional<std::string> subtitle;
  QString title;
  Member entry() const { return {kind, name}; }
  friend bool operator==(const PickerItem&, const PickerItem&) = default;
};

struct PickerCategory {
  QString title;
  std::vector<PickerItem> items;
  // What keeps the category's folding while its title changes with the language.
  QString key;
  friend bool operator==(const PickerCategory&, const PickerCategory&) = default;
};

// What the categories are made of; read from the providers on every build.
struct PickerSources {
  // The group being edited; it never becomes its own member.
  std::optional<std::string> groupName;
  // Custom proxies (name, type) in their order; groups (name, type keyword) in the profile's.
  std::vector<std::pair<std::string, std::string>> customProxies;
  std::vector<std::pair<std::string, std::string>> groups;
  // Proxy provider names in order, each with its source label when it has one.
  std::vector<std::pair<std::string, std::optional<std::string>>> providers;
  List<models::Filter> savedFilters;
};

// The names a target holds now, by kind.
using CurrentNames = std::map<MemberKind, std::vector<std::string>>;

// The categories offered for `host` against what the target holds, after the search.
std::vector<PickerCategory> pickerCategories(MemberHostKind host, const CurrentNames& current,
                                             const PickerSources& sources, const common::SearchQuery& query);
// `origin` with the picks added: per kind of `kinds`, the current names followed by the picked
// ones (filter picks split into their patterns), each name once.
template <class Target>
Target withPicks(const Target& origin, const std::vector<MemberKind>& kinds, const std::vector<Member>& picked);

class MemberPicker final : public QWidget {
 public:
  MemberPicker(container::ProviderContainer& scope, MemberHostKind host, std::optional<std::int64_t> profileId,
               QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  const std::vector<PickerCategory>& categories() const { return _categories; }
  const std::vector<Member>& picked() const { return _picked; }
  bool offersSearch() const;
  brisel::CollapsibleGroups* groups() const { return _groups; }
  brisel::NullStatusSwitcher* statusSwitcher() const { return _switcher; }

  void _handleSearch(const QString& text);
  void _toggle(const PickerItem& item);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void syncBar();
  QWidget* buildRow(int category, int row);

  container::ProviderContainer& _scope;
  MemberHostKind _host;
  std::optional<std::int64_t> _profileId;
  // Read once, when first needed.
  std::optional<models::ProxyGroup> _originGroup;
  std::optional<models::ProxyProviderOptions> _originOptions;
  std::optional<std::string> _groupName;
  std::vector<Member> _picked;
  common::SearchQuery _query;
  std::vector<PickerCategory> _categories;
  std::optional<bool> _searchOffered;
  Scaffold* _scaffold = nullptr;
  brisel::NullStatusSwitcher* _switcher = nullptr;
  brisel::CollapsibleGroups* _groups = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  brisel::ScopeWatcher* _padding = nullptr;
  // The rows built so far, by entry.
  std::vector<std::pair<Member, QPointer<brisel::DecorationListItem>>> _rows;
};

// Pushes the picker for the target of `host` in `scope` on the sheet of `from`.
void pushMemberPicker(QWidget* from, container::ProviderContainer& scope, MemberHostKind host);

}  // namespace korvel::screens::custom::detail
