#include "korvel_app/screens/settings/rules/added_rules_view.h"

#include <memory>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/form/rule_form.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/form/rule_presets.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/async/detach.h"

namespace korvel::screens::settings {

namespace {

const l10n::AppLocalizations& addedRulesTexts() { return l10n::currentAppLocalizations(); }

providers::GlobalRules& globalRules(container::ProviderContainer& container) {
  return *container.read(providers::globalRulesProvider.notifier());
}

}  // namespace

AddedRulesView::AddedRulesView(container::ProviderContainer& container, QWidget* parent)
    : ListEditorPageBase(container,
                         Options{.title = addedRulesTexts().addedRules(),
                                 .onReorder = [this](int from, int to) { handleReorder(from, to); },
                                 .onAdd = [this] { async::detach(_handleAddOrUpdate(std::nullopt)); },
                                 .emptyText = addedRulesTexts().noRulesYet(),
                                 .emptyIllustration = brisel::NullStatusIllustration::rules,
                                 .searchable = true,
                                 .itemNoun = addedRulesTexts().rule(),
                                 .selectionKey = providers::newSelectionKey()},
                         parent) {
  build();
}

AddedRulesView::~AddedRulesView() = default;

form::ListEditorPageBase::Loaded AddedRulesView::loadItems(container::WidgetWatcher& watcher) {
  const auto state = watcher.watch(providers::globalRulesProvider);
  const List<models::Rule>* rules = state.valueOrNull();
  if (!rules) {
    _rules.clear();
    _versions.clear();
    return {.count = std::nullopt, .changed = true};
  }
  std::vector<models::Rule> next = rules->toVector();
  const bool changed = next != _rules;
  _rules = std::move(next);
  _versions.clear();
  for (models::Rule rule : _rules) {
    // A move changes only the key: the row, and a drag handle focused in it, stay.
    rule.order.reset();
    _versions.push_back(_itemVersions.versionOf(std::to_string(rule.id), rule));
  }
  return {.count = _rules.size(), .changed = changed};
}

QString AddedRulesView::idAt(std::size_t index) const { return QString::number(_rules[index].id); }

std::string AddedRulesView::searchTextAt(std::size_t index) {
  const models::Rule& rule = _rules[index];
  return form::ruleSearchText(rule);
}

QWidget* AddedRulesView::buildRow(std::size_t index, const form::ListEditorRowState& state) {
  return new form::RuleItem({.isSelected = state.selected,
                             .isSelecting = state.selecting,
                             .rule = _rules[index],
                             .allowMatchTarget = true,
                             .onToggleSelected = state.toggle,
                             .onTap = [self = QPointer<AddedRulesView>(this)](const models::Rule& rule) {
                               if (self) async::detach(self->_handleAddOrUpdate(rule));
                             }});
}

void AddedRulesView::deleteIds(const std::vector<QString>& ids) {
  std::vector<std::int64_t> keys;
  for (const QString& id : ids) keys.push_back(id.toLongLong());
  globalRules(providerContainer()).deleteRules(std::move(keys));
}

void AddedRulesView::handleReorder(int from, int to) {
  if (from < 0 || to < 0) return;
  globalRules(providerContainer()).order(std::size_t(from), std::size_t(to));
  itemsMoved();
}

void AddedRulesView::decorateBar(ScaffoldOptions& options, bool selecting) {
  if (selecting) return;
  options.actions.push_back(brisel::IconButtonData{
      .glyph = glyphs::bolt(),
      .onPressed = std::make_shared<const std::function<void()>>([self = QPointer<AddedRulesView>(this)] {
        if (self) self->_handleQuickActions();
      }),
      .tooltip = addedRulesTexts().quickActions()});
}

QCoro::Task<> AddedRulesView::_handleAddOrUpdate(std::optional<models::Rule> rule) {
  QPointer<AddedRulesView> self(this);
  QCoro::Task<std::optional<models::Rule>> editing = form::showRuleForm(this, std::move(rule));
  std::optional<models::Rule> result = co_await std::move(editing);
  if (!self || !result) co_return;
  globalRules(self->providerContainer()).putRule(std::move(*result));
}

void AddedRulesView::_handleQuickActions() {
  form::showRulePresetSheet(this, [self = QPointer<AddedRulesView>(this)](std::vector<models::Rule> rules) {
    if (!self) return;
    globalRules(self->providerContainer()).putAll(List<models::Rule>(std::move(rules)));
  });
}

bool AddedRulesView::handleBack() {
  if (!isSelecting()) return true;
  setSelection({});
  return false;
}

void AddedRulesView::showEvent(QShowEvent* event) {
  form::ListEditorPageBase::showEvent(event);
  if (_guard) return;
  // The guard sits on the page the navigator holds, which exists once this view is placed.
  if (QWidget* page = brisel::navigatorPageOf(this)) {
    _guard = new brisel::PopGuard(page, [self = QPointer<AddedRulesView>(this)](std::function<void(bool)> answer) {
      answer(!self || self->handleBack());
    });
  }
}

}  // namespace korvel::screens::settings
