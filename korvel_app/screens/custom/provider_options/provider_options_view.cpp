#include "korvel_app/screens/custom/provider_options/provider_options_view.h"

#include <QLineEdit>
#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/motion/animated_entries.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/custom/group_members/members_sliver.h"
#include "korvel_app/screens/custom/group_options/group_options.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::custom {

using models::IpVersion;
using models::ProviderHealthCheck;
using models::ProviderOverride;
using models::ProxyProviderOptions;

namespace {

const l10n::AppLocalizations& pageTexts() { return l10n::currentAppLocalizations(); }

const QString kAddKey = QStringLiteral("add");

QString providerOptionKey(ProviderOption option) {
  const std::string_view name = records::enumName(option);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString ipVersionText(IpVersion version) {
  const std::string_view wire = records::enumWireName(version);
  return QString::fromUtf8(wire.data(), qsizetype(wire.size()));
}

// The text fields of the options, and their limits.
std::optional<std::string>* textOptionField(ProxyProviderOptions& o, ProviderOption option) {
  switch (option) {
    case ProviderOption::url:
      return &o.healthCheck.url;
    case ProviderOption::expectedStatus:
      return &o.healthCheck.expectedStatus;
    case ProviderOption::additionalPrefix:
      return &o.proxyOverride.additionalPrefix;
    case ProviderOption::additionalSuffix:
      return &o.proxyOverride.additionalSuffix;
    default:
      return nullptr;
  }
}
std::optional<std::int64_t>* numberOptionField(ProxyProviderOptions& o, ProviderOption option) {
  switch (option) {
    case ProviderOption::interval:
      return &o.healthCheck.interval;
    case ProviderOption::timeout:
      return &o.healthCheck.timeout;
    default:
      return nullptr;
  }
}
std::optional<bool>* switchOptionField(ProxyProviderOptions& o, ProviderOption option) {
  switch (option) {
    case ProviderOption::lazy:
      return &o.healthCheck.lazy;
    case ProviderOption::udp:
      return &o.proxyOverride.udp;
    case ProviderOption::skipCertVerify:
      return &o.proxyOverride.skipCertVerify;
    default:
      return nullptr;
  }
}

int textLimitOf(ProviderOption option) {
  switch (option) {
    case ProviderOption::url:
      return 2048;
    case ProviderOption::expectedStatus:
      return 128;
    default:
      return 255;
  }
}

// The IP version sheet, made outside the coroutine that waits for it.
form::SelectionSheet<IpVersion>::Options ipVersionSheetOptions() {
  return {.title = pageTexts().ipVersion(),
          .sections = {{.title = std::nullopt,
                        .items = {IpVersion::dual, IpVersion::ipv4, IpVersion::ipv6, IpVersion::ipv4Prefer,
                                  IpVersion::ipv6Prefer}}},
          .labelOf = [](const IpVersion& version) { return ipVersionText(version); },
          .currentOf = [](container::WidgetWatcher& ref) -> std::optional<IpVersion> {
            return ref.watch(providers::proxyProviderOptionsProvider).proxyOverride.ipVersion.value_or(IpVersion::dual);
          }};
}

}  // namespace

// ---- the options ----

const std::vector<ProviderOption>& providerOptions() {
  static const std::vector<ProviderOption> options(records::enumValues<ProviderOption>().begin(),
                                                   records::enumValues<ProviderOption>().end());
  return options;
}

ProxyProviderOptions clear(ProviderOption option, const ProxyProviderOptions& options) {
  ProxyProviderOptions o = options;
  if (auto* text = textOptionField(o, option)) text->reset();
  if (auto* number = numberOptionField(o, option)) number->reset();
  if (auto* flag = switchOptionField(o, option)) flag->reset();
  if (option == ProviderOption::ipVersion) o.proxyOverride.ipVersion.reset();
  return o;
}

ProxyProviderOptions reset(ProviderOption option, const ProxyProviderOptions& options) {
  ProxyProviderOptions o = options;
  switch (option) {
    case ProviderOption::url:
      o.healthCheck.url = std::string(models::kDefaultTestUrl);
      break;
    case ProviderOption::interval:
      o.healthCheck.interval = 300;
      break;
    case ProviderOption::timeout:
      o.healthCheck.timeout = 5000;
      break;
    case ProviderOption::ipVersion:
      o.proxyOverride.ipVersion = IpVersion::dual;
      break;
    default:
      if (auto* text = textOptionField(o, option)) *text = std::string();
      if (auto* flag = switchOptionField(o, option)) *flag = true;
      break;
  }
  return o;
}

QString category(ProviderOption option) { return l10n::section(option); }

bool isSet(ProviderOption option, const ProxyProviderOptions& options) {
  ProxyProviderOptions o = options;
  if (auto* text = textOptionField(o, option)) return text->has_value();
  if (auto* number = numberOptionField(o, option)) return number->has_value();
  if (auto* flag = switchOptionField(o, option)) return flag->has_value();
  return o.proxyOverride.ipVersion.has_value();
}

std::set<ProviderOption> shownOptionsOf(const ProxyProviderOptions& options) {
  std::set<ProviderOption> shown;
  for (ProviderOption option : providerOptions())
    if (isSet(option, options)) shown.insert(option);
  return shown;
}

models::ProfileOverrides withProviderOptions(const models::ProfileOverrides& overrides, const std::string& name,
                                             const ProxyProviderOptions& options) {
  std::vector<std::pair<std::string, ProxyProviderOptions>> entries;
  for (const auto& [key, value] : overrides.proxyProviders)
    if (key != name) entries.emplace_back(key, value);
  if (!(options == ProxyProviderOptions{})) entries.emplace_back(name, options);
  models::ProfileOverrides next = overrides;
  next.proxyProviders = Map<std::string, ProxyProviderOptions>(std::move(entries));
  return next;
}

// ---- the page ----

ProxyProviderOptionsView::ProxyProviderOptionsView(container::ProviderContainer& scope, QString title,
                                                   ProviderOptionsSave onSave, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _onSave(std::move(onSave)),
      _shown(shownOptionsOf(scope.read(providers::proxyProviderOptionsProvider))) {
  auto* column = new ListColumn;
  column->addChild(new ProxyProviderFiltersSliver(scope));
  _section = new ProxyListSection(pageTexts().options());
  column->addChild(_section);
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom());
  });
  const QPointer<ProxyProviderOptionsView> self(this);
  ScaffoldOptions options{.title = std::move(title)};
  options.primary = saveButtonData([self] {
    if (self) async::detach(self->_handleSave());
  });
  _scaffold = new Scaffold(body, std::move(options), this);
  form::registerNestedFormSave(this, [self]() -> QCoro::Task<> {
    if (self) co_await self->_handleSave();
  });
  _watcher = new container::WidgetWatcher(this, scope, [this] { refresh(); });
  _watcher->refreshNow();
}

ProxyProviderOptionsView::~ProxyProviderOptionsView() = default;

void ProxyProviderOptionsView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

ProxyProviderOptions ProxyProviderOptionsView::options() const {
  return _scope.read(providers::proxyProviderOptionsProvider);
}

void ProxyProviderOptionsView::update(const std::function<ProxyProviderOptions(const ProxyProviderOptions&)>& builder) {
  _scope.read(providers::proxyProviderOptionsProvider.notifier())->update(builder);
}

QWidget* ProxyProviderOptionsView::rowByKey(const QString& key) const {
  return _keyedRows.shownRow(*_section, key);
}

QWidget* ProxyProviderOptionsView::rowOf(ProviderOption option) const { return rowByKey(providerOptionKey(option)); }

QWidget* ProxyProviderOptionsView::addRow() const { return rowByKey(kAddKey); }

// ---- edits ----

void ProxyProviderOptionsView::_handleAddedOption(ProviderOption option) {
  update([option](const ProxyProviderOptions& o) { return reset(option, o); });
  _shown.insert(option);
  _watcher->refreshNow();
}

void ProxyProviderOptionsView::_removeOption(ProviderOption option) {
  update([option](const ProxyProviderOptions& o) { return clear(option, o); });
  _shown.erase(option);
  // A row added again is made anew, showing the default.
  _keyedRows.forget(providerOptionKey(option));
  _watcher->refreshNow();
}

QCoro::Task<> ProxyProviderOptionsView::handleAdd() {
  const QPointer<ProxyProviderOptionsView> self(this);
  std::vector<ProviderOption> addable;
  for (ProviderOption option : providerOptions())
    if (!_shown.contains(option)) addable.push_back(option);
  if (addable.empty()) co_return;
  container::ProviderContainer& scope = _scope;
  pushSheetPage(this, [self, &scope, addable]() -> QWidget* {
    return detail::addSettingSheet<ProviderOption>(
        scope, addable, [](ProviderOption option) { return category(option); },
        [](ProviderOption option) { return l10n::label(option); },
        [self](ProviderOption option) {
          // A pick that comes after the page went away changes nothing.
          if (self) self->_handleAddedOption(option);
        });
  });
  co_return;
}

QCoro::Task<> ProxyProviderOptionsView::_showIpVersionOptions() {
  const QPointer<ProxyProviderOptionsView> self(this);
  const std::optional<IpVersion> picked =
      co_await detail::pickOnSheetPage<IpVersion>(this, _scope, ipVersionSheetOptions());
  if (!self || !picked) co_return;
  self->update([version = *picked](const ProxyProviderOptions& o) {
    ProxyProviderOptions next = o;
    next.proxyOverride.ipVersion = version;
    return next;
  });
  self->_watcher->refreshNow();
}

QCoro::Task<> ProxyProviderOptionsView::_handleSave() {
  if (_saving || !_onSave) co_return;
  _saving = true;
  const QPointer<ProxyProviderOptionsView> self(this);
  bool stored = false;
  try {
    stored = co_await _onSave(_scope);
  } catch (...) {
    if (self) self->_saving = false;
    throw;
  }
  if (!self) co_return;
  self->_saving = false;
  if (stored) popSheetOrRoute(self);
}

// ---- rows ----

ProxyProviderOptionsView::RowSpec ProxyProviderOptionsView::optionRow(ProviderOption option,
                                                                      const ProxyProviderOptions& current) {
  const QPointer<ProxyProviderOptionsView> self(this);
  const QString key = providerOptionKey(option);
  const auto removeButton = [self, option]() -> QWidget* {
    return new EntryButton(
        [self, option] {
          if (self) self->_removeOption(option);
        },
        false);
  };
  ProxyProviderOptions values = current;
  if (std::optional<std::string>* text = textOptionField(values, option)) {
    const QString initial = *text ? QString::fromStdString(**text) : QString();
    return {key, QStringLiteral("text"), [this, self, option, key, initial, removeButton] {
              form::FormRow* row =
                  textFieldRow(_scope, 0,
                               {.key = key,
                                .maxLength = textLimitOf(option),
                                .label = l10n::label(option),
                                .initialText = initial,
                                .leading = removeButton(),
                                .onChanged = [self, option](std::optional<Json> typed) {
                                  if (!self) return;
                                  std::optional<std::string> stored;
                                  if (typed && typed->is_string() && !typed->get_ref<const std::string&>().empty())
                                    stored = typed->get<std::string>();
                                  self->update([option, stored](const ProxyProviderOptions& o) {
                                    ProxyProviderOptions next = o;
                                    *textOptionField(next, option) = stored;
                                    return next;
                                  });
                                }});
              if (option == ProviderOption::url)
                if (brisel::TextFormField* input = textFieldOf(row))
                  input->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
              return row;
            }};
  }
  if (std::optional<std::int64_t>* number = numberOptionField(values, option)) {
    const QString initial = *number ? QString::number(**number) : QString();
    const QString unit = option == ProviderOption::interval ? QStringLiteral("s") : QStringLiteral("ms");
    return {key, QStringLiteral("number"), [this, self, option, key, initial, unit, removeButton] {
              form::FormRow* row = textFieldRow(_scope, 0,
                                                {.key = key,
                                                 .maxLength = 10,
                                                 .label = l10n::label(option),
                                                 .initialText = initial,
                                                 .digitsOnly = true,
                                                 .leading = removeButton(),
                                                 .onChanged =
                                                     [self, option](std::optional<Json> typed) {
                                                       if (!self) return;
                                                       std::optional<std::int64_t> stored;
                                                       if (typed && typed->is_number_integer())
                                                         stored = typed->get<std::int64_t>();
                                                       self->update([option, stored](const ProxyProviderOptions& o) {
                                                         ProxyProviderOptions next = o;
                                                         *numberOptionField(next, option) = stored;
                                                         return next;
                                                       });
                                                     },
                                                 .suffix = detail::unitText(unit)});
              if (brisel::TextFormField* input = textFieldOf(row))
                input->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
              return row;
            }};
  }
  if (std::optional<bool>* flag = switchOptionField(values, option)) {
    const bool on = flag->value_or(true);
    return {key, QStringLiteral("switch-%1").arg(int(on)), [self, option, on, removeButton] {
              return switchRow(
                  [self, option](bool next) {
                    if (!self) return;
                    self->update([option, next](const ProxyProviderOptions& o) {
                      ProxyProviderOptions copy = o;
                      *switchOptionField(copy, option) = next;
                      return copy;
                    });
                    self->_watcher->refreshNow();
                  },
                  l10n::label(option), on, removeButton());
            }};
  }
  const QString shown = ipVersionText(current.proxyOverride.ipVersion.value_or(IpVersion::dual));
  return {key, QStringLiteral("choice-") + shown, [self, option, shown, removeButton] {
            return summaryRow(
                [self] {
                  if (self) async::detach(self->_showIpVersionOptions());
                },
                l10n::label(option), shown, removeButton());
          }};
}

void ProxyProviderOptionsView::refresh() {
  const ProxyProviderOptions current = _watcher->watch(providers::proxyProviderOptionsProvider);
  std::vector<RowSpec> specs;
  for (ProviderOption option : providerOptions())
    if (_shown.contains(option)) specs.push_back(optionRow(option, current));
  if (_shown.size() < providerOptions().size()) {
    const QPointer<ProxyProviderOptionsView> self(this);
    specs.push_back({kAddKey, kAddKey, [self] {
                       const auto add = [self] {
                         if (self) async::detach(self->handleAdd());
                       };
                       return actionLabelRow(pageTexts().addSettingEntry(), primaryOf, add,
                                             new EntryButton(add, true));
                     }});
  }
  _section->setEntries(_keyedRows.entriesOf(std::move(specs)));
}

}  // namespace korvel::screens::custom
