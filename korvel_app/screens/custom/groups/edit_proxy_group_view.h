#pragma once

// The editor of one proxy group of a custom profile, shown in a nested form sheet over the group
// held by proxyGroupProvider of that sheet's scope, inside the profile's ProfileIdProvider. Every
// edit replaces that record; nothing is stored until Save, which checks the group against the
// profile (and its filters with the core) and stores it into the profile's groups. While the
// user types, the group is checked against the profile, and its filters by the core 400 ms
// after the last change.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "korvel_app/core/interface.h"
#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/screens/custom/custom_proxies/custom_form_rows.h"
#include "platform/base/subscription.h"
#include "platform/container/container.h"

namespace korvel::common {
class ProxyGroupIssueCheck;
}

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {
class EditorPage;
class Scaffold;
}  // namespace korvel::screens

namespace korvel::screens::form {
class SliverCustomIssuesBanner;
}

namespace korvel::screens::custom {

class GroupOptionsSection;
class ProxyGroupMembersSliver;

// The debounce of the core's filter check.
inline constexpr std::chrono::milliseconds kFilterValidationDelay{400};

// The issues that refuse a save of a group (the filter issues of the core's check at save time
// refuse it too).
bool blocksGroupSave(const models::CustomIssue& issue);

// The filter issues of the core's answer: index 0 labelled "Filter", 1 "Exclude filter".
models::CustomIssues filterIssuesOf(const core::IssueMap& errors);

// Stores the group of proxyGroupProvider in `scope` into the profile's groups when nothing
// blocks it: its blocking issues against the profile and the core's verdict on its filters.
// A group that changes while they are asked is checked again. A new group gets its id here.
// Otherwise "Can't save" tells why. False when nothing was stored, when the profile's data is
// not loaded, and when `context` went meanwhile.
QCoro::Task<bool> saveProxyGroup(QWidget* context, container::ProviderContainer& scope, std::int64_t profileId);

class EditProxyGroupView final : public QWidget {
 public:
  EditProxyGroupView(container::ProviderContainer& scope, std::int64_t profileId, QWidget* parent = nullptr);
  ~EditProxyGroupView() override;

  Scaffold* scaffold() const { return _scaffold; }
  form::SliverCustomIssuesBanner* issuesBanner() const { return _banner; }
  GroupOptionsSection* optionsSection() const { return _options; }
  ProxyGroupMembersSliver* members() const { return _members; }
  // The issues the banner lists now.
  const models::CustomIssues& visibleIssues() const { return _visible; }
  // The core's filter errors, by filter index.
  const core::IssueMap& filterErrors() const { return _filterErrors; }
  // The row of "name", "type", "icon" or "delete"; null when none is shown.
  QWidget* rowOf(const QString& key) const;
  models::ProxyGroup currentGroup() const;
  bool isSaving() const { return _saving; }
  bool isNew() const { return _isNew; }
  // The quick edit's page while it is open.
  EditorPage* quickEditor() const;

  QCoro::Task<> handleSave();
  QCoro::Task<> handleQuickEdit();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _checkFilters();
  QCoro::Task<> _validateFilters(int generation, List<std::string> filters);
  void _scheduleIssueCheck();
  void _handleGroupIssues(models::CustomIssues issues);
  common::ProxyGroupIssueCheck& _issueCheck();
  QCoro::Task<> _showTypeOptions();
  QCoro::Task<> _pickIcon(std::optional<std::string> current);
  QCoro::Task<> _deleteGroup();
  void _applyParsed(models::ProxyGroup parsed);

  void refresh();
  void scheduleRefresh();
  std::vector<KeyedRowSpec> generalRows(const models::ProxyGroup& group, bool nameInvalid);

  container::ProviderContainer& _scope;
  std::int64_t _profileId;
  // Set once: the group was never stored.
  bool _isNew;
  int _formRevision = 0;
  bool _submitted = false;
  bool _saving = false;
  Subscription _filterTimer;
  int _filterGeneration = 0;
  core::IssueMap _filterErrors;
  models::CustomIssues _issues;
  models::CustomIssues _visible;
  std::unique_ptr<common::ProxyGroupIssueCheck> _issueCheckHolder;

  KeyedRows _keyedRows;
  Scaffold* _scaffold = nullptr;
  form::SliverCustomIssuesBanner* _banner = nullptr;
  ProxyListSection* _general = nullptr;
  ProxyGroupMembersSliver* _members = nullptr;
  GroupOptionsSection* _options = nullptr;
  ProxyListSection* _action = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  bool _refreshQueued = false;
  QPointer<QWidget> _quickEditor;
  Subscription _groupListener;
  Subscription _dataListener;
};

// Opens the editor over `group`, or over a new selector group without a name, in a nested form
// sheet over the window of `from`. Ends when the sheet has closed.
QCoro::Task<> openProxyGroupEditor(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                                   std::optional<models::ProxyGroup> group);

}  // namespace korvel::screens::custom
