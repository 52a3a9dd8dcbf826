#include "korvel_app/screens/custom/rules/edit_rule_view.h"

#include <QEvent>
#include <QLineEdit>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/l10n/custom_profile_helpers.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_issue.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/form/rule_form.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/custom/group_options/group_options.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens::custom {

using models::Rule;
using models::RuleAction;

namespace rule_editor_detail {

const l10n::AppLocalizations& ruleTexts() { return l10n::currentAppLocalizations(); }

const QString kRuleBasicPrefix = QStringLiteral("basic/");
const QString kRuleFlagsPrefix = QStringLiteral("flags/");
const QString kRuleActionPrefix = QStringLiteral("action/");
constexpr double kRuleChoiceGap = 6;
constexpr double kRuleChoiceChevronSize = 18;

QString ruleActionName(RuleAction action) {
  const std::string_view name = records::enumName(action);
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString ruleTextOf(const std::optional<std::string>& text) {
  return QString::fromStdString(text.value_or(std::string()));
}

// The field's text as stored: no text is no payload.
std::optional<std::string> storedRuleText(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text.toStdString();
}

// What one of the three picker rows shows at its end: the tip button when it has a problem,
// the value on one line (cut with an ellipsis, the whole of it as tooltip) and a chevron; both
// in the error colour while the row is invalid, else in the muted body style.
class RuleChoiceTrailing final : public QWidget {
 public:
  RuleChoiceTrailing(const QString& value, bool invalid, const std::optional<QString>& tip)
      : _invalid(invalid),
        _tip(tip ? new InfoMessageButton(*tip, this) : nullptr),
        _text(new EmojiText(value, std::nullopt, 1, TextOverflow::ellipsis, this)),
        _chevron(new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = kRuleChoiceChevronSize}, this)),
        _watcher(new brisel::ScopeWatcher(this, [this] { restyle(); })) {
    _text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _text->setAttribute(Qt::WA_TransparentForMouseEvents);
    _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    setToolTip(value);
    _watcher->refreshNow();
  }
  const QString& value() const { return _text->text(); }
  InfoMessageButton* tip() const { return _tip; }

  QSize sizeHint() const override {
    return {_text->sizeHint().width() + sideWidth(), std::max(_text->sizeHint().height(), sideHeight())};
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize chevron = _chevron->sizeHint();
    int right = width() - chevron.width();
    _chevron->setGeometry(right, (height() - chevron.height()) / 2, chevron.width(), chevron.height());
    right -= int(kRuleChoiceGap);
    const int textWidth = std::max(0, std::min(_text->sizeHint().width(), width() - sideWidth()));
    const int textHeight = std::min(height(), _text->sizeHint().height());
    _text->setGeometry(right - textWidth, (height() - textHeight) / 2, textWidth, textHeight);
    if (_tip) {
      const QSize tip = _tip->sizeHint();
      right -= textWidth + int(kRuleChoiceGap) + tip.width();
      _tip->setGeometry(right, (height() - tip.height()) / 2, tip.width(), tip.height());
    }
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  void restyle() {
    const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
    brisel::TextStyle style = mutedBodyStyleOf(theme);
    if (_invalid) style.color = theme.colorScheme().error;
    _text->setStyle(style);
    _chevron->setColor(style.color);
    updateGeometry();
  }
  int sideWidth() const {
    int side = _chevron->sizeHint().width() + int(kRuleChoiceGap);
    if (_tip) side += _tip->sizeHint().width() + int(kRuleChoiceGap);
    return side;
  }
  int sideHeight() const { return std::max(_chevron->sizeHint().height(), _tip ? _tip->sizeHint().height() : 0); }

  bool _invalid;
  InfoMessageButton* _tip;
  EmojiText* _text;
  brisel::GlyphIcon* _chevron;
  brisel::ScopeWatcher* _watcher;
};

form::FormRow* ruleChoiceRow(const QString& label, const QString& value, bool invalid,
                             const std::optional<QString>& tip, std::function<void()> onTap) {
  return new form::FormRow({.label = label,
                            .trailing = new RuleChoiceTrailing(value, invalid, tip),
                            .hasError = invalid,
                            .onTap = std::move(onTap)});
}

// The content field with the payload's tip button in front of it while the payload is wrong;
// the tip changes without the field being made again (it keeps its focus and cursor).
class RuleContentTrailing final : public QWidget {
 public:
  explicit RuleContentTrailing(QWidget* field) : _field(field) { field->setParent(this); }

  void setTip(const std::optional<QString>& message) {
    if ((_tip ? std::optional(_tip->message()) : std::nullopt) == message) return;
    delete _tip;
    _tip = message ? new InfoMessageButton(*message, this) : nullptr;
    if (_tip) _tip->show();
    relayout();
    updateGeometry();
  }
  InfoMessageButton* tip() const { return _tip; }

  QSize sizeHint() const override {
    const QSize field = _field->sizeHint();
    if (!_tip) return field;
    const QSize tip = _tip->sizeHint();
    return {field.width() + int(kRuleChoiceGap) + tip.width(), std::max(field.height(), tip.height())};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  void relayout() {
    int left = 0;
    if (_tip) {
      const QSize tip = _tip->sizeHint();
      _tip->setGeometry(0, (height() - tip.height()) / 2, tip.width(), tip.height());
      left = tip.width() + int(kRuleChoiceGap);
    }
    _field->setGeometry(left, 0, std::max(0, width() - left), height());
  }

  QWidget* _field;
  InfoMessageButton* _tip = nullptr;
};

std::optional<QString> rulePayloadMessage(const Rule& rule) {
  const std::optional<models::RulePayloadError> error = rule.payloadError();
  if (!error) return std::nullopt;
  return l10n::localizedText(models::describeRulePayloadError(*error));
}

}  // namespace rule_editor_detail

using namespace rule_editor_detail;

Rule newRule() { return Rule{.id = -1, .ruleAction = RuleAction::DOMAIN, .ruleTarget = "DIRECT"}; }

QString ruleActionDescription(RuleAction action) {
  const l10n::AppLocalizations& t = ruleTexts();
  switch (action) {
    case RuleAction::DOMAIN:
      return t.ruleActionDomainDesc();
    case RuleAction::DOMAIN_SUFFIX:
      return t.ruleActionDomainSuffixDesc();
    case RuleAction::DOMAIN_KEYWORD:
      return t.ruleActionDomainKeywordDesc();
    case RuleAction::DOMAIN_REGEX:
      return t.ruleActionDomainRegexDesc();
    case RuleAction::DOMAIN_WILDCARD:
      return t.ruleActionDomainWildcardDesc();
    case RuleAction::GEOSITE:
      return t.ruleActionGeositeDesc();
    case RuleAction::IP_CIDR:
      return t.ruleActionIpCidrDesc();
    case RuleAction::IP_CIDR6:
      return t.ruleActionIpCidr6Desc();
    case RuleAction::IP_SUFFIX:
      return t.ruleActionIpSuffixDesc();
    case RuleAction::IP_ASN:
      return t.ruleActionIpAsnDesc();
    case RuleAction::GEOIP:
      return t.ruleActionGeoipDesc();
    case RuleAction::SRC_GEOIP:
      return t.ruleActionSrcGeoipDesc();
    case RuleAction::SRC_IP_ASN:
      return t.ruleActionSrcIpAsnDesc();
    case RuleAction::SRC_IP_CIDR:
      return t.ruleActionSrcIpCidrDesc();
    case RuleAction::SRC_IP_SUFFIX:
      return t.ruleActionSrcIpSuffixDesc();
    case RuleAction::DST_PORT:
      return t.ruleActionDstPortDesc();
    case RuleAction::SRC_PORT:
      return t.ruleActionSrcPortDesc();
    case RuleAction::IN_PORT:
      return t.ruleActionInPortDesc();
    case RuleAction::IN_TYPE:
      return t.ruleActionInTypeDesc();
    case RuleAction::IN_USER:
      return t.ruleActionInUserDesc();
    case RuleAction::IN_NAME:
      return t.ruleActionInNameDesc();
    case RuleAction::REMATCH_NAME:
      return t.ruleActionRematchNameDesc();
    case RuleAction::PROCESS_PATH:
      return t.ruleActionProcessPathDesc();
    case RuleAction::PROCESS_PATH_REGEX:
      return t.ruleActionProcessPathRegexDesc();
    case RuleAction::PROCESS_PATH_WILDCARD:
      return t.ruleActionProcessPathWildcardDesc();
    case RuleAction::PROCESS_NAME:
      return t.ruleActionProcessNameDesc();
    case RuleAction::PROCESS_NAME_REGEX:
      return t.ruleActionProcessNameRegexDesc();
    case RuleAction::PROCESS_NAME_WILDCARD:
      return t.ruleActionProcessNameWildcardDesc();
    case RuleAction::UID:
      return t.ruleActionUidDesc();
    case RuleAction::NETWORK:
      return t.ruleActionNetworkDesc();
    case RuleAction::DSCP:
      return t.ruleActionDscpDesc();
    case RuleAction::RULE_SET:
      return t.ruleActionRuleSetDesc();
    case RuleAction::AND:
      return t.ruleActionAndDesc();
    case RuleAction::OR:
      return t.ruleActionOrDesc();
    case RuleAction::NOT:
      return t.ruleActionNotDesc();
    case RuleAction::SUB_RULE:
      return t.ruleActionSubRuleDesc();
    case RuleAction::MATCH:
      return t.ruleActionMatchDesc();
  }
  return {};
}

std::optional<QString> saveRule(container::ProviderContainer& scope, std::int64_t profileId) {
  Rule rule = scope.read(providers::ruleProvider);
  if (std::optional<QString> issue = l10n::ruleIssueText(rule)) return issue;
  if (rule.id == -1) rule.id = common::snowflake().nextId();
  scope.read(providers::profileRulesProvider(profileId).notifier())->putRule(rule);
  // The copy is what was stored: leaving the sheet finds nothing unsaved.
  scope.read(providers::ruleProvider.notifier())->setValue(std::move(rule));
  return std::nullopt;
}

namespace detail {

AddOrEditRuleView::AddOrEditRuleView(container::ProviderContainer& scope, std::int64_t profileId, QWidget* parent)
    : QWidget(parent), _scope(scope), _profileId(profileId), _isNew(scope.read(providers::ruleProvider).id == -1) {
  const l10n::AppLocalizations& t = ruleTexts();
  auto* column = new ListColumn;
  _basic = new ProxyListSection(t.basicInfo());
  column->addChild(_basic);
  _flags = new ProxyListSection(t.additionalParameters());
  column->addChild(_flags);
  _action = new ProxyListSection(t.action());
  column->addChild(_action);
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom());
  });
  const QPointer<AddOrEditRuleView> self(this);
  ScaffoldOptions options{.title = _isNew ? t.addRule() : t.editRule()};
  options.primary = saveButtonData([self] {
    if (self) async::detach(self->handleSave());
  });
  _scaffold = new Scaffold(body, std::move(options), this);
  form::registerNestedFormSave(this, [self]() -> QCoro::Task<> {
    if (!self) co_return;
    QCoro::Task<> saving = self->handleSave();
    co_await std::move(saving);
  });
  _watcher = new container::WidgetWatcher(this, scope, [this] { refresh(); });
  _watcher->refreshNow();
}

void AddOrEditRuleView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

Rule AddOrEditRuleView::currentRule() const { return _scope.read(providers::ruleProvider); }

QWidget* AddOrEditRuleView::rowOf(const QString& key) const {
  if (QWidget* row = _keyedRows.shownRow(*_basic, key, kRuleBasicPrefix)) return row;
  if (QWidget* row = _keyedRows.shownRow(*_flags, key, kRuleFlagsPrefix)) return row;
  return _keyedRows.shownRow(*_action, key, kRuleActionPrefix);
}

template <class F>
void AddOrEditRuleView::update(F&& change) {
  _scope.read(providers::ruleProvider.notifier())->update([&](const Rule& current) {
    Rule next = current;
    change(next);
    return next;
  });
}

void AddOrEditRuleView::refresh() {
  const l10n::AppLocalizations& t = ruleTexts();
  const Rule rule = _watcher->watch(providers::ruleProvider);
  const QPointer<AddOrEditRuleView> self(this);
  const auto run = [self](QCoro::Task<> (AddOrEditRuleView::*action)()) {
    return [self, action] {
      if (self) async::detach((self.data()->*action)());
    };
  };

  std::vector<KeyedRowSpec> basic;
  const QString type = ruleActionName(rule.ruleAction);
  basic.push_back(
      {QStringLiteral("type"), QStringLiteral("type-") + type, [type, tap = run(&AddOrEditRuleView::pickRuleAction)] {
         return ruleChoiceRow(ruleTexts().ruleType(), type, false, std::nullopt, tap);
       }});
  if (rule.ruleAction == RuleAction::RULE_SET) {
    const std::optional<std::string> name =
        rule.ruleProvider && !rule.ruleProvider->empty() ? rule.ruleProvider : std::nullopt;
    const bool invalid = name && !_watcher->watch(providers::customProfileRuleProviderIsValidProvider(
                                     providers::ProfileName{.profileId = _profileId, .name = *name}));
    const QString shown = name ? QString::fromStdString(*name) : t.selectRuleSet();
    basic.push_back({QStringLiteral("ruleSet"), QStringLiteral("ruleSet-%1-%2").arg(shown).arg(invalid),
                     [shown, invalid, name, tap = run(&AddOrEditRuleView::_handleSelectedRuleProvider)] {
                       const std::optional<QString> tip =
                           invalid ? std::optional(ruleTexts().invalidRuleSet(ruleTextOf(name))) : std::nullopt;
                       return ruleChoiceRow(ruleTexts().ruleSet(), shown, invalid, tip, tap);
                     }});
  } else if (rule.ruleAction != RuleAction::MATCH) {
    const std::optional<QString> problem = rulePayloadMessage(rule);
    basic.push_back({QStringLiteral("content"), QStringLiteral("content"),
                     [self, content = ruleTextOf(rule.content)]() -> QWidget* {
                       auto* field = new form::FormRowTextField(
                           {.initialValue = content,
                            .hintText = ruleTexts().inputRuleContent(),
                            .inputFormatters = form::maxLengthFormatters(form::kMaxRuleContentLength),
                            .onChanged =
                                [self](const QString& text) {
                                  if (self) self->update([&](Rule& next) { next.content = storedRuleText(text); });
                                },
                            .onSubmitted =
                                [self](const QString&) {
                                  if (self) async::detach(self->handleSave());
                                }});
                       field->setObjectName(QStringLiteral("content"));
                       // A long payload shows its start, as it reads.
                       field->editor()->setCursorPosition(0);
                       return new form::FormRow(
                           {.label = ruleTexts().content(), .trailing = new RuleContentTrailing(field)});
                     },
                     [problem](QWidget* row) {
                       auto* formRow = static_cast<form::FormRow*>(row);
                       formRow->setHasError(problem.has_value());
                       static_cast<RuleContentTrailing*>(formRow->trailingEditor())->setTip(problem);
                     }});
  }
  const std::string target = rule.ruleTarget.value_or(std::string());
  const bool targetInvalid = !_watcher->watch(
      providers::customProfileTargetIsValidProvider(providers::ProfileName{.profileId = _profileId, .name = target}));
  const QString targetShown = target.empty() ? t.selectSplitStrategy() : QString::fromStdString(target);
  basic.push_back({QStringLiteral("target"), QStringLiteral("target-%1-%2").arg(targetShown).arg(targetInvalid),
                   [targetShown, targetInvalid, target, tap = run(&AddOrEditRuleView::_handleSelectedTarget)] {
                     const std::optional<QString> tip =
                         targetInvalid && !target.empty()
                             ? std::optional(ruleTexts().invalidPolicy(QString::fromStdString(target)))
                             : std::nullopt;
                     return ruleChoiceRow(ruleTexts().splitStrategy(), targetShown, targetInvalid, tip, tap);
                   }});
  _basic->setEntries(_keyedRows.entriesOf(std::move(basic), kRuleBasicPrefix));

  std::vector<KeyedRowSpec> flags;
  if (models::supportsNoResolve(rule.ruleAction)) {
    // A source match never resolves: the switch shows on and stays put while it is set.
    const bool src = rule.src;
    const bool noResolve = rule.noResolve || src;
    flags.push_back({QStringLiteral("noResolve"), QStringLiteral("noResolve-%1-%2").arg(noResolve).arg(src),
                     [self, noResolve, src] {
                       std::function<void(bool)> toggle;
                       if (!src)
                         toggle = [self](bool on) {
                           if (self) self->update([on](Rule& next) { next.noResolve = on; });
                         };
                       form::FormRow* row = switchRow(toggle, ruleTexts().noResolveHostname(), noResolve);
                       if (src) row->trailingEditor()->setEnabled(false);
                       return row;
                     }});
    flags.push_back({QStringLiteral("src"), QStringLiteral("src-%1").arg(src), [self, src] {
                       return switchRow(
                           [self](bool on) {
                             if (self) self->update([on](Rule& next) { next.src = on; });
                           },
                           ruleTexts().matchSourceIp(), src);
                     }});
  }
  _flags->setEntries(_keyedRows.entriesOf(std::move(flags), kRuleFlagsPrefix));

  std::vector<KeyedRowSpec> actions;
  if (!_isNew)
    actions.push_back({QStringLiteral("delete"), QStringLiteral("delete"), [tap = run(&AddOrEditRuleView::deleteRule)] {
                         return actionLabelRow(ruleTexts().delete_(), errorOf, tap);
                       }});
  _action->setEntries(_keyedRows.entriesOf(std::move(actions), kRuleActionPrefix));
}

// ---- pickers ----

QCoro::Task<> AddOrEditRuleView::pickRuleAction() {
  const QPointer<AddOrEditRuleView> self(this);
  std::vector<RuleAction> actions;
  for (RuleAction action : records::enumValues<RuleAction>())
    if (action != RuleAction::SUB_RULE) actions.push_back(action);
  form::SelectionSheet<RuleAction>::Options options;
  options.title = ruleTexts().ruleType();
  options.sections = {{.title = std::nullopt,
                       .items = std::move(actions),
                       .subtitleOf = [](QWidget*, const RuleAction& action) -> std::optional<QString> {
                         return ruleActionDescription(action);
                       }}};
  options.labelOf = [](const RuleAction& action) { return ruleActionName(action); };
  options.currentOf = [](container::WidgetWatcher& ref) -> std::optional<RuleAction> {
    return ref.watch(providers::ruleProvider).ruleAction;
  };
  QCoro::Task<std::optional<RuleAction>> picking = pickOnSheetPage<RuleAction>(this, _scope, std::move(options));
  const std::optional<RuleAction> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  self->update([&](Rule& next) { next.ruleAction = *picked; });
}

QCoro::Task<> AddOrEditRuleView::_handleSelectedTarget() {
  const QPointer<AddOrEditRuleView> self(this);
  const l10n::AppLocalizations& t = ruleTexts();
  const std::optional<models::CustomProfileData> data = _scope.read(providers::customProfileDataProvider(_profileId));
  std::vector<std::string> basic;
  std::vector<std::string> groups;
  std::map<std::string, QString> groupTypes;
  std::vector<std::string> proxies;
  std::map<std::string, QString> proxyTypes;
  std::set<std::string> groupNames;
  if (data) {
    for (const models::ProxyGroup& group : data->proxyGroups) {
      groups.push_back(group.name);
      groupNames.insert(group.name);
      const std::string_view type = records::enumName(group.type);
      groupTypes.emplace(group.name, QString::fromUtf8(type.data(), qsizetype(type.size())));
    }
    const models::CustomProfileFacts facts(*data);
    const auto stored = _scope.read(providers::customProxiesProvider);
    if (const List<models::CustomProxy>* all = stored.valueOrNull())
      for (const models::CustomProxy& proxy : *all) {
        const std::string name = proxy.name();
        if (!facts.isNamedProxy(name)) continue;
        proxies.push_back(name);
        proxyTypes.emplace(name, QString::fromStdString(proxy.type()));
      }
  }
  // A group named like a built-in policy stands for it.
  for (const std::string& name : models::ruleTargetNames())
    if (!groupNames.contains(name)) basic.push_back(name);
  const auto subtitleFrom = [](std::map<std::string, QString> subtitles) {
    return [subtitles = std::move(subtitles)](QWidget*, const std::string& name) -> std::optional<QString> {
      const auto found = subtitles.find(name);
      return found == subtitles.end() ? std::nullopt : std::optional(found->second);
    };
  };
  form::SelectionSheet<std::string>::Options options;
  options.title = t.splitStrategy();
  options.sections = {{.title = t.basicStrategy(), .items = std::move(basic)},
                      {.title = t.ruleTarget(), .items = std::move(groups), .subtitleOf = subtitleFrom(groupTypes)},
                      {.title = t.localProxies(), .items = std::move(proxies), .subtitleOf = subtitleFrom(proxyTypes)}};
  options.labelOf = [](const std::string& name) { return QString::fromStdString(name); };
  options.currentOf = [](container::WidgetWatcher& ref) { return ref.watch(providers::ruleProvider).ruleTarget; };
  QCoro::Task<std::optional<std::string>> picking = pickOnSheetPage<std::string>(this, _scope, std::move(options));
  const std::optional<std::string> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  self->update([&](Rule& next) { next.ruleTarget = *picked; });
}

QCoro::Task<> AddOrEditRuleView::_handleSelectedRuleProvider() {
  const QPointer<AddOrEditRuleView> self(this);
  const l10n::AppLocalizations& t = ruleTexts();
  const Set<std::string> names = _scope.read(providers::appProviderNamesProvider(models::ProviderKind::rule));
  form::SelectionSheet<std::string>::Options options;
  options.title = t.ruleSet();
  options.sections = {{.title = std::nullopt, .items = std::vector<std::string>(names.begin(), names.end())}};
  options.labelOf = [](const std::string& name) { return QString::fromStdString(name); };
  options.currentOf = [](container::WidgetWatcher& ref) { return ref.watch(providers::ruleProvider).ruleProvider; };
  options.emptyText = t.noRuleProvidersYet();
  QCoro::Task<std::optional<std::string>> picking = pickOnSheetPage<std::string>(this, _scope, std::move(options));
  const std::optional<std::string> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  self->update([&](Rule& next) { next.ruleProvider = *picked; });
}

// ---- save and delete ----

QCoro::Task<> AddOrEditRuleView::handleSave() {
  const QPointer<AddOrEditRuleView> self(this);
  if (!_scope.read(providers::profileRulesProvider(_profileId)).valueOrNull()) {
    // The new rule's place depends on the list: say so rather than let the press go unanswered.
    QCoro::Task<void> telling = showTipText(ruleTexts().profileStillLoading(), Dialogs::contextOf(this));
    co_await std::move(telling);
    co_return;
  }
  if (const std::optional<QString> issue = saveRule(_scope, _profileId)) {
    QCoro::Task<void> telling = showTipText(*issue, Dialogs::contextOf(this));
    co_await std::move(telling);
    co_return;
  }
  popSheetOrRoute(this);
}

QCoro::Task<> AddOrEditRuleView::deleteRule() {
  const QPointer<AddOrEditRuleView> self(this);
  const l10n::AppLocalizations& t = ruleTexts();
  const std::int64_t id = currentRule().id;
  QCoro::Task<std::optional<bool>> asking = dialogs().showConfirm(
      t.deleteTip(t.rule()), {.confirmText = t.delete_(), .destructive = true}, Dialogs::contextOf(this));
  const std::optional<bool> confirmed = co_await std::move(asking);
  // Answered after the sheet went: nothing is deleted.
  if (!self || confirmed != true) co_return;
  self->_scope.read(providers::profileRulesProvider(self->_profileId).notifier())->deleteRules({id});
  popSheetOrRoute(self);
}

}  // namespace detail

// ---- the opener ----

QCoro::Task<> openRuleEditor(QWidget* from, container::ProviderContainer& container, std::int64_t profileId,
                             std::optional<Rule> rule) {
  std::vector<container::Override> overrides;
  overrides.push_back(providers::seededWith(providers::ruleProvider, rule.value_or(newRule())));
  QCoro::Task<> showing = form::showNestedFormSheet<Rule>(
      from, container, profileId, std::move(overrides),
      [profileId](container::ProviderContainer& scope) -> QWidget* {
        return new detail::AddOrEditRuleView(scope, profileId);
      },
      [](container::ProviderContainer& scope) { return scope.read(providers::ruleProvider); });
  co_await std::move(showing);
}

}  // namespace korvel::screens::custom
