#include "korvel_app/screens/custom/group_options/group_options.h"

#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/components/small_views.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::custom {

using models::GroupType;
using models::LoadBalanceStrategy;
using models::ProxyGroup;

namespace {

const l10n::AppLocalizations& optionTexts() { return l10n::currentAppLocalizations(); }

constexpr double kPickerGap = 4;
constexpr double kPickerChevronSize = 20;
constexpr int kNumberLength = 10;

const char* const kInUser = "in-user";

QString optionKey(GroupOption option) {
  const std::string_view name = records::enumName(option);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString strategyText(LoadBalanceStrategy strategy) {
  const std::string_view wire = records::enumWireName(strategy);
  return QString::fromUtf8(wire.data(), qsizetype(wire.size()));
}

// The six built-in policies an empty group may fall back to, as the sheet lists them.
const std::vector<std::string>& basicStrategies() {
  static const std::vector<std::string> names{"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE"};
  return names;
}

// A picker row's trailing part: the row's issues button when it has issues, the value in the
// muted body style on at most two lines, then a chevron.
class PickerTrailing final : public QWidget {
 public:
  PickerTrailing(const models::CustomIssues& issues, const QString& value)
      : _issues(issues.empty() ? nullptr : new form::CustomIssueButton(issues, this)),
        _text(new EmojiText(value, std::nullopt, 2, TextOverflow::ellipsis, this)),
        _chevron(new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = kPickerChevronSize}, this)),
        _watcher(new brisel::ScopeWatcher(this, [this] {
          const brisel::TextStyle style = mutedBodyStyleOf(brisel::Theme::of(*_watcher));
          _text->setStyle(style);
          _chevron->setColor(style.color);
          updateGeometry();
        })) {
    _text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    _watcher->refreshNow();
  }
  const QString& value() const { return _text->text(); }

  QSize sizeHint() const override {
    const QSize text = _text->sizeHint();
    const int side = sideWidth();
    return {text.width() + side, std::max(text.height(), sideHeight())};
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return std::max(_text->heightForWidth(textWidthFor(width)), sideHeight());
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize chevron = _chevron->sizeHint();
    int right = width() - chevron.width();
    _chevron->setGeometry(right, (height() - chevron.height()) / 2, chevron.width(), chevron.height());
    right -= int(kPickerGap);
    const int textWidth = textWidthFor(width());
    const int textHeight = std::min(height(), _text->heightForWidth(textWidth));
    _text->setGeometry(right - textWidth, (height() - textHeight) / 2, textWidth, textHeight);
    right -= textWidth;
    if (_issues) {
      const QSize button = _issues->sizeHint();
      right -= int(kPickerGap) + button.width();
      _issues->setGeometry(right, (height() - button.height()) / 2, button.width(), button.height());
    }
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  int sideWidth() const {
    int side = _chevron->sizeHint().width() + int(kPickerGap);
    if (_issues) side += _issues->sizeHint().width() + int(kPickerGap);
    return side;
  }
  int sideHeight() const { return std::max(_chevron->sizeHint().height(), _issues ? _issues->sizeHint().height() : 0); }
  int textWidthFor(int width) const { return std::max(0, std::min(_text->sizeHint().width(), width - sideWidth())); }

  form::CustomIssueButton* _issues;
  EmojiText* _text;
  brisel::GlyphIcon* _chevron;
  brisel::ScopeWatcher* _watcher;
};

// The unit after a number field, in the muted body style.
class UnitText final : public EmojiText {
 public:
  explicit UnitText(const QString& unit)
      : EmojiText(unit),
        _watcher(new brisel::ScopeWatcher(this, [this] { setStyle(mutedBodyStyleOf(brisel::Theme::of(*_watcher))); })) {
    _watcher->refreshNow();
  }

 private:
  brisel::ScopeWatcher* _watcher;
};

models::CustomIssues emptyFallbackIssuesOf(const models::CustomIssues& issues) {
  std::vector<models::CustomIssue> kept;
  for (const models::CustomIssue& issue : issues)
    if (issue.as<models::InvalidEmptyFallbackIssue>()) kept.push_back(issue);
  return models::CustomIssues(std::move(kept));
}

std::optional<std::string> nonEmptyText(const std::optional<Json>& value) {
  if (!value || !value->is_string() || value->get_ref<const std::string&>().empty()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<std::int64_t> numberOf(const std::optional<Json>& value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  return value->get<std::int64_t>();
}

// The picker sheets, made outside the coroutines that wait for them.
form::SelectionSheet<LoadBalanceStrategy>::Options strategySheetOptions() {
  return {.title = optionTexts().strategy(),
          .sections = {{.title = std::nullopt,
                        .items = {LoadBalanceStrategy::consistentHashing, LoadBalanceStrategy::roundRobin,
                                  LoadBalanceStrategy::stickySessions}}},
          .labelOf = [](const LoadBalanceStrategy& strategy) { return strategyText(strategy); },
          .currentOf = [](container::WidgetWatcher& ref) -> std::optional<LoadBalanceStrategy> {
            return ref.watch(providers::proxyGroupProvider).strategy.value_or(LoadBalanceStrategy::consistentHashing);
          }};
}

form::SelectionSheet<std::string>::Options defaultSelectedSheetOptions(const ProxyGroup& group) {
  std::vector<std::string> members;
  if (group.proxies) members.assign(group.proxies->begin(), group.proxies->end());
  return {.title = optionTexts().defaultSelected(),
          .sections = {{.title = std::nullopt, .items = {std::string()}},
                       {.title = optionTexts().proxies(), .items = std::move(members)}},
          .labelOf =
              [](const std::string& item) {
                return item.empty() ? optionTexts().defaultText() : QString::fromStdString(item);
              },
          .currentOf = [](container::WidgetWatcher& ref) -> std::optional<std::string> {
            return ref.watch(providers::proxyGroupProvider).defaultSelected.value_or(std::string());
          }};
}

form::SelectionSheet<std::string>::Options emptyFallbackSheetOptions(std::vector<std::string> proxies) {
  return {.title = optionTexts().emptyFallback(),
          .sections = {{.title = optionTexts().basicStrategy(), .items = basicStrategies()},
                       {.title = optionTexts().proxies(), .items = std::move(proxies)}},
          .labelOf = [](const std::string& item) { return QString::fromStdString(item); },
          .currentOf = [](container::WidgetWatcher& ref) -> std::optional<std::string> {
            return models::detail::emptyFallbackOf(ref.watch(providers::proxyGroupProvider));
          }};
}

}  // namespace

// ---- the options ----

const std::vector<GroupOption>& groupOptions() {
  static const std::vector<GroupOption> options(records::enumValues<GroupOption>().begin(),
                                                records::enumValues<GroupOption>().end());
  return options;
}

ProxyGroup clear(GroupOption option, const ProxyGroup& group) {
  ProxyGroup g = group;
  switch (option) {
    case GroupOption::emptyFallback:
      g.emptyFallback.reset();
      break;
    case GroupOption::url:
      g.url.reset();
      break;
    case GroupOption::interval:
      g.interval.reset();
      break;
    case GroupOption::timeout:
      g.timeout.reset();
      break;
    case GroupOption::maxFailedTimes:
      g.maxFailedTimes.reset();
      break;
    case GroupOption::lazy:
      g.lazy.reset();
      break;
    case GroupOption::expectedStatus:
      g.expectedStatus.reset();
      break;
    case GroupOption::tolerance:
      g.tolerance.reset();
      break;
    case GroupOption::defaultSelected:
      g.defaultSelected.reset();
      break;
    case GroupOption::strategy:
      g.strategy.reset();
      break;
    case GroupOption::hashKey:
      g.hashKey.reset();
      break;
    case GroupOption::hidden:
      g.hidden.reset();
      break;
    case GroupOption::disableUDP:
      g.disableUDP.reset();
      break;
  }
  return g;
}

ProxyGroup reset(GroupOption option, const ProxyGroup& group) {
  ProxyGroup g = group;
  switch (option) {
    case GroupOption::emptyFallback:
      g.emptyFallback = "COMPATIBLE";
      break;
    case GroupOption::url:
      g.url = std::string(models::kDefaultTestUrl);
      break;
    case GroupOption::interval:
      g.interval = 300;
      break;
    case GroupOption::timeout:
      g.timeout = 5000;
      break;
    case GroupOption::maxFailedTimes:
      g.maxFailedTimes = 5;
      break;
    case GroupOption::lazy:
      g.lazy = true;
      break;
    case GroupOption::expectedStatus:
      g.expectedStatus = std::string();
      break;
    case GroupOption::tolerance:
      g.tolerance = 0;
      break;
    case GroupOption::defaultSelected:
      g.defaultSelected = std::string();
      break;
    case GroupOption::strategy:
      g.strategy = LoadBalanceStrategy::consistentHashing;
      break;
    case GroupOption::hashKey:
      g.hashKey = std::string();
      break;
    case GroupOption::hidden:
      g.hidden = false;
      break;
    case GroupOption::disableUDP:
      g.disableUDP = false;
      break;
  }
  return g;
}

bool appliesTo(GroupOption option, GroupType type, std::optional<LoadBalanceStrategy> strategy) {
  switch (option) {
    case GroupOption::tolerance:
      return type == GroupType::URLTest;
    case GroupOption::defaultSelected:
      return type == GroupType::Selector;
    case GroupOption::strategy:
      return type == GroupType::LoadBalance;
    case GroupOption::hashKey:
      return type == GroupType::LoadBalance && strategy != LoadBalanceStrategy::roundRobin;
    default:
      return true;
  }
}

QString title(GroupOption option) { return l10n::label(option); }

QString category(GroupOption option) { return l10n::section(option); }

bool isSet(GroupOption option, const ProxyGroup& group) {
  switch (option) {
    case GroupOption::emptyFallback:
      return group.emptyFallback.has_value();
    case GroupOption::url:
      return group.url.has_value();
    case GroupOption::interval:
      return group.interval.has_value();
    case GroupOption::timeout:
      return group.timeout.has_value();
    case GroupOption::maxFailedTimes:
      return group.maxFailedTimes.has_value();
    case GroupOption::lazy:
      return group.lazy.has_value();
    case GroupOption::expectedStatus:
      return group.expectedStatus.has_value();
    case GroupOption::tolerance:
      return group.tolerance.has_value();
    case GroupOption::defaultSelected:
      return group.defaultSelected.has_value();
    case GroupOption::strategy:
      return group.strategy.has_value();
    case GroupOption::hashKey:
      return group.hashKey.has_value();
    case GroupOption::hidden:
      return group.hidden.has_value();
    case GroupOption::disableUDP:
      return group.disableUDP.has_value();
  }
  return false;
}

std::set<GroupOption> shownOptionsOf(const ProxyGroup& group) {
  std::set<GroupOption> shown;
  for (GroupOption option : groupOptions())
    if (isSet(option, group)) shown.insert(option);
  return shown;
}

std::vector<std::string> namedProxyNamesOf(const models::CustomProfileData& data) {
  const models::CustomProfileFacts facts(data);
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const ProxyGroup& group : data.proxyGroups) {
    if (!group.proxies) continue;
    for (const std::string& member : *group.proxies)
      if (facts.isNamedProxy(member) && seen.insert(member).second) names.push_back(member);
  }
  return names;
}

QString pickerTextOf(QWidget* row) {
  auto* trailing = row ? brisel::childOfType<PickerTrailing>(row) : nullptr;
  return trailing ? trailing->value() : QString();
}

namespace detail {

QWidget* unitText(const QString& unit) { return new UnitText(unit); }


}  // namespace detail

// ---- the section ----

// One row as the section lists it: made again only when its signature changes.
GroupOptionsSection::GroupOptionsSection(container::ProviderContainer& scope, QWidget* parent)
    : QWidget(parent),
      _scope(scope),
      _shown(shownOptionsOf(scope.read(providers::proxyGroupProvider))),
      _section(new ProxyListSection(optionTexts().options(), std::nullopt, this)),
      _profileScope(new brisel::ScopeWatcher(this, [] {})) {
  _watcher = new container::WidgetWatcher(this, scope, [this] { _buildOptionsSection(); });
  _watcher->refreshNow();
}

GroupOptionsSection::~GroupOptionsSection() = default;

ProxyGroup GroupOptionsSection::group() const { return _scope.read(providers::proxyGroupProvider); }

void GroupOptionsSection::update(const std::function<ProxyGroup(const ProxyGroup&)>& builder) {
  _scope.read(providers::proxyGroupProvider.notifier())->update(builder);
}

void GroupOptionsSection::setIssues(const models::CustomIssues& issues) {
  const models::CustomIssues kept = emptyFallbackIssuesOf(issues);
  if (kept == _issues) return;
  _issues = kept;
  _watcher->refreshNow();
}

void GroupOptionsSection::recomputeShown() {
  _shown = shownOptionsOf(group());
  ++_rowGeneration;
  _watcher->refreshNow();
}

std::optional<ProxyGroup> GroupOptionsSection::removedSnapshotOf(GroupOption option) const {
  const auto it = _removedSnapshots.find(option);
  if (it == _removedSnapshots.end()) return std::nullopt;
  return it->second;
}

QWidget* GroupOptionsSection::rowOf(GroupOption option) const {
  return _keyedRows.shownRow(*_section, optionKey(option));
}

QWidget* GroupOptionsSection::addRow() const {
  return _keyedRows.shownRow(*_section, QStringLiteral("add"));
}

// ---- edits ----

void GroupOptionsSection::handleChangeDisableUDP(bool value) {
  update([value](const ProxyGroup& g) {
    ProxyGroup next = g;
    next.disableUDP = value;
    return next;
  });
  _watcher->refreshNow();
}

void GroupOptionsSection::handleChangeHidden(bool value) {
  update([value](const ProxyGroup& g) {
    ProxyGroup next = g;
    next.hidden = value;
    return next;
  });
  _watcher->refreshNow();
}

void GroupOptionsSection::handleChangeLazy(bool value) {
  update([value](const ProxyGroup& g) {
    ProxyGroup next = g;
    next.lazy = value;
    return next;
  });
  _watcher->refreshNow();
}

void GroupOptionsSection::handleChangeHashKey(bool value) {
  update([value](const ProxyGroup& g) {
    ProxyGroup next = g;
    next.hashKey = value ? std::string(kInUser) : std::string();
    return next;
  });
  _watcher->refreshNow();
}

void GroupOptionsSection::_handleAddedOption(GroupOption option) {
  update([option](const ProxyGroup& g) { return reset(option, g); });
  _shown.insert(option);
  _watcher->refreshNow();
}

void GroupOptionsSection::_removeOption(GroupOption option) {
  _removedSnapshots.insert_or_assign(option, group());
  update([option](const ProxyGroup& g) { return clear(option, g); });
  _shown.erase(option);
  // A row added again is made anew, showing the default.
  _keyedRows.forget(optionKey(option));
  _watcher->refreshNow();
}

QCoro::Task<> GroupOptionsSection::handleAdd() {
  const QPointer<GroupOptionsSection> self(this);
  const ProxyGroup current = group();
  std::vector<GroupOption> addable;
  for (GroupOption option : groupOptions())
    if (appliesTo(option, current.type, current.strategy) && !_shown.contains(option)) addable.push_back(option);
  if (addable.empty()) co_return;
  container::ProviderContainer& scope = _scope;
  // A page of the editor's sheet: each pick adds its row and leaves the list; the last pick closes it.
  pushSheetPage(this, [self, &scope, addable]() -> QWidget* {
    return detail::addSettingSheet<GroupOption>(
        scope, addable, [](GroupOption option) { return category(option); },
        [](GroupOption option) { return title(option); },
        [self](GroupOption option) {
          if (self) self->_handleAddedOption(option);
        });
  });
  co_return;
}

// ---- the picker sheets ----

QCoro::Task<> GroupOptionsSection::_showStrategyOptions() {
  const QPointer<GroupOptionsSection> self(this);
  const std::optional<LoadBalanceStrategy> picked =
      co_await detail::pickOnSheetPage<LoadBalanceStrategy>(this, _scope, strategySheetOptions());
  if (!self || !picked) co_return;
  self->update([strategy = *picked](const ProxyGroup& g) {
    ProxyGroup next = g;
    next.strategy = strategy;
    return next;
  });
  self->_watcher->refreshNow();
}

QCoro::Task<> GroupOptionsSection::_showDefaultSelectedOptions() {
  const QPointer<GroupOptionsSection> self(this);
  const std::optional<std::string> picked =
      co_await detail::pickOnSheetPage<std::string>(this, _scope, defaultSelectedSheetOptions(group()));
  if (!self || !picked) co_return;
  self->update([name = *picked](const ProxyGroup& g) {
    ProxyGroup next = g;
    next.defaultSelected = name;
    return next;
  });
  self->_watcher->refreshNow();
}

QCoro::Task<> GroupOptionsSection::_showEmptyFallbackOptions() {
  const QPointer<GroupOptionsSection> self(this);
  std::vector<std::string> proxies;
  if (const std::optional<std::int64_t> profileId = ProfileIdProvider::of(*_profileScope)) {
    const std::optional<models::CustomProfileData> data = _scope.read(providers::customProfileDataProvider(*profileId));
    if (data) proxies = namedProxyNamesOf(*data);
  }
  const std::optional<std::string> picked =
      co_await detail::pickOnSheetPage<std::string>(this, _scope, emptyFallbackSheetOptions(std::move(proxies)));
  if (!self || !picked) co_return;
  self->update([name = *picked](const ProxyGroup& g) {
    ProxyGroup next = g;
    next.emptyFallback = name;
    return next;
  });
  self->_watcher->refreshNow();
}

// ---- rows ----

GroupOptionsSection::RowSpec GroupOptionsSection::_buildNumberItem(GroupOption option, const ProxyGroup& group) {
  const QPointer<GroupOptionsSection> self(this);
  std::optional<std::int64_t> ProxyGroup::*field = nullptr;
  QString unit;
  switch (option) {
    case GroupOption::interval:
      field = &ProxyGroup::interval;
      unit = QStringLiteral("s");
      break;
    case GroupOption::timeout:
      field = &ProxyGroup::timeout;
      unit = QStringLiteral("ms");
      break;
    case GroupOption::tolerance:
      field = &ProxyGroup::tolerance;
      unit = QStringLiteral("ms");
      break;
    default:
      field = &ProxyGroup::maxFailedTimes;
      break;
  }
  const std::optional<std::int64_t> value = group.*field;
  const QString key = optionKey(option);
  return {key, QStringLiteral("number-%1").arg(_rowGeneration), [this, self, option, field, unit, value, key] {
            form::FormRow* row =
                textFieldRow(_scope, _rowGeneration,
                             {.key = key,
                              .maxLength = kNumberLength,
                              .label = title(option),
                              .initialText = value ? QString::number(*value) : QString(),
                              .digitsOnly = true,
                              .leading = new EntryButton(
                                  [self, option] {
                                    if (self) self->_removeOption(option);
                                  },
                                  false),
                              .onChanged =
                                  [self, field](std::optional<Json> typed) {
                                    if (!self) return;
                                    self->update([field, number = numberOf(typed)](const ProxyGroup& g) {
                                      ProxyGroup next = g;
                                      next.*field = number;
                                      return next;
                                    });
                                  },
                              .suffix = unit.isEmpty() ? nullptr : detail::unitText(unit)});
            if (brisel::TextFormField* input = textFieldOf(row))
              input->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
            return row;
          }};
}

GroupOptionsSection::RowSpec GroupOptionsSection::_buildTextItem(GroupOption option, const ProxyGroup& group) {
  const QPointer<GroupOptionsSection> self(this);
  const bool isUrl = option == GroupOption::url;
  std::optional<std::string> ProxyGroup::*field = isUrl ? &ProxyGroup::url : &ProxyGroup::expectedStatus;
  const std::optional<std::string> value = group.*field;
  const QString key = optionKey(option);
  return {key, QStringLiteral("text-%1").arg(_rowGeneration), [this, self, option, field, value, key, isUrl] {
            form::FormRow* row = textFieldRow(_scope, _rowGeneration,
                                              {.key = key,
                                               .maxLength = isUrl ? 2048 : 128,
                                               .label = title(option),
                                               .initialText = value ? QString::fromStdString(*value) : QString(),
                                               .leading = new EntryButton(
                                                   [self, option] {
                                                     if (self) self->_removeOption(option);
                                                   },
                                                   false),
                                               .onChanged = [self, field](std::optional<Json> typed) {
                                                 if (!self) return;
                                                 self->update([field, text = nonEmptyText(typed)](const ProxyGroup& g) {
                                                   ProxyGroup next = g;
                                                   next.*field = text;
                                                   return next;
                                                 });
                                               }});
            if (isUrl)
              if (brisel::TextFormField* input = textFieldOf(row)) {
                input->editor()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
                // A long URL shows from its scheme on, cut with "…" until it is edited.
                input->setElidesWhileUnfocused(true);
                input->editor()->setCursorPosition(0);
              }
            return row;
          }};
}

GroupOptionsSection::RowSpec GroupOptionsSection::_buildSwitchItem(GroupOption option, const ProxyGroup& group) {
  const QPointer<GroupOptionsSection> self(this);
  bool on = false;
  switch (option) {
    case GroupOption::disableUDP:
      on = group.disableUDP.value_or(false);
      break;
    case GroupOption::hidden:
      on = group.hidden.value_or(false);
      break;
    case GroupOption::lazy:
      on = group.lazy.value_or(true);
      break;
    default:
      on = group.hashKey == std::optional<std::string>(kInUser);
      break;
  }
  return {optionKey(option), QStringLiteral("switch-%1").arg(int(on)), [self, option, on] {
            return switchRow(
                [self, option](bool next) {
                  if (!self) return;
                  switch (option) {
                    case GroupOption::disableUDP:
                      self->handleChangeDisableUDP(next);
                      break;
                    case GroupOption::hidden:
                      self->handleChangeHidden(next);
                      break;
                    case GroupOption::lazy:
                      self->handleChangeLazy(next);
                      break;
                    default:
                      self->handleChangeHashKey(next);
                      break;
                  }
                },
                title(option), on,
                new EntryButton(
                    [self, option] {
                      if (self) self->_removeOption(option);
                    },
                    false));
          }};
}

GroupOptionsSection::RowSpec GroupOptionsSection::_buildPickerItem(GroupOption option, const ProxyGroup& group) {
  const QPointer<GroupOptionsSection> self(this);
  QString value;
  models::CustomIssues issues;
  switch (option) {
    case GroupOption::strategy:
      value = strategyText(group.strategy.value_or(LoadBalanceStrategy::consistentHashing));
      break;
    case GroupOption::defaultSelected:
      value = group.defaultSelected && !group.defaultSelected->empty() ? QString::fromStdString(*group.defaultSelected)
                                                                       : optionTexts().defaultText();
      break;
    default:
      value = QString::fromStdString(models::detail::emptyFallbackOf(group));
      issues = _issues;
      break;
  }
  const QString signature =
      QStringLiteral("picker-") + value + QLatin1Char('-') + form::describeCustomIssues(issues).value_or(QString());
  return {optionKey(option), signature, [self, option, value, issues] {
            auto* row = new form::FormRow({.label = title(option),
                                           .trailing = new PickerTrailing(issues, value),
                                           .hasError = !issues.empty(),
                                           .onTap = [self, option] {
                                             if (!self) return;
                                             if (option == GroupOption::strategy)
                                               async::detach(self->_showStrategyOptions());
                                             else if (option == GroupOption::defaultSelected)
                                               async::detach(self->_showDefaultSelectedOptions());
                                             else
                                               async::detach(self->_showEmptyFallbackOptions());
                                           }});
            row->setLeading(new EntryButton(
                [self, option] {
                  if (self) self->_removeOption(option);
                },
                false));
            return row;
          }};
}

GroupOptionsSection::RowSpec GroupOptionsSection::_buildOptionItem(GroupOption option, const ProxyGroup& group) {
  switch (option) {
    case GroupOption::disableUDP:
    case GroupOption::hidden:
    case GroupOption::lazy:
    case GroupOption::hashKey:
      return _buildSwitchItem(option, group);
    case GroupOption::interval:
    case GroupOption::timeout:
    case GroupOption::tolerance:
    case GroupOption::maxFailedTimes:
      return _buildNumberItem(option, group);
    case GroupOption::url:
    case GroupOption::expectedStatus:
      return _buildTextItem(option, group);
    case GroupOption::strategy:
    case GroupOption::defaultSelected:
    case GroupOption::emptyFallback:
      return _buildPickerItem(option, group);
  }
  return _buildPickerItem(option, group);
}

void GroupOptionsSection::_buildOptionsSection() {
  const ProxyGroup current = _watcher->watch(providers::proxyGroupProvider);
  std::vector<RowSpec> specs;
  bool addable = false;
  for (GroupOption option : groupOptions()) {
    if (!appliesTo(option, current.type, current.strategy)) continue;
    if (_shown.contains(option))
      specs.push_back(_buildOptionItem(option, current));
    else
      addable = true;
  }
  if (addable) {
    const QPointer<GroupOptionsSection> self(this);
    specs.push_back({QStringLiteral("add"), QStringLiteral("add"), [self] {
                       const auto add = [self] {
                         if (self) async::detach(self->handleAdd());
                       };
                       return actionLabelRow(optionTexts().addSettingEntry(), primaryOf, add,
                                             new EntryButton(add, true));
                     }});
  }
  _section->setEntries(_keyedRows.entriesOf(std::move(specs)));
  updateGeometry();
}

// ---- geometry ----

QSize GroupOptionsSection::sizeHint() const { return _section->sizeHint(); }

int GroupOptionsSection::heightForWidth(int width) const { return _section->heightForWidth(width); }

void GroupOptionsSection::resizeEvent(QResizeEvent*) { _section->setGeometry(rect()); }

bool GroupOptionsSection::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

}  // namespace korvel::screens::custom
