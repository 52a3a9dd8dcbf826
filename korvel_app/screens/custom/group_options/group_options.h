#pragma once

// The optional settings of a proxy group as the "Options" section of the group editor: one
// removable row per option shown, and "Add setting" for those that apply and are not shown.
// Adding an option writes its default into the group, removing it clears the field. The
// section edits the group held by proxyGroupProvider of the editor's scope; the editor saves
// it. Beside it the pieces the proxy provider options page shares: the "Add setting" sections
// and the choice pages pushed in the editor's sheet.

#include <qcoro/qcorotask.h>

#include <QString>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/l10n/labels.h"
#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"
#include "platform/container/container.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens::custom {

using l10n::GroupOption;

// The options in their order: the order of the rows and of the "Add setting" sheet.
const std::vector<GroupOption>& groupOptions();

// A copy of `group` with the option's field unset, or set to the option's default.
models::ProxyGroup clear(GroupOption option, const models::ProxyGroup& group);
models::ProxyGroup reset(GroupOption option, const models::ProxyGroup& group);
// Whether the option means something for a group of that type and strategy (none: unset).
bool appliesTo(GroupOption option, models::GroupType type, std::optional<models::LoadBalanceStrategy> strategy);
// "Test URL"; "Health check" or "Other".
QString title(GroupOption option);
QString category(GroupOption option);

// The field is not null; an empty text counts as set.
bool isSet(GroupOption option, const models::ProxyGroup& group);
// The options set in `group`.
std::set<GroupOption> shownOptionsOf(const models::ProxyGroup& group);

// The custom proxies some group of the profile lists, each once, in the order the groups list them.
std::vector<std::string> namedProxyNamesOf(const models::CustomProfileData& data);

// The value a picker row shows (a strategy, "Default", an empty fallback); empty for other rows.
QString pickerTextOf(QWidget* row);

// The section over proxyGroupProvider of `scope`. It reads the profile id from the enclosing
// ProfileIdProvider when the empty-fallback sheet opens.
class GroupOptionsSection final : public QWidget {
 public:
  explicit GroupOptionsSection(container::ProviderContainer& scope, QWidget* parent = nullptr);
  ~GroupOptionsSection() override;

  // The editor's visible issues: the Empty fallback row shows the empty-fallback ones.
  void setIssues(const models::CustomIssues& issues);
  // After the group was replaced as a whole (a quick edit): the rows follow the options set in
  // it, and the text fields are made anew from its values.
  void recomputeShown();

  const std::set<GroupOption>& shown() const { return _shown; }
  // The group as it was just before the option's row was removed: what the leaving row shows.
  std::optional<models::ProxyGroup> removedSnapshotOf(GroupOption option) const;
  ProxyListSection* section() const { return _section; }
  // The row of an option, or "Add setting"; null when it is not shown (or leaving).
  QWidget* rowOf(GroupOption option) const;
  QWidget* addRow() const;

  // The switches: each stores the value the row's switch turns to.
  void handleChangeDisableUDP(bool value);
  void handleChangeHidden(bool value);
  void handleChangeLazy(bool value);
  // On stores "in-user", off the empty text.
  void handleChangeHashKey(bool value);

  // The "Add setting" sheet: a pick adds its row and leaves the sheet; the last one closes it.
  QCoro::Task<> handleAdd();

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  using RowSpec = KeyedRowSpec;

  models::ProxyGroup group() const;
  void update(const std::function<models::ProxyGroup(const models::ProxyGroup&)>& builder);
  void _handleAddedOption(GroupOption option);
  void _removeOption(GroupOption option);
  QCoro::Task<> _showStrategyOptions();
  QCoro::Task<> _showDefaultSelectedOptions();
  QCoro::Task<> _showEmptyFallbackOptions();

  void _buildOptionsSection();
  RowSpec _buildOptionItem(GroupOption option, const models::ProxyGroup& group);
  RowSpec _buildNumberItem(GroupOption option, const models::ProxyGroup& group);
  RowSpec _buildTextItem(GroupOption option, const models::ProxyGroup& group);
  RowSpec _buildSwitchItem(GroupOption option, const models::ProxyGroup& group);
  RowSpec _buildPickerItem(GroupOption option, const models::ProxyGroup& group);

  container::ProviderContainer& _scope;
  std::set<GroupOption> _shown;
  std::map<GroupOption, models::ProxyGroup> _removedSnapshots;
  models::CustomIssues _issues;
  // Raised when the fields are to be made anew.
  int _rowGeneration = 0;
  KeyedRows _keyedRows;
  ProxyListSection* _section;
  container::WidgetWatcher* _watcher = nullptr;
  brisel::ScopeWatcher* _profileScope = nullptr;
};

namespace detail {

// The "Add setting" sheet of the `addable` options: one section per category, placed where its
// first option comes, its options in their order. Each pick goes to `onAdded` and leaves the
// list; the last pick closes the sheet.
template <class Option>
QWidget* addSettingSheet(container::ProviderContainer& scope, const std::vector<Option>& addable,
                         const std::function<QString(Option)>& categoryOf,
                         const std::function<QString(Option)>& labelOf, std::function<void(Option)> onAdded) {
  std::vector<form::SelectionSection<Option>> sections;
  for (Option option : addable) {
    const QString name = categoryOf(option);
    auto it = std::find_if(sections.begin(), sections.end(), [&](const auto& s) { return s.title == name; });
    if (it == sections.end()) it = sections.insert(sections.end(), form::SelectionSection<Option>{.title = name});
    it->items.push_back(option);
  }
  typename form::SelectionSheet<Option>::Options options;
  options.title = l10n::currentAppLocalizations().addSettingEntry();
  options.sections = std::move(sections);
  options.labelOf = [labelOf](const Option& option) { return labelOf(option); };
  options.onSelected = [onAdded = std::move(onAdded)](const Option& option) { onAdded(option); };
  options.removeOnSelect = true;
  return new form::SelectionSheet<Option>(scope, std::move(options));
}

// The sheet of `sections`, pushed on the navigator of `context` (a page of the editor's sheet),
// the current item checked as `currentOf` reads it; the picked item, or none when the page was
// left without one.
template <class T>
QCoro::Task<std::optional<T>> pickOnSheetPage(QWidget* context, container::ProviderContainer& scope,
                                              typename form::SelectionSheet<T>::Options options) {
  auto picked = std::make_shared<std::optional<T>>();
  ItemPageBuilder page = [&scope, options = std::move(options), picked](ItemPageClose close) mutable -> QWidget* {
    typename form::SelectionSheet<T>::Options shown = options;
    shown.onSelected = [picked, close](const T& item) {
      if (picked->has_value()) return;
      *picked = item;
      close(QVariant(true));
    };
    return new form::SelectionSheet<T>(scope, std::move(shown));
  };
  auto opening = openSheetPage(context, std::move(page));
  const QVariant result = co_await std::move(opening);
  if (!result.isValid()) co_return std::nullopt;
  co_return *picked;
}

// A number row's unit ("s", "ms") in the muted body style.
QWidget* unitText(const QString& unit);


}  // namespace detail

}  // namespace korvel::screens::custom
