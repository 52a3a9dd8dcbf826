#pragma once

// The editor of one rule of a custom profile, shown in a nested form sheet over the rule held
// by ruleProvider of that sheet's scope (id -1 for a rule never stored), inside the profile's
// ProfileIdProvider. Every edit replaces that copy; nothing is stored until Save, which checks
// the rule and puts it into the profile's rules. A target or rule set that does not exist does
// not stop a save: the rows, and the rules list, flag it.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "korvel_app/models/rule.h"
#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"
#include "platform/container/container.h"

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {
class Scaffold;
}

namespace korvel::screens::custom {

// The rule Add starts from: DOMAIN to DIRECT, nothing else set.
models::Rule newRule();

// The line under a rule type in the type picker ("Match the full domain").
QString ruleActionDescription(models::RuleAction action);

// Checks the rule of ruleProvider in `scope` as a save does and, when nothing is wrong, puts it
// into the profile's rules (a new rule gets its id here and lands at the top). The problem
// otherwise, with nothing written.
std::optional<QString> saveRule(container::ProviderContainer& scope, std::int64_t profileId);

namespace detail {

class AddOrEditRuleView final : public QWidget {
 public:
  AddOrEditRuleView(container::ProviderContainer& scope, std::int64_t profileId, QWidget* parent = nullptr);

  Scaffold* scaffold() const { return _scaffold; }
  bool isNew() const { return _isNew; }
  models::Rule currentRule() const;
  // The row of "type", "content", "ruleSet", "target", "noResolve", "src" or "delete"; null
  // when none is shown.
  QWidget* rowOf(const QString& key) const;

  // Saves and closes the sheet, or tells why it cannot ("Can't save").
  QCoro::Task<> handleSave();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> pickRuleAction();
  QCoro::Task<> _handleSelectedTarget();
  QCoro::Task<> _handleSelectedRuleProvider();
  QCoro::Task<> deleteRule();
  template <class F>
  void update(F&& change);
  void refresh();

  container::ProviderContainer& _scope;
  std::int64_t _profileId;
  // Set once: the rule was never stored.
  bool _isNew;
  KeyedRows _keyedRows;
  Scaffold* _scaffold = nullptr;
  ProxyListSection* _basic = nullptr;
  ProxyListSection* _flags = nullptr;
  ProxyListSection* _action = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
};

}  // namespace detail

// Opens the editor over `rule`, or over newRule(), in a nested form sheet over the window of
// `from`. Ends when the sheet has closed.
QCoro::Task<> openRuleEditor(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                             std::optional<models::Rule> rule);

}  // namespace korvel::screens::custom
