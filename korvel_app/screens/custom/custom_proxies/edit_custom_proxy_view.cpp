#include "korvel_app/screens/custom/custom_proxies/edit_custom_proxy_view.h"

#include <QVariant>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/custom/custom_proxies/delete_text.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_check.h"
#include "korvel_app/screens/custom/custom_proxies/share_link_dialog.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::custom {

using models::CustomProxy;
using models::ProxyField;

namespace {

const l10n::AppLocalizations& editorTexts() { return l10n::currentAppLocalizations(); }

const QString kBasicSection = QStringLiteral("basic");
const QString kNetworkSection = QStringLiteral("network");
const QString kAuthenticationSection = QStringLiteral("authentication");
const QString kOptionsSection = QStringLiteral("options");
const QString kActionSection = QStringLiteral("action");

QString joinedKey(const KeyPath& path) {
  QStringList keys;
  for (const std::string& key : path) keys << QString::fromStdString(key);
  return keys.join(QLatin1Char('.'));
}

// A value as its row shows it.
QString valueTextOf(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return QString();
  return QString::fromStdString(value.dump());
}

// The name rows are marked by a shown empty, reserved or taken name.
bool isNameIssue(const models::CustomIssue& issue) {
  return issue.as<models::EmptyNameIssue>() || issue.as<models::ReservedNameIssue>() ||
         issue.as<models::DuplicateNameIssue>();
}

QString sectionTitleOf(detail::OptionSection section) {
  const l10n::AppLocalizations& t = editorTexts();
  switch (section) {
    case detail::OptionSection::authentication: return t.authentication();
    case detail::OptionSection::transport: return t.transport();
    case detail::OptionSection::tls: return QStringLiteral("TLS");
    case detail::OptionSection::other: return t.other();
    case detail::OptionSection::connection: return t.connection();
  }
  return {};
}

template <class P>
std::vector<CustomProxy> listOrEmpty(const P& value) {
  return value ? value->toVector() : std::vector<CustomProxy>();
}

// The record a new proxy starts from: no name yet, type "ss".
CustomProxy newCustomProxy() {
  return CustomProxy{.id = -1,
                     .definition = {{"name", AnyValue(std::string())}, {"type", AnyValue(std::string("ss"))}}};
}

}  // namespace

// One row as a section lists it: rebuilt only when its signature changes.
// ---- the save ----

QCoro::Task<bool> saveCustomProxy(QWidget* context, container::ProviderContainer& scope,
                                  std::function<void(std::string message)> onCoreRejected) {
  const QPointer<QWidget> guard(context);
  while (true) {
    const CustomProxy edited = scope.read(providers::customProxyProvider);
    Set<std::string> groupNames;
    try {
      auto proxies = scope.read(providers::customProxiesProvider.future());
      auto groups = scope.read(providers::customGroupNamesProvider.future());
      co_await std::move(proxies);
      groupNames = co_await std::move(groups);
    } catch (...) {
      groupNames = {};
    }
    if (!guard) co_return false;
    const auto storedValue = scope.read(providers::customProxiesProvider);
    const auto stored = storedValue.valueOrNull();
    const std::shared_ptr<core::CoreHandlerInterface> core = scope.read(providers::coreHandlerProvider);
    std::vector<CustomProxy> asked;
    asked.push_back(edited);
    QCoro::Task<std::vector<models::CustomIssues>> checking =
        checkCustomProxies(*core, std::move(asked), std::move(groupNames), listOrEmpty(stored));
    const std::vector<models::CustomIssues> checked = co_await std::move(checking);
    if (!guard) co_return false;
    // Changed while the core was asked: the record on screen is the one to check.
    if (!(scope.read(providers::customProxyProvider) == edited)) continue;
    const models::CustomIssues& issues = checked.front();
    if (issues.empty()) {
      CustomProxy saved = edited;
      if (saved.id == -1) saved.id = common::snowflake().nextId();
      scope.read(providers::customProxiesProvider.notifier())->put(saved);
      scope.read(providers::customProxyProvider.notifier())->setValue(saved);
      co_return true;
    }
    if (issues.size() == 1 && onCoreRejected)
      if (const auto* rejected = issues[0].as<models::CoreRejectedIssue>()) onCoreRejected(rejected->message);
    const QString text = form::describeCustomIssues(issues).value_or(QString());
    QCoro::Task<void> telling = showTipText(text, Dialogs::contextOf(context));
    co_await std::move(telling);
    co_return false;
  }
}

// ---- the view ----

EditCustomProxyView::EditCustomProxyView(container::ProviderContainer& scope, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _isNew(scope.read(providers::customProxyProvider).id == -1),
      _rows(scope.read(providers::customProxyProvider)) {
  const l10n::AppLocalizations& t = editorTexts();
  auto* column = new ListColumn;
  _banner = new form::CustomIssuesBanner;
  column->addChild(_banner);
  for (const QString& title : {t.basicInfo(), t.network(), t.authentication(), t.options(), t.action()}) {
    auto* section = new ProxyListSection(title);
    _sections.push_back(section);
    column->addChild(section);
  }
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom());
  });
  const QPointer<EditCustomProxyView> self(this);
  ScaffoldOptions options{.title = _isNew ? t.addCustomProxy() : t.editProxy()};
  options.primary = saveButtonData([self] {
    if (self) async::detach(self->_handleSave());
  });
  options.actions = {quickEditButtonData([self] {
    if (self) async::detach(self->_handleQuickEdit());
  })};
  _scaffold = new Scaffold(body, std::move(options), this);

  _valuesListener = scope.listen(providers::customProxyProvider,
                                 [this](const CustomProxy& proxy) { _rows.noteValues(proxy); });
  _definitionListener = scope.listen(
      providers::customProxyProvider, [this](const std::optional<CustomProxy>& before, const CustomProxy& proxy) {
        if (!before || !(before->definition == proxy.definition)) restartValidation();
      });
  restartValidation();
  form::registerNestedFormSave(this, [self]() -> QCoro::Task<> {
    if (self) co_await self->_handleSave();
  });
  _watcher = new container::WidgetWatcher(this, scope, [this] { refresh(); });
  _watcher->refreshNow();
}

EditCustomProxyView::~EditCustomProxyView() {
  _validateTimer.cancel();
  _valuesListener.cancel();
  _definitionListener.cancel();
}

void EditCustomProxyView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

CustomProxy EditCustomProxyView::currentProxy() const { return _scope.read(providers::customProxyProvider); }

void EditCustomProxyView::storeProxy(CustomProxy proxy) {
  _scope.read(providers::customProxyProvider.notifier())->setValue(std::move(proxy));
}

QWidget* EditCustomProxyView::rowOf(const QString& key) const {
  static const std::vector<QString> sections{kBasicSection, kNetworkSection, kAuthenticationSection, kOptionsSection,
                                             kActionSection};
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (QWidget* row = _keyedRows.shownRow(*_sections[i], key, sections[i] + QLatin1Char('/'))) return row;
  return nullptr;
}

// ---- rows ----

EditCustomProxyView::RowSpec EditCustomProxyView::textRow(TextFieldRowOptions options, bool secret) {
  const QString key = options.key;
  const QString signature = QStringLiteral("text-%1-%2-%3").arg(_rowGeneration).arg(options.hint.value_or(QString())).arg(int(secret));
  const bool invalid = options.invalid;
  return {key, signature,
          [this, options = std::move(options), secret, key]() mutable -> QWidget* {
            const bool revealed = _revealedSecrets.contains(key);
            return secret ? secretFieldRow(_scope, _rowGeneration, std::move(options), revealed)
                          : textFieldRow(_scope, _rowGeneration, std::move(options));
          },
          [invalid](QWidget* row) {
            if (auto* formRow = dynamic_cast<form::FormRow*>(row)) formRow->setHasError(invalid);
          }};
}

EditCustomProxyView::RowSpec EditCustomProxyView::fieldRow(const CustomProxy& proxy, ProxyField field, bool removable) {
  const QPointer<EditCustomProxyView> self(this);
  const KeyPath& path = fieldPath(field);
  const QString key = joinedKey(path);
  const QString label = fieldLabel(field);
  const std::optional<Json> value = fieldValue(proxy, field);
  const std::optional<QString> required = requiredHint(proxy, key.toStdString());
  const auto leading = [self, field, removable]() -> QWidget* {
    if (!removable) return nullptr;
    return new EntryButton(
        [self, field] {
          if (self) self->removeOption(field);
        },
        false);
  };
  const auto storeField = [self, field](std::optional<Json> next) {
    if (!self) return;
    self->_scope.read(providers::customProxyProvider.notifier())->update([&](const CustomProxy& current) {
      return setField(current, field, next);
    });
  };
  switch (fieldKind(field)) {
    case ProxyFieldKind::text:
    case ProxyFieldKind::number:
    case ProxyFieldKind::secret: {
      const bool secret = fieldKind(field) == ProxyFieldKind::secret;
      RowSpec spec = textRow({.key = key,
                              .maxLength = fieldValueMaxLength(field),
                              .label = label,
                              .initialText = value ? valueTextOf(*value) : QString(),
                              .digitsOnly = fieldKind(field) == ProxyFieldKind::number,
                              .hint = fieldExampleHint(field) ? fieldExampleHint(field) : required,
                              .onChanged = storeField},
                             secret);
      if (removable) {
        // The remove button is made with the row.
        spec.make = [make = spec.make, leading]() {
          QWidget* row = make();
          if (auto* formRow = dynamic_cast<form::FormRow*>(row)) formRow->setLeading(leading());
          return row;
        };
      }
      return spec;
    }
    case ProxyFieldKind::toggle: {
      const bool on = value && value->is_boolean() && value->get<bool>();
      return {key, QStringLiteral("toggle-%1").arg(int(on)), [self, field, label, on, leading] {
                return switchRow(
                    [self, field](bool next) {
                      if (self) self->setProxyField(field, Json(next));
                    },
                    label, on, leading());
              }};
    }
    case ProxyFieldKind::choice: {
      const QString shown = value ? valueTextOf(*value) : required.value_or(editorTexts().optional());
      return {key, QStringLiteral("choice-") + shown, [self, field, label, shown, leading] {
                return summaryRow(
                    [self, field] {
                      if (self) async::detach(self->pickFieldChoice(field));
                    },
                    label, shown, leading());
              }};
    }
    case ProxyFieldKind::list: {
      const std::size_t count = valuesAt(proxy, path).size();
      return {key, QStringLiteral("list-%1").arg(count), [this, proxy, field, path, label, leading] {
                return valueListRow(_scope, proxy, fieldValueMaxLength(field), path, label, leading());
              }};
    }
    case ProxyFieldKind::map: {
      const std::size_t count = extraFieldsAt(proxy, field).size();
      return {key, QStringLiteral("map-%1").arg(count),
              [this, proxy, field, leading] { return detail::mapFieldRow(_scope, proxy, field, leading()); }};
    }
  }
  return {key, {}, [] { return new QWidget; }};
}

std::vector<EditCustomProxyView::RowSpec> EditCustomProxyView::basicRows(const CustomProxy& proxy, bool nameInvalid) {
  const l10n::AppLocalizations& t = editorTexts();
  const QPointer<EditCustomProxyView> self(this);
  std::vector<RowSpec> rows;
  rows.push_back(textRow({.key = QStringLiteral("name"),
                          .maxLength = 255,
                          .label = t.name(),
                          .initialText = QString::fromStdString(proxy.name()),
                          .hint = t.name(),
                          .invalid = nameInvalid,
                          .policyName = true},
                         false));
  const QString type = QString::fromStdString(proxy.type());
  rows.push_back({QStringLiteral("type"), QStringLiteral("type-") + type, [self, type, label = t.proxyType()] {
                    return summaryRow(
                        [self] {
                          if (self) async::detach(self->_handleSelectType());
                        },
                        label, type);
                  }});
  if (proxy.type() != "easytier") {
    const std::optional<std::int64_t> port = proxyPort(proxy);
    rows.push_back(textRow({.key = QStringLiteral("server"),
                            .maxLength = 512,
                            .label = t.server(),
                            .initialText = QString::fromStdString(proxyServer(proxy).value_or(std::string())),
                            .hint = requiredHint(proxy, "server")},
                           false));
    rows.push_back(textRow({.key = QStringLiteral("port"),
                            .maxLength = 5,
                            .label = t.port(),
                            .initialText = port ? QString::number(*port) : QString(),
                            .digitsOnly = true,
                            .hint = requiredHint(proxy, "port")},
                           false));
  }
  for (ProxyField field : primaryFieldsOf(proxy.type()))
    if (!isAuthenticationField(field)) rows.push_back(fieldRow(proxy, field, false));
  const std::optional<Json> udp = valueAt(proxy, {"udp"});
  const bool on = udp && udp->is_boolean() && udp->get<bool>();
  rows.push_back({QStringLiteral("udp"), QStringLiteral("udp-%1").arg(int(on)), [self, on] {
                    return switchRow(
                        [self](bool next) {
                          if (!self) return;
                          self->_scope.read(providers::customProxyProvider.notifier())
                              ->update([next](const CustomProxy& current) { return setKey(current, {"udp"}, Json(next)); });
                        },
                        QStringLiteral("UDP"), on);
                  }});
  return rows;
}

std::vector<EditCustomProxyView::RowSpec> EditCustomProxyView::networkRows(const CustomProxy& proxy) {
  if (proxy.type() != "easytier") return {};
  const l10n::AppLocalizations& t = editorTexts();
  const auto textOf = [&](const std::string& key) {
    const std::optional<Json> value = valueAt(proxy, {key});
    return value ? valueTextOf(*value) : QString();
  };
  const auto listRow = [this, &proxy](const QString& key, int limit, const QString& label) -> RowSpec {
    const KeyPath path{key.toStdString()};
    const std::size_t count = valuesAt(proxy, path).size();
    return {key, QStringLiteral("list-%1").arg(count),
            [this, proxy, path, limit, label] { return valueListRow(_scope, proxy, limit, path, label); }};
  };
  std::vector<RowSpec> rows;
  rows.push_back(textRow({.key = QStringLiteral("network-name"),
                          .maxLength = 64,
                          .label = t.networkName(),
                          .initialText = textOf("network-name"),
                          .hint = t.networkName()},
                         false));
  rows.push_back(textRow({.key = QStringLiteral("network-secret"),
                          .label = t.networkSecret(),
                          .initialText = textOf("network-secret"),
                          .hint = t.optional()},
                         true));
  rows.push_back(listRow(QStringLiteral("peers"), 2048, t.peers()));
  rows.push_back(textRow({.key = QStringLiteral("ipv4"),
                          .maxLength = 64,
                          .label = t.virtualIpv4(),
                          .initialText = textOf("ipv4"),
                          .hint = QStringLiteral("DHCP")},
                         false));
  rows.push_back(textRow({.key = QStringLiteral("hostname"),
                          .maxLength = 512,
                          .label = t.hostname(),
                          .initialText = textOf("hostname"),
                          .hint = t.optional()},
                         false));
  rows.push_back(listRow(QStringLiteral("exit-nodes"), 64, t.exitNodes()));
  return rows;
}

std::vector<EditCustomProxyView::RowSpec> EditCustomProxyView::authenticationRows(const CustomProxy& proxy) {
  std::vector<RowSpec> rows;
  for (ProxyField field : primaryFieldsOf(proxy.type()))
    if (isAuthenticationField(field)) rows.push_back(fieldRow(proxy, field, false));
  return rows;
}

std::vector<EditCustomProxyView::RowSpec> EditCustomProxyView::optionRows(const CustomProxy& proxy) {
  std::vector<RowSpec> rows;
  bool addable = false;
  for (ProxyField field : optionalFieldsOf(proxy)) {
    if (_rows.shown().contains(field)) rows.push_back(fieldRow(proxy, field, true));
    else addable = true;
  }
  if (addable) {
    const QPointer<EditCustomProxyView> self(this);
    rows.push_back({QStringLiteral("add"), QStringLiteral("add"), [self] {
                      const auto add = [self] {
                        if (self) async::detach(self->handleAdd());
                      };
                      return actionLabelRow(editorTexts().addSettingEntry(), primaryOf, add, new EntryButton(add, true));
                    }});
  }
  return rows;
}

std::vector<ProxyListSection::Entry> EditCustomProxyView::entriesOf(const QString& section, std::vector<RowSpec> specs) {
  return _keyedRows.entriesOf(std::move(specs), section + QLatin1Char('/'));
}

void EditCustomProxyView::rememberRevealedSecrets() {
  _keyedRows.forEach([this](const QString& storedKey, QWidget* row) {
    form::FormRowSecretTextField* field = secretFieldOf(row);
    if (!field) return;
    const QString key = storedKey.section(QLatin1Char('/'), 1);
    if (field->isObscured()) _revealedSecrets.erase(key);
    else _revealedSecrets.insert(key);
  });
}

void EditCustomProxyView::refresh() {
  const CustomProxy proxy = _watcher->watch(providers::customProxyProvider);
  // The values are held here: what valueOrNull points into lives in them.
  const auto storedValue = _watcher->watch(providers::customProxiesProvider);
  const auto groupsValue = _watcher->watch(providers::customGroupNamesProvider);
  const auto stored = storedValue.valueOrNull();
  const auto groups = groupsValue.valueOrNull();
  std::vector<CustomProxy> sameName;
  if (stored)
    for (const CustomProxy& other : *stored)
      if (other.name() == proxy.name()) sameName.push_back(other);
  const models::CustomIssues all =
      models::customProxyIssues(proxy, groups ? *groups : Set<std::string>(), sameName, _coreError);
  // A new proxy keeps quiet about its empty name and the core's refusal until a save failed.
  std::vector<models::CustomIssue> shown;
  for (const models::CustomIssue& issue : all) {
    const bool quiet = issue.as<models::EmptyNameIssue>() || issue.as<models::CoreRejectedIssue>();
    if (!_isNew || _showAllIssues || !quiet) shown.push_back(issue);
  }
  _shownIssues = models::CustomIssues(shown);
  _banner->setIssues(_shownIssues);
  const bool nameInvalid = std::any_of(shown.begin(), shown.end(), isNameIssue);

  rememberRevealedSecrets();
  _sections[0]->setEntries(entriesOf(kBasicSection, basicRows(proxy, nameInvalid)));
  _sections[1]->setEntries(entriesOf(kNetworkSection, networkRows(proxy)));
  _sections[2]->setEntries(entriesOf(kAuthenticationSection, authenticationRows(proxy)));
  _sections[3]->setEntries(entriesOf(kOptionsSection, optionRows(proxy)));
  std::vector<RowSpec> actions;
  if (!_isNew) {
    const QPointer<EditCustomProxyView> self(this);
    actions.push_back({QStringLiteral("delete"), QStringLiteral("delete"), [self] {
                         return actionLabelRow(editorTexts().delete_(), errorOf, [self] {
                           if (self) async::detach(self->_handleDelete());
                         });
                       }});
  }
  _sections[4]->setEntries(entriesOf(kActionSection, std::move(actions)));
}

// ---- edits ----

void EditCustomProxyView::setProxyField(ProxyField field, std::optional<Json> value) {
  storeProxy(_rows.setProxyField(currentProxy(), field, std::move(value)));
  _watcher->refreshNow();
}

void EditCustomProxyView::updateEditedProxy(const CustomProxy& next, const FieldSet& unlocked) {
  storeProxy(_rows.updateEditedProxy(next, unlocked));
  _watcher->refreshNow();
}

void EditCustomProxyView::removeOption(ProxyField field) {
  storeProxy(_rows.removeOption(currentProxy(), field));
  _watcher->refreshNow();
}

void EditCustomProxyView::_handleAddedOption(ProxyField field) {
  storeProxy(_rows.addOption(currentProxy(), field));
  _watcher->refreshNow();
}

QWidget* makeAddSettingSheet(container::ProviderContainer& scope, const CustomProxy& proxy, const FieldSet& shown,
                             std::function<void(ProxyField)> onPicked) {
  std::vector<form::SelectionSection<ProxyField>> sections;
  for (auto& [section, fields] : addableFieldSections(proxy, shown))
    sections.push_back({.title = sectionTitleOf(section), .items = std::move(fields)});
  if (sections.empty()) return nullptr;
  return new form::SelectionSheet<ProxyField>(
      scope, {.title = editorTexts().addSettingEntry(),
              .sections = std::move(sections),
              .labelOf = [](const ProxyField& field) { return fieldLabel(field); },
              .onSelected = std::move(onPicked),
              .removeOnSelect = true});
}

QCoro::Task<> EditCustomProxyView::handleAdd() {
  const QPointer<EditCustomProxyView> self(this);
  const CustomProxy proxy = currentProxy();
  const FieldSet shown = _rows.shown();
  container::ProviderContainer& scope = _scope;
  // A page of the sheet's own: each pick adds its row and leaves the list; the last pick closes it.
  pushSheetPage(this, [self, &scope, proxy, shown]() -> QWidget* {
    return makeAddSettingSheet(scope, proxy, shown, [self](ProxyField field) {
      if (self) self->_handleAddedOption(field);
    });
  });
  co_return;
}

QCoro::Task<> EditCustomProxyView::pickFieldChoice(ProxyField field) {
  const QPointer<EditCustomProxyView> self(this);
  const std::vector<std::string>& choices = fieldChoices(currentProxy(), field);
  auto picking = showProxyTypePicker(
      this, _scope, fieldLabel(field), choices, [field](const CustomProxy& proxy) -> std::optional<std::string> {
        const std::optional<Json> value = fieldValue(proxy, field);
        if (!value) return std::nullopt;
        return valueTextOf(*value).toStdString();
      });
  const std::optional<std::string> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  self->setProxyField(field, Json(*picked));
}

QCoro::Task<> EditCustomProxyView::_handleSelectType() {
  const QPointer<EditCustomProxyView> self(this);
  const std::optional<std::string> picked =
      co_await showProxyTypePicker(this, _scope, editorTexts().proxyType(), proxyTypes(),
                                   [](const CustomProxy& proxy) -> std::optional<std::string> { return proxy.type(); });
  if (!self || !picked) co_return;
  self->updateEditedProxy(changeProxyType(self->currentProxy(), *picked), {});
}

// ---- the live check ----

void EditCustomProxyView::restartValidation() {
  const QPointer<EditCustomProxyView> self(this);
  _validateTimer = _scope.clock().startTimer(kProxyValidationDelay, [self] {
    if (self) async::detach(self->_validate());
  });
}

QCoro::Task<> EditCustomProxyView::_validate() {
  const QPointer<EditCustomProxyView> self(this);
  const int generation = ++_validationGeneration;
  const Definition definition = currentProxy().definition;
  const std::shared_ptr<core::CoreHandlerInterface> core = _scope.read(providers::coreHandlerProvider);
  std::vector<AnyValue> definitions;
  definitions.emplace_back(definitionJson(definition));
  const List<AnyValue> asked(std::move(definitions));
  std::optional<std::string> answer;
  try {
    QCoro::Task<core::IssueMap> checking = core->validateProxies(asked);
    const core::IssueMap rejected = co_await std::move(checking);
    if (const auto it = rejected.find(std::int64_t(0)); it != rejected.end()) answer = it->second;
  } catch (...) {
    // A failing check blocks nothing: it counts as no refusal.
    answer = std::nullopt;
  }
  if (!self || generation != self->_validationGeneration || answer == self->_coreError) co_return;
  self->_coreError = answer;
  self->_watcher->refreshNow();
}

// ---- save, delete, quick edit ----

QCoro::Task<> EditCustomProxyView::_handleSave() {
  if (_saving) co_return;
  _saving = true;
  const QPointer<EditCustomProxyView> self(this);
  // The stored empty options follow the rows on screen.
  _scope.read(providers::customProxyProvider.notifier())->update([this](const CustomProxy& proxy) {
    return _rows.withEmptyOptions(proxy, _rows.shown());
  });
  auto kept = std::make_shared<std::optional<std::string>>();
  bool saved = false;
  try {
    // Built before the await: GCC frees a temporary function argument of an awaited call twice.
    QCoro::Task<bool> saving =
        saveCustomProxy(this, _scope, [kept](std::string message) { *kept = std::move(message); });
    saved = co_await std::move(saving);
  } catch (...) {
    if (self) self->_saving = false;
    throw;
  }
  if (!self) co_return;
  if (saved) {
    self->_saving = false;
    popSheetOrRoute(self);
    co_return;
  }
  self->_showAllIssues = true;
  if (*kept) self->_coreError = *kept;
  self->_saving = false;
  self->_watcher->refreshNow();
}

QCoro::Task<> EditCustomProxyView::_handleDelete() {
  const QPointer<EditCustomProxyView> self(this);
  const l10n::AppLocalizations& t = editorTexts();
  const std::int64_t id = currentProxy().id;
  QCoro::Task<QString> asking = customProxiesDeleteText(_scope, std::set<std::int64_t>{id}, t.deleteTip(t.proxies()));
  const QString question = co_await std::move(asking);
  if (!self) co_return;
  Dialogs::ConfirmOptions options;
  options.confirmText = t.delete_();
  options.destructive = true;
  QCoro::Task<std::optional<bool>> confirming = dialogs().showConfirm(question, std::move(options), Dialogs::contextOf(self));
  const std::optional<bool> confirmed = co_await std::move(confirming);
  if (!self || confirmed != true) co_return;
  self->_scope.read(providers::customProxiesProvider.notifier())->deleteByIds({id});
  popSheetOrRoute(self);
}

QCoro::Task<> EditCustomProxyView::_handleQuickEdit() {
  const QPointer<EditCustomProxyView> self(this);
  std::optional<Definition> decoded = co_await editProxyAsShareLink(this, _scope);
  if (!self || !decoded) co_return;
  self->applyDecodedLinkToProxy(std::move(*decoded));
}

void EditCustomProxyView::applyDecodedLinkToProxy(Definition decoded) {
  const CustomProxy current = currentProxy();
  const CustomProxy probe{.id = current.id, .definition = decoded};
  Definition next;
  if (probe.name().empty() && !current.name().empty()) {
    next = setAtPath(decoded, {"name"}, Json(current.name()));
  } else {
    std::vector<CustomProxy> others;
    for (const CustomProxy& proxy : listOrEmpty(_scope.read(providers::customProxiesProvider).valueOrNull()))
      if (proxy.id != current.id) others.push_back(proxy);
    const auto groupsValue = _scope.read(providers::customGroupNamesProvider);
    const auto groups = groupsValue.valueOrNull();
    next = uniqueNamedProxies({decoded}, others, groups ? *groups : Set<std::string>()).front().definition;
  }
  storeProxy(_rows.replaceDefinition(current, std::move(next)));
  ++_rowGeneration;
  _watcher->refreshNow();
}

// ---- the opener ----

QCoro::Task<> openCustomProxyEditor(QWidget* from, container::ProviderContainer& container,
                                    std::optional<CustomProxy> proxy) {
  CustomProxy start = proxy ? *proxy : newCustomProxy();
  std::vector<container::Override> overrides;
  overrides.push_back(providers::seededWith(providers::customProxyProvider, std::move(start)));
  QCoro::Task<> showing = form::showNestedFormSheet<CustomProxy>(
      from, container, std::nullopt, std::move(overrides),
      [](container::ProviderContainer& scope) -> QWidget* { return new EditCustomProxyView(scope); },
      [](container::ProviderContainer& scope) { return scope.read(providers::customProxyProvider); });
  co_await std::move(showing);
}

}  // namespace korvel::screens::custom
