#include "korvel_app/screens/profiles/extend/extend_view.h"

#include <QEvent>
#include <QResizeEvent>

#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/routes/navigator.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/profile_state.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/profiles/profile_pages.h"
#include "platform/async/delay.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

const l10n::AppLocalizations& extendTexts() { return l10n::currentAppLocalizations(); }

// The application's set-up action behind the page's questions.
ExtendSetup setupActionOf(container::ProviderContainer& container) {
  std::shared_ptr<providers::SetupAction> action = container.read(providers::setupActionProvider.notifier());
  return ExtendSetup{.isAppliedSetupCurrent = [action] { return action->isAppliedSetupCurrent(); },
                     .apply = [action] { return action->applyProfile(); },
                     .scheduleApply = [action] { action->scheduleApply(); }};
}

// Lays the one child of `host` over its whole width.
}  // namespace

// ---- the page ----

ExtendView::ExtendView(container::ProviderContainer& container, std::int64_t profileId, QWidget* parent)
    : ExtendView(container, profileId, setupActionOf(container), parent) {}

ExtendView::ExtendView(container::ProviderContainer& container, std::int64_t profileId, ExtendSetup setup,
                       QWidget* parent)
    : QWidget(parent), _container(container), _profileId(profileId), _setup(std::move(setup)) {
  new ProfileIdProvider(this, profileId);
  auto* column = new ListColumn;
  auto* body = new ScrolledListColumn(column, [](brisel::ScopeWatcher& watcher) {
    const QMarginsF sides = sheetPaddingOf(watcher);
    return QMarginsF(sides.left(), topInsetInsidePaddingOf(watcher), sides.right(),
                     bottomInsetOf(watcher) + sides.bottom() + 16);
  });
  _scaffold = new Scaffold(body, ScaffoldOptions{.title = extendTexts().extend()}, this);
  // Made inside the page, so that they find the profile id at once.
  column->addChild(new detail::ModeSection(container, column));
  _content = new detail::ExtendContent(container, column);
  column->addChild(_content);
  _arrival = new brisel::ArrivalHold(this, false);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  // The match-target sheet reads the configuration: it stays loaded while the page is open.
  _watcher->listen(providers::clashConfigProvider(profileId), [](const auto&) {});
  _watcher->refreshNow();
  if (_isCurrentProfile) async::detach(checkApplied());
}

brisel::FilledButton* ExtendView::applyButton() const { return _applyButton; }

ExtendView::~ExtendView() {
  *_alive = false;
  // Changes made here reach the core once the page is left, when the applied one is stale.
  if (_setup.scheduleApply) _setup.scheduleApply();
}

QCoro::Task<> ExtendView::checkApplied() {
  if (!_setup.isAppliedSetupCurrent) co_return;
  const std::shared_ptr<bool> alive = _alive;
  QCoro::Task<bool> asking = _setup.isAppliedSetupCurrent();
  const bool current = co_await std::move(asking);
  if (!*alive || current) co_return;
  _stale = true;
  rebuildBar();
}

void ExtendView::refresh() {
  container::WidgetWatcher& w = *_watcher;
  const std::optional<models::Profile> profile = w.watch(providers::profileProvider(_profileId));
  const auto rules = w.watch(providers::profileRulesProvider(_profileId));
  const auto disabled = w.watch(providers::profileDisabledRuleIdsProvider(_profileId));
  _isCurrentProfile = w.watch(providers::currentProfileIdProvider) == std::optional(_profileId);
  _snapshot.reset();
  if (rules.valueOrNull() && disabled.valueOrNull()) {
    ExtendSnapshot snapshot{.rules = *rules.valueOrNull(), .disabledRuleIds = *disabled.valueOrNull()};
    if (profile) {
      snapshot.extendType = profile->extendType;
      snapshot.scriptId = profile->scriptId;
      snapshot.matchTarget = profile->matchTarget;
    }
    _snapshot = std::move(snapshot);
    if (!_baseline) _baseline = _snapshot;
  }
  _arrival->setReady(_snapshot.has_value());
  rebuildBar();
}

void ExtendView::rebuildBar() {
  const bool loaded = _snapshot.has_value();
  const bool wanted = _isCurrentProfile && loaded && (_stale || _snapshot != _baseline);
  const bool shown = wanted || _busy;
  const bool enabled = !_busy && loaded;
  // The added rules are reordered in the bar's sort mode.
  const bool sortable =
      loaded && _snapshot->extendType == models::ExtendType::standard && _snapshot->rules.size() > 1;
  const std::tuple<bool, bool, bool, bool> state{shown, enabled, _busy, sortable};
  if (_barState == state) return;
  _barState = state;
  ScaffoldOptions options{.title = extendTexts().extend(), .isLoading = _busy, .sortable = sortable};
  _applyButton = nullptr;
  if (shown) {
    auto* button = new brisel::FilledButton(extendTexts().applyNow());
    button->setEnabled(enabled);
    button->setOnPressed([self = QPointer<ExtendView>(this)] {
      if (self && !self->_busy) async::detach(self->handleApply());
    });
    _applyButton = button;
    options.actionViews.push_back(button);
  }
  _scaffold->setOptions(std::move(options));
}

QCoro::Task<> ExtendView::handleApply() {
  if (_busy || !_snapshot || !_setup.apply) co_return;
  const std::shared_ptr<bool> alive = _alive;
  const ExtendSnapshot applying = *_snapshot;
  _busy = true;
  rebuildBar();
  providers::GlobalState* state = _container.read(providers::actionEnvironmentProvider)->state;
  async::Clock* clock = &_container.clock();
  // The apply and the minimum wait run together.
  QCoro::Task<> holding = async::delay(kMinimumApplyTime, *clock);
  QCoro::Task<std::optional<bool>> running =
      state->safeRun<bool>([apply = _setup.apply]() -> QCoro::Task<bool> { co_return co_await apply(); },
                           {.title = "applyProfile"});
  const std::optional<bool> applied = co_await std::move(running);
  co_await std::move(holding);
  if (!*alive) co_return;
  if (applied == true) {
    _baseline = applying;
    _stale = false;
    brisel::showBanner(extendTexts().applied(), brisel::BannerLevel::success);
  }
  _busy = false;
  rebuildBar();
}

void ExtendView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

// ---- the content of the chosen mode ----

namespace detail {

ExtendContent::ExtendContent(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _scope = new brisel::ScopeWatcher(this, [this] { _watcher->refreshNow(); });
  _scope->refreshNow();
}

void ExtendContent::refresh() {
  const std::optional<std::int64_t> id = ProfileIdProvider::of(*_scope);
  const models::ExtendType type =
      id ? _watcher->watch(providers::extendTypeProvider(*id)) : models::ExtendType::standard;
  if (_section && _type == type) return;
  _type = type;
  // Retired after this turn: a scope refresh in progress may still hold its watchers.
  if (_section) {
    _section->hide();
    _section->deleteLater();
  }
  if (type == models::ExtendType::script) _section = new ScriptContent(_container, this);
  else _section = new StandardContent(_container, this);
  _section->setGeometry(rect());
  _section->show();
  updateGeometry();
}

QSize ExtendContent::sizeHint() const { return _section ? _section->sizeHint() : QSize(); }
int ExtendContent::heightForWidth(int width) const { return brisel::heightForWidthOf(_section, width); }
void ExtendContent::resizeEvent(QResizeEvent*) {
  if (_section) _section->setGeometry(rect());
}

bool ExtendContent::event(QEvent* event) {
  // The section's height changed: the column around re-lays.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

// ---- the mode section ----

ModeSection::ModeSection(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  const l10n::AppLocalizations& t = extendTexts();
  std::vector<QWidget*> rows;
  for (models::ExtendType type : records::enumValues<models::ExtendType>()) {
    const bool script = type == models::ExtendType::script;
    auto* row = new brisel::DecorationListItem(script ? t.script() : t.standard());
    row->setSubtitle(script ? t.scriptModeDesc() : t.standardModeDesc());
    row->setTrailing(new brisel::SelectionCheck);
    row->setOnTap([self = QPointer<ModeSection>(this), type] {
      if (!self || !self->_profileId) return;
      // An unchanged profile is not written.
      self->_container.read(providers::profilesProvider.notifier())
          ->updateProfile(*self->_profileId, [type](const models::Profile& profile) {
            models::Profile next = profile;
            next.extendType = type;
            return next;
          });
    });
    _rows.push_back(row);
    rows.push_back(row);
  }
  _section = buildListSection(std::move(rows), {.title = t.extendMode()});
  _section->setParent(this);
  _watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _scope = new brisel::ScopeWatcher(this, [this] {
    _profileId = ProfileIdProvider::of(*_scope);
    _watcher->refreshNow();
  });
  _scope->refreshNow();
}

brisel::DecorationListItem* ModeSection::rowOf(models::ExtendType type) const {
  return _rows[records::enumIndex(type)];
}

void ModeSection::refresh() {
  const models::ExtendType current =
      _profileId ? _watcher->watch(providers::extendTypeProvider(*_profileId)) : models::ExtendType::standard;
  for (models::ExtendType type : records::enumValues<models::ExtendType>()) {
    brisel::DecorationListItem* row = rowOf(type);
    row->setChecked(type == current);
    if (QWidget* check = row->row().trailing()) check->setVisible(type == current);
  }
}

QSize ModeSection::sizeHint() const { return _section->sizeHint(); }
int ModeSection::heightForWidth(int width) const { return _section->heightForWidth(width); }
void ModeSection::resizeEvent(QResizeEvent*) { _section->setGeometry(rect()); }

}  // namespace detail

void pushExtendPage(QWidget* from, container::ProviderContainer& container, std::int64_t profileId) {
  container::ProviderContainer* owner = &container;
  pushSheetPage(from, [owner, profileId] { return new ExtendView(*owner, profileId); });
}

}  // namespace korvel::screens
