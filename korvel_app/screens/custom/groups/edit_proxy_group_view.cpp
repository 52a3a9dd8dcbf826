#include "korvel_app/screens/custom/groups/edit_proxy_group_view.h"

#include <QPointer>
#include <algorithm>
#include <exception>
#include <utility>

#include "korvel_app/common/custom_checks.h"
#include "korvel_app/common/group_yaml.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/group_members/members_sliver.h"
#include "korvel_app/screens/custom/group_options/group_options.h"
#include "korvel_app/screens/custom/groups/group_delete.h"
#include "korvel_app/screens/custom/icon/icon_picker_view.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/quick_edit.h"
#include "korvel_app/screens/editor/relaxed_yaml.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens::custom {

using models::ProxyGroup;

namespace group_editor_detail {

const l10n::AppLocalizations& groupTexts() { return l10n::currentAppLocalizations(); }

const QString kGeneralPrefix = QStringLiteral("general/");
const QString kActionPrefix = QStringLiteral("action/");

// The group a new editor starts from: no name yet, a selector.
ProxyGroup newProxyGroup(std::int64_t profileId) {
  return ProxyGroup{.profileId = profileId, .id = -1, .name = "", .type = models::GroupType::Selector};
}

List<std::string> filtersOf(const ProxyGroup& group) {
  return List<std::string>(
      std::vector<std::string>{group.filter.value_or(std::string()), group.excludeFilter.value_or(std::string())});
}

bool groupNameIssue(const models::CustomIssue& issue) {
  return issue.as<models::EmptyNameIssue>() || issue.as<models::ReservedNameIssue>() ||
         issue.as<models::DuplicateNameIssue>();
}

// What a group never saved keeps quiet about until a save was tried.
bool quietForNewGroup(const models::CustomIssue& issue) {
  return issue.as<models::EmptyNameIssue>() || issue.as<models::NoProxySourceIssue>() ||
         issue.as<models::CoreRejectedIssue>();
}

QString typeName(models::GroupType type) { return QString::fromStdString(std::string(records::enumName(type))); }

}  // namespace group_editor_detail

using namespace group_editor_detail;

bool blocksGroupSave(const models::CustomIssue& issue) {
  return issue.as<models::EmptyNameIssue>() || issue.as<models::ReservedNameIssue>() ||
         issue.as<models::DuplicateNameIssue>() || issue.as<models::NoProxySourceIssue>() ||
         issue.as<models::GroupLoopIssue>() || issue.as<models::DialerLoopIssue>() ||
         issue.as<models::InvalidEmptyFallbackIssue>();
}

models::CustomIssues filterIssuesOf(const core::IssueMap& errors) {
  const l10n::AppLocalizations& t = groupTexts();
  std::vector<models::CustomIssue> issues;
  if (const auto it = errors.find(0); it != errors.end())
    issues.push_back(models::InvalidFilterIssue{.name = t.filter().toStdString(), .message = it->second});
  if (const auto it = errors.find(1); it != errors.end())
    issues.push_back(models::InvalidFilterIssue{.name = t.excludeFilter().toStdString(), .message = it->second});
  return models::CustomIssues(std::move(issues));
}

// ---- the save ----

QCoro::Task<bool> saveProxyGroup(QWidget* context, container::ProviderContainer& scope, std::int64_t profileId) {
  const QPointer<QWidget> guard(context);
  while (true) {
    const ProxyGroup edited = scope.read(providers::proxyGroupProvider);
    const std::optional<models::CustomProfileData> data = scope.read(providers::customProfileDataProvider(profileId));
    if (!data) co_return false;
    // The issues are computed while the core checks the filters.
    QCoro::Task<models::CustomIssues> checking = common::checkGroupIssues(edited, *data);
    QCoro::Task<std::optional<core::IssueMap>> validating =
        providers::validateFilters(scope.read(providers::coreHandlerProvider), filtersOf(edited));
    const std::optional<core::IssueMap> filterErrors = co_await std::move(validating);
    const models::CustomIssues issues = co_await std::move(checking);
    if (!guard) co_return false;
    // Changed while it was checked: the group on screen is the one to store.
    if (!(scope.read(providers::proxyGroupProvider) == edited)) continue;
    std::vector<models::CustomIssue> blocking;
    for (const models::CustomIssue& issue : issues)
      if (blocksGroupSave(issue)) blocking.push_back(issue);
    if (filterErrors)
      for (const models::CustomIssue& issue : filterIssuesOf(*filterErrors)) blocking.push_back(issue);
    if (!blocking.empty()) {
      const QString text = form::describeCustomIssues(models::CustomIssues(std::move(blocking))).value_or(QString());
      QCoro::Task<void> telling = showTipText(text, Dialogs::contextOf(context));
      co_await std::move(telling);
      co_return false;
    }
    ProxyGroup saved = edited;
    if (saved.id == -1) saved.id = common::snowflake().nextId();
    if (scope.read(providers::proxyGroupsProvider(profileId).notifier())->put(saved)) {
      scope.read(providers::proxyGroupProvider.notifier())->setValue(saved);
      co_return true;
    }
    const models::CustomIssues taken{models::DuplicateNameIssue{.name = saved.name}};
    QCoro::Task<void> telling =
        showTipText(form::describeCustomIssues(taken).value_or(QString()), Dialogs::contextOf(context));
    co_await std::move(telling);
    co_return false;
  }
}

// ---- the view ----

EditProxyGroupView::EditProxyGroupView(container::ProviderContainer& scope, std::int64_t profileId, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _profileId(profileId),
      _isNew(scope.read(providers::proxyGroupProvider).id == -1) {
  const l10n::AppLocalizations& t = groupTexts();
  auto* column = new ListColumn;
  _general = new ProxyListSection(t.general());
  column->addChild(_general);
  _members = new ProxyGroupMembersSliver(scope);
  column->addChild(_members);
  _options = new GroupOptionsSection(scope);
  column->addChild(_options);
  _action = new ProxyListSection(t.action());
  column->addChild(_action);
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom());
  });
  _banner = new form::SliverCustomIssuesBanner(body);
  const QPointer<EditProxyGroupView> self(this);
  ScaffoldOptions options{.title = _isNew ? t.addProxyGroup() : t.editProxyGroup()};
  options.primary = saveButtonData([self] {
    if (self) async::detach(self->handleSave());
  });
  options.actions = {quickEditButtonData([self] {
    if (self) async::detach(self->handleQuickEdit());
  })};
  _scaffold = new Scaffold(_banner, std::move(options), this);

  form::registerNestedFormSave(this, [self]() -> QCoro::Task<> {
    if (!self) co_return;
    QCoro::Task<> saving = self->handleSave();
    co_await std::move(saving);
  });
  _groupListener = scope.listen(providers::proxyGroupProvider,
                                [this](const std::optional<ProxyGroup>& before, const ProxyGroup& group) {
                                  if (!before || !(filtersOf(*before) == filtersOf(group))) _checkFilters();
                                  _scheduleIssueCheck();
                                });
  _checkFilters();
  _dataListener = scope.listen(providers::customProfileDataProvider(profileId),
                               [this](const std::optional<models::CustomProfileData>&) { _scheduleIssueCheck(); });
  _watcher = new container::WidgetWatcher(this, scope, [this] { refresh(); });
  _scheduleIssueCheck();
  _watcher->refreshNow();
}

EditProxyGroupView::~EditProxyGroupView() {
  _filterTimer.cancel();
  _groupListener.cancel();
  _dataListener.cancel();
  if (_issueCheckHolder) _issueCheckHolder->cancel();
}

void EditProxyGroupView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

ProxyGroup EditProxyGroupView::currentGroup() const { return _scope.read(providers::proxyGroupProvider); }

QWidget* EditProxyGroupView::rowOf(const QString& key) const {
  if (QWidget* row = _keyedRows.shownRow(*_general, key, kGeneralPrefix)) return row;
  return _keyedRows.shownRow(*_action, key, kActionPrefix);
}

// ---- issues ----

common::ProxyGroupIssueCheck& EditProxyGroupView::_issueCheck() {
  if (!_issueCheckHolder)
    _issueCheckHolder = std::make_unique<common::ProxyGroupIssueCheck>(
        [this](models::CustomIssues issues) { _handleGroupIssues(std::move(issues)); });
  return *_issueCheckHolder;
}

void EditProxyGroupView::_scheduleIssueCheck() {
  const std::optional<models::CustomProfileData> data = _scope.read(providers::customProfileDataProvider(_profileId));
  if (!data) {
    _issueCheck().cancel();
    _handleGroupIssues({});
    return;
  }
  _issueCheck().schedule(currentGroup(), *data);
}

void EditProxyGroupView::_handleGroupIssues(models::CustomIssues issues) {
  if (issues == _issues) return;
  _issues = std::move(issues);
  scheduleRefresh();
}

void EditProxyGroupView::_checkFilters() {
  _filterTimer.cancel();
  const int generation = ++_filterGeneration;
  List<std::string> filters = filtersOf(currentGroup());
  if (std::all_of(filters.begin(), filters.end(), [](const std::string& text) { return text.empty(); })) {
    if (!_filterErrors.empty()) {
      _filterErrors.clear();
      scheduleRefresh();
    }
    return;
  }
  const QPointer<EditProxyGroupView> self(this);
  _filterTimer = _scope.clock().startTimer(kFilterValidationDelay, [self, generation, filters] {
    if (self) async::detach(self->_validateFilters(generation, filters));
  });
}

QCoro::Task<> EditProxyGroupView::_validateFilters(int generation, List<std::string> filters) {
  const QPointer<EditProxyGroupView> self(this);
  QCoro::Task<std::optional<core::IssueMap>> asking =
      providers::validateFilters(_scope.read(providers::coreHandlerProvider), std::move(filters));
  const std::optional<core::IssueMap> answer = co_await std::move(asking);
  // An older request's answer, or a screen that went meanwhile, changes nothing.
  if (!self || generation != self->_filterGeneration) co_return;
  core::IssueMap errors = answer.value_or(core::IssueMap());
  if (errors == self->_filterErrors) co_return;
  self->_filterErrors = std::move(errors);
  self->scheduleRefresh();
}

// ---- rows ----

std::vector<KeyedRowSpec> EditProxyGroupView::generalRows(const ProxyGroup& group, bool nameInvalid) {
  const l10n::AppLocalizations& t = groupTexts();
  const QPointer<EditProxyGroupView> self(this);
  std::vector<KeyedRowSpec> rows;
  TextFieldRowOptions name{
      .key = QStringLiteral("name"),
      .maxLength = 64,
      .label = t.name(),
      .initialText = QString::fromStdString(group.name),
      .hint = t.inputProxyGroupName(),
      .invalid = nameInvalid,
      .onChanged =
          [self](std::optional<Json> value) {
            if (!self) return;
            const std::string text = value && value->is_string() ? value->get<std::string>() : std::string();
            self->_scope.read(providers::proxyGroupProvider.notifier())->update([&](const ProxyGroup& current) {
              ProxyGroup next = current;
              next.name = text;
              return next;
            });
          },
      .policyName = true,
      .onSubmitted =
          [self] {
            if (self) async::detach(self->handleSave());
          }};
  rows.push_back({QStringLiteral("name"), QStringLiteral("name-%1").arg(_formRevision),
                  [this, name]() mutable -> QWidget* { return textFieldRow(_scope, _formRevision, std::move(name)); },
                  [nameInvalid](QWidget* row) {
                    if (auto* formRow = dynamic_cast<form::FormRow*>(row)) formRow->setHasError(nameInvalid);
                  }});
  const QString type = typeName(group.type);
  rows.push_back({QStringLiteral("type"), QStringLiteral("type-") + type, [self, type, label = t.proxyType()] {
                    return summaryRow(
                        [self] {
                          if (self) async::detach(self->_showTypeOptions());
                        },
                        label, type);
                  }});
  const std::optional<std::string> icon =
      group.icon && !group.icon->empty() ? group.icon : std::optional<std::string>();
  rows.push_back({QStringLiteral("icon"), QStringLiteral("icon-") + QString::fromStdString(icon.value_or("")),
                  [self, icon, label = t.icon()]() -> QWidget* {
                    const auto pick = [self, icon] {
                      if (self) async::detach(self->_pickIcon(icon));
                    };
                    if (!icon) return summaryRow(pick, label, groupTexts().optional());
                    auto* shown = new CommonTargetIcon(QString::fromStdString(*icon));
                    shown->setFixedSize(24, 24);
                    return summaryRow(pick, label, shown);
                  }});
  return rows;
}

void EditProxyGroupView::scheduleRefresh() {
  if (!_watcher || _refreshQueued) return;
  _refreshQueued = true;
  const QPointer<EditProxyGroupView> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        self->_refreshQueued = false;
        self->_watcher->refreshNow();
      },
      Qt::QueuedConnection);
}

void EditProxyGroupView::refresh() {
  const ProxyGroup group = _watcher->watch(providers::proxyGroupProvider);
  std::vector<models::CustomIssue> visible;
  const bool showAll = !_isNew || _submitted;
  for (const models::CustomIssue& issue : _issues)
    if (showAll || !quietForNewGroup(issue)) visible.push_back(issue);
  for (const models::CustomIssue& issue : filterIssuesOf(_filterErrors)) visible.push_back(issue);
  _visible = models::CustomIssues(visible);
  _banner->setIssues(_visible);
  _options->setIssues(_visible);
  const bool nameInvalid = std::any_of(visible.begin(), visible.end(), groupNameIssue);
  _general->setEntries(_keyedRows.entriesOf(generalRows(group, nameInvalid), kGeneralPrefix));
  std::vector<KeyedRowSpec> actions;
  if (!_isNew) {
    const QPointer<EditProxyGroupView> self(this);
    actions.push_back({QStringLiteral("delete"), QStringLiteral("delete"), [self] {
                         return actionLabelRow(groupTexts().delete_(), errorOf, [self] {
                           if (self) async::detach(self->_deleteGroup());
                         });
                       }});
  }
  _action->setEntries(_keyedRows.entriesOf(std::move(actions), kActionPrefix));
}

// ---- sheets ----

QCoro::Task<> EditProxyGroupView::_showTypeOptions() {
  const QPointer<EditProxyGroupView> self(this);
  form::SelectionSheet<models::GroupType>::Options options;
  options.title = groupTexts().proxyType();
  options.sections = {{.title = std::nullopt, .items = models::editableGroupTypes().toVector()}};
  options.labelOf = [](const models::GroupType& type) { return typeName(type); };
  options.currentOf = [](container::WidgetWatcher& ref) -> std::optional<models::GroupType> {
    return ref.watch(providers::proxyGroupProvider).type;
  };
  QCoro::Task<std::optional<models::GroupType>> picking =
      detail::pickOnSheetPage<models::GroupType>(this, _scope, std::move(options));
  const std::optional<models::GroupType> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  self->_scope.read(providers::proxyGroupProvider.notifier())->update([&](const ProxyGroup& current) {
    ProxyGroup next = current;
    next.type = *picked;
    return next;
  });
}

QCoro::Task<> EditProxyGroupView::_pickIcon(std::optional<std::string> current) {
  const QPointer<EditProxyGroupView> self(this);
  QCoro::Task<std::optional<std::string>> picking = pickGroupIcon(this, _scope, current, currentGroup().name);
  const std::optional<std::string> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  self->_scope.read(providers::proxyGroupProvider.notifier())->update([&](const ProxyGroup& group) {
    ProxyGroup next = group;
    next.icon = picked->empty() ? std::nullopt : picked;
    return next;
  });
}

// ---- save, delete, quick edit ----

QCoro::Task<> EditProxyGroupView::handleSave() {
  if (_saving) co_return;
  const QPointer<EditProxyGroupView> self(this);
  if (!_scope.read(providers::customProfileDataProvider(_profileId))) {
    // Nothing to check against yet: say so rather than let the press go unanswered.
    QCoro::Task<void> telling = showTipText(groupTexts().profileStillLoading(), Dialogs::contextOf(this));
    co_await std::move(telling);
    co_return;
  }
  _saving = true;
  _submitted = true;
  refresh();
  bool saved = false;
  try {
    QCoro::Task<bool> saving = saveProxyGroup(this, _scope, _profileId);
    saved = co_await std::move(saving);
  } catch (...) {
    if (self) self->_saving = false;
    throw;
  }
  if (!self) co_return;
  self->_saving = false;
  if (saved) popSheetOrRoute(self);
}

QCoro::Task<> EditProxyGroupView::_deleteGroup() {
  const QPointer<EditProxyGroupView> self(this);
  QCoro::Task<bool> deleting = confirmAndDeleteProxyGroups(this, _scope, _profileId, {currentGroup().id},
                                                           groupTexts().confirmDeleteProxyGroup());
  const bool deleted = co_await std::move(deleting);
  if (self && deleted) popSheetOrRoute(self);
}

QCoro::Task<> EditProxyGroupView::handleQuickEdit() {
  const QPointer<EditProxyGroupView> self(this);
  const l10n::AppLocalizations& t = groupTexts();
  const ProxyGroup group = currentGroup();
  const QString title = group.name.empty() ? t.quickEdit() : QString::fromStdString(group.name);
  const QString text = QString::fromStdString(common::proxyGroupYaml(group));
  QuickEditSave save = [self](QString edited) -> QCoro::Task<> {
    if (!self) co_return;
    const ProxyGroup current = self->currentGroup();
    ProxyGroup parsed = callWithRelaxedRetry(edited, models::EditorSchema::proxyGroup, [&](const QString& input) {
      return models::proxyGroupFromYaml(current, input.toStdString());
    });
    self->_applyParsed(std::move(parsed));
  };
  QCoro::Task<> editing = openQuickEdit(
      this, _scope, std::move(save), text, title,
      {.invalidMessage = t.definitionNotMap(), .language = Language::yaml, .schema = models::EditorSchema::proxyGroup},
      [self](EditorPage* page) {
        if (self) self->_quickEditor = page;
      });
  co_await std::move(editing);
}

EditorPage* EditProxyGroupView::quickEditor() const { return static_cast<EditorPage*>(_quickEditor.data()); }

void EditProxyGroupView::_applyParsed(ProxyGroup parsed) {
  _scope.read(providers::proxyGroupProvider.notifier())->setValue(std::move(parsed));
  _options->recomputeShown();
  ++_formRevision;
  _watcher->refreshNow();
}

// ---- the opener ----

QCoro::Task<> openProxyGroupEditor(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                                   std::optional<ProxyGroup> group) {
  ProxyGroup start = group ? *group : newProxyGroup(profileId);
  std::vector<container::Override> overrides;
  overrides.push_back(providers::seededWith(providers::proxyGroupProvider, std::move(start)));
  QCoro::Task<> showing = form::showNestedFormSheet<ProxyGroup>(
      from, container, profileId, std::move(overrides),
      [profileId](container::ProviderContainer& scope) -> QWidget* { return new EditProxyGroupView(scope, profileId); },
      [](container::ProviderContainer& scope) { return scope.read(providers::proxyGroupProvider); });
  co_await std::move(showing);
}

}  // namespace korvel::screens::custom
