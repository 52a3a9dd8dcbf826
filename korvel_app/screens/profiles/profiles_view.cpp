#include "korvel_app/screens/profiles/profiles_view.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/profile_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/app_glyphs.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/profiles/add_profile_menu.h"
#include "korvel_app/screens/profiles/profile_item.h"
#include "korvel_app/screens/profiles/reorderable_profiles_sheet.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

struct ProfilesGridStyle {
  double sidePadding = 16;
  double minCardWidth = 300;
  double extraBottom = 16;
  int maxColumns = 3;
};
constexpr ProfilesGridStyle kGrid;

// One update of the update of all profiles: its failure as a message, none when it succeeded.
QCoro::Task<std::optional<models::UpdatingMessage>> updateOneProfile(std::shared_ptr<providers::ProfilesAction> action,
                                                                      models::Profile profile,
                                                                      common::TextLookup texts) {
  try {
    auto updating = action->updateProfile(profile, true);
    co_await std::move(updating);
  } catch (...) {
    co_return models::UpdatingMessage{.label = profile.displayLabel(),
                                      .message = common::localizedErrorText(std::current_exception(), texts)};
  }
  co_return std::nullopt;
}

}  // namespace

int profilesGridColumnCount(double width, double spacing, double dampedTextScale) {
  const double columns =
      std::floor((width - 2 * kGrid.sidePadding + spacing) / (kGrid.minCardWidth * dampedTextScale + spacing));
  if (!std::isfinite(columns)) return 1;
  return int(std::clamp(columns, 1.0, double(kGrid.maxColumns)));
}

int profilesGridColumnCount(brisel::ScopeWatcher& watcher, double width, double spacing) {
  return profilesGridColumnCount(width, spacing, dampedTextScaleOf(watcher));
}

QCoro::Task<> updateAllProfiles(container::ProviderContainer& container, List<models::Profile> profiles) {
  auto action = container.read(providers::profilesActionProvider.notifier());
  auto environment = container.read(providers::actionEnvironmentProvider);
  const common::TextLookup texts = environment->state->texts();
  // Every update starts now; they run side by side.
  std::vector<QCoro::Task<std::optional<models::UpdatingMessage>>> running;
  for (const models::Profile& profile : profiles)
    if (profile.type == models::ProfileType::url) running.push_back(updateOneProfile(action, profile, texts));
  std::vector<models::UpdatingMessage> failures;
  for (auto& task : running) {
    std::optional<models::UpdatingMessage> failure = co_await std::move(task);
    if (failure) failures.push_back(std::move(*failure));
  }
  // The list of failures behind its banner comes later: for now one error banner says it all.
  environment->state->showUpdateFailures(failures);
}

// ---- the grid ----

namespace detail {

// One line of cards.
class ProfilesGrid::Row final : public QWidget {
 public:
  Row(ProfilesGrid* grid, QWidget* parent) : QWidget(parent), _grid(grid) {}

  void bind(std::size_t row) {
    const std::size_t first = row * std::size_t(_grid->_columns);
    _shown = 0;
    for (std::size_t i = 0; i < _cards.size(); ++i) {
      const std::size_t index = first + i;
      const bool shown = int(i) < _grid->_columns && index < _grid->_profiles.size();
      if (shown) {
        cardAt(i)->setProfile(_grid->_profiles[index], _grid->_currentId);
        ++_shown;
      }
      if (_cards[i]) _cards[i]->setVisible(shown);
    }
    layoutCards();
  }

  ProfileItem* cardOf(std::int64_t id) const {
    for (std::size_t i = 0; i < _shown; ++i)
      if (_cards[i]->profile().id == id) return _cards[i];
    return nullptr;
  }

  QSize sizeHint() const override { return {400, int(std::ceil(_grid->_cardHeight))}; }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutCards(); }

 private:
  void layoutCards() {
    const int columns = std::max(1, _grid->_columns);
    const double spacing = _grid->_spacing;
    const double cardWidth = (width() - spacing * (columns - 1)) / columns;
    for (std::size_t i = 0; i < _shown; ++i) {
      const double left = i * (cardWidth + spacing);
      _cards[i]->setGeometry(QRectF(left, 0, cardWidth, height()).toAlignedRect());
    }
  }

  // Made when a column first needs it: a one-column grid never carries the other two.
  ProfileItem* cardAt(std::size_t i) {
    if (!_cards[i])
      _cards[i] = new ProfileItem(_grid->_container, [container = &_grid->_container](std::int64_t id) {
        container->read(providers::currentProfileIdProvider.notifier())->setValue(id);
      }, this);
    return _cards[i];
  }

  ProfilesGrid* _grid;
  std::array<ProfileItem*, 3> _cards{};
  std::size_t _shown = 0;
};

ProfilesGrid::ProfilesGrid(container::ProviderContainer& container, bool scrollToCurrent, QWidget* parent)
    : QWidget(parent), _container(container), _scrollToCurrent(scrollToCurrent), _list(new brisel::BriselListView(this)) {
  _list->setRowFactory([this](QWidget* parent) { return new Row(this, parent); });
  _list->setRowBinder([](QWidget* row, std::size_t index) { static_cast<Row*>(row)->bind(index); });
  _watcher = new brisel::ScopeWatcher(this, [this] { refreshScopes(); });
  _watcher->refreshNow();
}

ProfilesGrid::~ProfilesGrid() = default;

double ProfilesGrid::topPadding() const { return _top; }
double ProfilesGrid::bottomPadding() const { return _bottom + kGrid.extraBottom; }

void ProfilesGrid::setProfiles(List<models::Profile> profiles, std::optional<std::int64_t> currentProfileId,
                               double spacing) {
  _profiles = std::move(profiles);
  _currentId = currentProfileId;
  _spacing = spacing;
  _list->setSpacing(_spacing);
  updateColumns();
  _list->itemsChanged();
  tryScrollToCurrent();
}

ProfileItem* ProfilesGrid::cardOf(std::int64_t profileId) const {
  const auto live = _list->liveItems();
  if (!live) return nullptr;
  for (std::size_t i = live->first; i <= live->second; ++i) {
    if (auto* row = dynamic_cast<Row*>(_list->rowOf(i)))
      if (ProfileItem* card = row->cardOf(profileId)) return card;
  }
  return nullptr;
}

void ProfilesGrid::refreshScopes() {
  const brisel::ThemeData& theme = brisel::Theme::of(*_watcher);
  if (const brisel::Measure* measure = measureIn(*_watcher))
    _cardHeight = brisel::profileCardHeight(*measure, theme);
  _dampedScale = dampedTextScaleOf(*_watcher);
  _top = topInsetOf(*_watcher);
  _bottom = bottomInsetOf(*_watcher);
  _list->setItemExtent(_cardHeight);
  _list->setPadding(QMarginsF(kGrid.sidePadding, _top, kGrid.sidePadding, bottomPadding()));
  updateColumns();
  _list->itemsChanged();
  tryScrollToCurrent();
}

void ProfilesGrid::updateColumns() {
  _columns = profilesGridColumnCount(width(), _spacing, _dampedScale);
  const std::size_t rows = (_profiles.size() + std::size_t(_columns) - 1) / std::size_t(_columns);
  if (_list->itemCount() != rows) _list->setItemCount(rows);
}

void ProfilesGrid::resizeEvent(QResizeEvent*) {
  _list->setGeometry(rect());
  const int before = _columns;
  updateColumns();
  if (before != _columns) _list->itemsChanged();
  if (_jumpPending) jumpToCurrent();
}

void ProfilesGrid::showEvent(QShowEvent*) { tryScrollToCurrent(); }

void ProfilesGrid::tryScrollToCurrent() {
  // A grid not shown yet may not sit in its page yet either: it tries again when shown.
  if (_scrolledToCurrent || !_scrollToCurrent || !isVisible()) return;
  // Read (and followed) here: a page that becomes active later tries again.
  if (!PageActivityScope::isActiveOf(*_watcher)) return;
  _scrolledToCurrent = true;
  _jumpPending = true;
  QTimer::singleShot(0, this, [this] { jumpToCurrent(); });
}

void ProfilesGrid::jumpToCurrent() {
  // Until the grid has a viewport the jump waits for its first size.
  if (!_jumpPending || !isVisible() || width() <= 0 || _list->viewport()->height() <= 0) return;
  _jumpPending = false;
  if (!_currentId) return;
  const auto found = std::find_if(_profiles.begin(), _profiles.end(),
                                  [this](const models::Profile& profile) { return profile.id == *_currentId; });
  if (found == _profiles.end()) return;
  const std::size_t index = std::size_t(found - _profiles.begin());
  const int columns = profilesGridColumnCount(width(), _spacing, _dampedScale);
  const double row = double(index / std::size_t(columns));
  const double a = row * (_spacing + _cardHeight);
  const double b = a + (topPadding() + bottomPadding()) + _cardHeight - _list->viewport()->height();
  _list->layoutNow();
  const double offset = _list->pixels();
  if (b <= offset && offset <= a) return;
  _list->scrollTo(std::clamp((a + b) / 2, 0.0, std::max(0.0, _list->maxScrollExtent())));
}

}  // namespace detail

// ---- the page ----

struct ProfilesView::Private {
  Scaffold* scaffold = nullptr;
  brisel::NullStatusSwitcher* switcher = nullptr;
  detail::ProfilesGrid* grid = nullptr;
  QPointer<QWidget> updateButton;
  QPointer<QWidget> sortButton;
  QPointer<AddProfileMenu> headerMenu;
  QPointer<AddProfileMenu> emptyMenu;
  std::optional<bool> actionsShown;
  List<models::Profile> shown;
  container::WidgetWatcher* watcher = nullptr;
  brisel::ScopeWatcher* scopes = nullptr;
  double dampedScale = 1;
};

namespace {

// The bar's button for an action: a lone one, or one of the bar's tonal group.
QWidget* barButtonOf(QWidget* row, const QString& tooltip) {
  for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(row))
    if (button->data().tooltip == tooltip) return button->button();
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(row))
    if (button->toolTip() == tooltip || button->accessibleName() == tooltip) return button;
  return nullptr;
}

AddProfileMenu* headerAddMenu(container::ProviderContainer& container) {
  return new AddProfileMenu(container, [](std::function<void()> open) -> QWidget* {
    return new brisel::AppBarActionButton(brisel::IconButtonData{
        .glyph = glyphs::plusCircle(),
        .onPressed = std::make_shared<const std::function<void()>>(std::move(open)),
        .tooltip = l10n::currentAppLocalizations().addProfile()});
  });
}

AddProfileMenu* emptyStateAddMenu(container::ProviderContainer& container) {
  return new AddProfileMenu(container, [](std::function<void()> open) -> QWidget* {
    auto* button = new brisel::TonalButton(brisel::TonalButtonSize::bar, l10n::currentAppLocalizations().addProfile(),
                                           glyphs::plusCircle());
    button->setOnPressed(std::move(open));
    return button;
  });
}

}  // namespace

ProfilesView::ProfilesView(container::ProviderContainer& container, bool inSheet, QWidget* parent)
    : QWidget(parent), _container(container), _inSheet(inSheet), _d(std::make_unique<Private>()) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();

  _d->grid = new detail::ProfilesGrid(container, !inSheet);
  _d->emptyMenu = emptyStateAddMenu(container);
  auto* empty = new brisel::NullStatus({.title = texts.noProfilesYet(),
                                        .message = texts.nullProfileDesc(),
                                        .action = _d->emptyMenu,
                                        .illustration = brisel::NullStatusIllustration::profile});
  _d->switcher = new brisel::NullStatusSwitcher({.empty = true, .emptyView = empty, .content = _d->grid});
  _d->scaffold = new Scaffold(_d->switcher, ScaffoldOptions{.title = texts.profiles()}, this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_d->scaffold);

  _d->watcher = new container::WidgetWatcher(this, container, [this] { refresh(); });
  _d->scopes = new brisel::ScopeWatcher(this, [this] {
    _d->dampedScale = dampedTextScaleOf(*_d->scopes);
    _d->watcher->refreshNow();
  });
  _d->scopes->refreshNow();
}

ProfilesView::~ProfilesView() = default;

detail::ProfilesGrid* ProfilesView::grid() const { return _d->grid; }
QWidget* ProfilesView::updateButton() const { return _d->updateButton; }
QWidget* ProfilesView::sortButton() const { return _d->sortButton; }
AddProfileMenu* ProfilesView::headerAddMenu() const { return _d->headerMenu; }
AddProfileMenu* ProfilesView::emptyAddMenu() const { return _d->shown.empty() ? _d->emptyMenu.data() : nullptr; }

void ProfilesView::refresh() {
  const models::ProfilesState state = _d->watcher->watch(providers::profilesStateProvider);
  const bool loading = _d->watcher->watch(providers::loadingProvider(models::LoadingTag::profiles));
  const models::ViewMode mode = _d->watcher->watch(providers::viewModeProvider);
  const double damped = _d->dampedScale;
  _d->shown = state.profiles;

  // A current id that names no profile gives way to the first profile, once this turn is over.
  if (state.currentProfileId && !state.profiles.empty() &&
      std::none_of(state.profiles.begin(), state.profiles.end(),
                   [&](const models::Profile& p) { return p.id == *state.currentProfileId; })) {
    QTimer::singleShot(0, this, [this] { _container.read(providers::setupActionProvider.notifier())->resolveCurrentProfile(); });
  }

  _d->scaffold->setLoading(loading);
  const bool showActions = !_inSheet && !state.profiles.empty();
  if (_d->actionsShown != showActions) {
    _d->actionsShown = showActions;
    ScaffoldOptions options = _d->scaffold->options();
    options.actions.clear();
    options.actionViews.clear();
    if (showActions) {
      options.actions.push_back(brisel::IconButtonData{
          .glyph = glyphs::refresh(),
          .onPressed = std::make_shared<const std::function<void()>>([this] { updateProfiles(); }),
          .tooltip = l10n::currentAppLocalizations().update()});
      options.actions.push_back(brisel::IconButtonData{
          .glyph = glyphs::sortLines(),
          .onPressed = std::make_shared<const std::function<void()>>([this] { openSortSheet(); }),
          .tooltip = l10n::currentAppLocalizations().profilesSort()});
      _d->headerMenu = screens::headerAddMenu(_container);
      options.actionViews.push_back(_d->headerMenu);
    }
    _d->scaffold->setOptions(std::move(options));
    _d->updateButton = barButtonOf(_d->scaffold->actionRow(), l10n::currentAppLocalizations().update());
    _d->sortButton = barButtonOf(_d->scaffold->actionRow(), l10n::currentAppLocalizations().profilesSort());
  }
  _d->switcher->setEmpty(state.profiles.empty());
  _d->grid->setProfiles(state.profiles, state.currentProfileId, viewModeGapOf(mode, damped));
}

void ProfilesView::openSortSheet() { showReorderableProfilesSheet(this, _container, _d->shown); }

void ProfilesView::updateProfiles() {
  if (_isUpdating) return;
  _isUpdating = true;
  QPointer<ProfilesView> self(this);
  auto run = [](QPointer<ProfilesView> self, container::ProviderContainer* container,
                List<models::Profile> profiles) -> QCoro::Task<> {
    auto updating = updateAllProfiles(*container, std::move(profiles));
    co_await std::move(updating);
    if (self) self->_isUpdating = false;
  };
  async::detach(run(self, &_container, _d->shown));
}

}  // namespace korvel::screens
