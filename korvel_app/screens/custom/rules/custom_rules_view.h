#pragma once

// "Rule": the ordered rules of one custom profile, which the profile's configuration lists in
// this order. A tap opens a rule in the rule editor; the add menu adds one, adds presets
// (quick actions) or edits the whole list as text; a row's menu copies or deletes it; rows are
// selected to be deleted and reordered in the bar's sort mode while nothing is searched. Every
// change is written at once through the profile's rules notifier. A row whose target, rule set
// or payload is wrong stays and is flagged with its problem.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/screens/components/form/list_editor_page.h"

namespace brisel {
class Measure;
class PopGuard;
class ScopeWatcher;
class ThemeData;
}  // namespace brisel

namespace korvel::screens {
class EditorPage;
}

namespace korvel::screens::form {
class RuleItem;
}

namespace korvel::screens::custom {

// The extent of a rule row: a body line, a subheadline line and 14.
double ruleItemHeight(const brisel::Measure& measure, const brisel::ThemeData& theme);

// The rules an edited rule list text stands for, checked as the rule editor checks a save:
// SUB-RULE lines are dropped; the first line that is no rule, or whose rule would not save,
// throws common::MessageException "Line N: <problem>". Unchanged lines keep their rules' ids.
std::vector<models::Rule> rulesOfRuleText(const QString& text, const List<models::Rule>& current);

// Makes the text's rules the profile's rule list, with fresh keys in text order; throws as
// rulesOfRuleText does, writing nothing. Nothing happens while the rules load.
void saveRuleText(container::ProviderContainer& container, std::int64_t profileId, const QString& text);

class CustomRulesView final : public form::ListEditorPageBase {
 public:
  CustomRulesView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent = nullptr);
  ~CustomRulesView() override;

  std::int64_t profileId() const { return _profileId; }
  const std::vector<models::Rule>& rules() const { return _rules; }
  // The row shown at `shown`, while it is live.
  form::RuleItem* rowAt(int shown) const;
  // The quick edit's editor while it is open.
  EditorPage* quickEditor() const;
  // What a back request does: a selection is cleared and the page stays; else it leaves.
  bool handleBack();

 protected:
  Loaded loadItems(container::WidgetWatcher& watcher) override;
  QString idAt(std::size_t index) const override;
  std::uint64_t versionAt(std::size_t index) const override { return _versions[index]; }
  std::string searchTextAt(std::size_t index) override;
  QWidget* buildRow(std::size_t index, const form::ListEditorRowState& state) override;
  std::vector<brisel::PopupMenuItem> menuItemsAt(std::size_t index) override;
  void deleteIds(const std::vector<QString>& ids) override;
  void showEvent(QShowEvent* event) override;

 private:
  // What a row shows: it is built again only when this changes. The rule's key is left out, so
  // that a move keeps the row (and a drag handle focused in it).
  struct Shown {
    models::Rule rule;
    std::uint64_t dataRevision = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  std::vector<brisel::PopupMenuItem> _menuItems(const models::Rule& rule);
  void _handleDelete(std::vector<std::int64_t> ids);
  void _handleReorder(int from, int to);
  void _handleQuickActions();
  QCoro::Task<> _handleQuickEdit();
  void _openEditor(std::optional<models::Rule> rule);
  void _copyRule(const models::Rule& rule);
  QCoro::Task<> _deleteRuleWithConfirm(std::int64_t id);

  std::int64_t _profileId;
  std::vector<models::Rule> _rules;
  std::vector<std::uint64_t> _versions;
  form::ListItemVersions<Shown> _itemVersions;
  // The checks of the profile's data as last read; none while it loads.
  std::optional<models::CustomProfileData> _data;
  std::shared_ptr<const models::CustomProfileFacts> _facts;
  std::uint64_t _dataRevision = 0;
  // Search texts by rule id, with the version they were made for.
  std::unordered_map<std::int64_t, std::pair<std::uint64_t, std::string>> _searchCache;
  brisel::ScopeWatcher* _extentWatcher = nullptr;
  QPointer<brisel::PopGuard> _guard;
  QPointer<QWidget> _quickEditor;
};

}  // namespace korvel::screens::custom
