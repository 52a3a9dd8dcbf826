#include "korvel_app/screens/settings/icon_sets/icon_sets_view.h"

#include <QPointer>
#include <QStringDecoder>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/icon_grid_scroll_view.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/status/dashboard_stat.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/icon_sets.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/chip_title.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/named_url_form.h"
#include "korvel_app/screens/components/icon_grid.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/picker.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

struct IconSetRowStyle {
  double coverSide = 32;
  double chevronSize = 20;
};
constexpr IconSetRowStyle kIconSetRow;

const l10n::AppLocalizations& iconSetTexts() { return l10n::currentAppLocalizations(); }

QString iconSetText(const std::string& text) { return QString::fromStdString(text); }

// The set's kind under its name, in the muted footnote style of the theme in force.
class IconSetKindText final : public EmojiText {
 public:
  explicit IconSetKindText(const QString& text) : EmojiText(text) {
    _kindWatcher = new brisel::ScopeWatcher(this, [this] { setStyle(mutedFootnoteStyleOf(brisel::Theme::of(*_kindWatcher))); });
    _kindWatcher->refreshNow();
  }

 private:
  brisel::ScopeWatcher* _kindWatcher = nullptr;
};

// The set's first icon at 32 × 32; nothing for a set without icons.
class IconSetCover final : public QWidget {
 public:
  explicit IconSetCover(const models::IconSet& set) {
    new brisel::IconTheme(this, brisel::IconThemeData{.size = kIconSetRow.coverSide});
    if (!set.icons.empty()) _icon = new CommonTargetIcon(iconSetText(set.coverIconUrl()), nullptr, this);
  }
  QSize sizeHint() const override { return QSize(int(kIconSetRow.coverSide), int(kIconSetRow.coverSide)); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (!_icon) return;
    const QSize side = sizeHint();
    _icon->setGeometry(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
  }

 private:
  CommonTargetIcon* _icon = nullptr;
};

}  // namespace

// ---- the list page ----

IconSetsView::IconSetsView(container::ProviderContainer& container, Picker* picker, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _picker(picker ? picker : &screens::picker()),
      _iconSetsAction(container.read(providers::iconSetsActionProvider.notifier())) {
  const l10n::AppLocalizations& t = iconSetTexts();
  QPointer<IconSetsView> self(this);
  _page = new detail::IconSetsPage(
      container,
      {.title = t.iconSets(),
       .itemsOf = [](container::WidgetWatcher& watcher) -> std::optional<std::vector<models::IconSet>> {
         const auto sets = watcher.watch(providers::iconSetsProvider);
         if (const auto* value = sets.valueOrNull()) return value->toVector();
         return std::nullopt;
       },
       .itemBuilder = [this](const models::IconSet& set, std::size_t, const form::ListEditorRowState&) { return _buildRow(set); },
       .onReorder =
           [this](int from, int to) {
             _container.read(providers::iconSetsProvider.notifier())->order(std::size_t(from), std::size_t(to));
           },
       .addActions = {{.label = t.importUrl(), .onTap = [self] { if (self) self->_handleImportFromUrl(); }},
                      {.label = t.importFile(), .onTap = [self] { if (self) self->_handleImportFromFile(); }}},
       .emptyText = t.noIconSetsYet(),
       .emptyIllustration = brisel::NullStatusIllustration::icons,
       .idOf = [](const models::IconSet& set) { return set.id; },
       .menuItemsOf = [this](const models::IconSet& set) { return _menuOf(set); },
       .loadingOf = [](container::WidgetWatcher& watcher) {
         return watcher.watch(providers::loadingProvider(models::LoadingTag::iconSets));
       }},
      this);
}

IconSetsView::~IconSetsView() = default;

void IconSetsView::resizeEvent(QResizeEvent*) { _page->setGeometry(rect()); }

QWidget* IconSetsView::_buildRow(const models::IconSet& set) {
  const l10n::AppLocalizations& t = iconSetTexts();
  auto* title = new ChipTitle({.title = iconSetText(set.name), .tag = brisel::formatCompactCount(std::int64_t(set.icons.size()))});
  auto* kind = new IconSetKindText(set.url.empty() ? t.local() : t.remote());
  auto* chevron = new brisel::GlyphIcon({.glyph = brisel::glyphs::chevron(), .size = kIconSetRow.chevronSize});
  const std::int64_t id = set.id;
  return new ListItem(ItemView(title), {.leading = new IconSetCover(set),
                                        .subtitle = ItemView(kind),
                                        .trailing = ItemView(chevron),
                                        .onTap = [self = QPointer<IconSetsView>(this), id] {
                                          if (self) self->_openPreview(id);
                                        }});
}

std::vector<brisel::PopupMenuItem> IconSetsView::_menuOf(const models::IconSet& set) {
  const l10n::AppLocalizations& t = iconSetTexts();
  QPointer<IconSetsView> self(this);
  std::vector<brisel::PopupMenuItem> items;
  if (!set.url.empty()) items.push_back({.label = t.sync(), .onTap = [self, set] { if (self) self->_sync(set); }});
  items.push_back({.label = t.options(), .onTap = [self, set] { if (self) self->_showOptions(set); }});
  items.push_back({.label = t.delete_(), .onTap = [self, set] { if (self) self->_deleteSet(set); }, .destructive = true});
  return items;
}

QCoro::Task<> IconSetsView::_loadingRun(std::function<QCoro::Task<>()> task, std::optional<std::string> title) {
  providers::GlobalState* state = _container.read(providers::actionEnvironmentProvider)->state;
  auto running = state->loadingRun<void>(std::move(task), models::LoadingTag::iconSets, false, std::move(title));
  co_await std::move(running);
}

void IconSetsView::_openPreview(std::int64_t id) {
  if (brisel::Navigator* navigator = brisel::Navigator::of(this)) {
    navigator->push(new detail::IconSetPreviewView(_container, id));
  }
}

void IconSetsView::_sync(const models::IconSet& set) {
  auto action = _iconSetsAction;
  async::detach(_loadingRun([action, set]() -> QCoro::Task<> { co_await action->syncIconSet(set); }, set.name));
}

void IconSetsView::_deleteSet(const models::IconSet& set) {
  async::detach([](QPointer<IconSetsView> self, models::IconSet set) -> QCoro::Task<> {
    const l10n::AppLocalizations& t = iconSetTexts();
    auto asking = dialogs().showConfirm(t.deleteTip(iconSetText(set.name)),
                                        {.title = t.tip(), .confirmText = t.delete_(), .destructive = true},
                                        Dialogs::contextOf(self));
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self || answer != true) co_return;
    self->_container.read(providers::iconSetsProvider.notifier())->remove(set.id);
  }(QPointer<IconSetsView>(this), set));
}

void IconSetsView::_showOptions(const models::IconSet& set) {
  async::detach([](QPointer<IconSetsView> self, models::IconSet set) -> QCoro::Task<> {
    const l10n::AppLocalizations& t = iconSetTexts();
    auto action = self->_iconSetsAction;
    if (set.url.empty()) {
      auto asking = dialogs().showInputDialog(
          {.title = t.options(),
           .value = iconSetText(set.name),
           .labelText = t.name(),
           .validator = [](const QString& text) -> std::optional<QString> {
             if (text.trimmed().isEmpty()) return iconSetTexts().emptyTip(iconSetTexts().name());
             return std::nullopt;
           },
           .maxLength = form::kMaxNameLength},
          Dialogs::contextOf(self));
      const std::optional<QString> name = co_await std::move(asking);
      if (!self || !name) co_return;
      set.name = name->trimmed().toStdString();
      co_await action->putIconSet(std::move(set));
      co_return;
    }
    auto asking = form::showNamedUrlEditForm(
        self, {.title = t.options(), .label = iconSetText(set.name), .url = iconSetText(set.url)});
    const std::optional<form::NamedUrl> entry = co_await std::move(asking);
    if (!self || !entry) co_return;
    models::IconSet next = set;
    if (!entry->label.empty()) next.name = entry->label;
    if (!entry->url.empty()) next.url = entry->url;
    if (next.url == set.url) {
      co_await action->putIconSet(std::move(next));
      co_return;
    }
    const std::string title = next.name;
    auto running = self->_loadingRun([action, next]() -> QCoro::Task<> { co_await action->syncIconSet(next); }, title);
    co_await std::move(running);
  }(QPointer<IconSetsView>(this), set));
}

void IconSetsView::_handleImportFromUrl() {
  async::detach([](QPointer<IconSetsView> self) -> QCoro::Task<> {
    auto asking = form::showNamedUrlForm(self, {.title = iconSetTexts().importUrl()});
    const std::optional<std::vector<form::NamedUrl>> entries = co_await std::move(asking);
    if (!self || !entries || entries->empty()) co_return;
    const form::NamedUrl entry = entries->front();
    auto action = self->_iconSetsAction;
    auto running = self->_loadingRun(
        [action, entry]() -> QCoro::Task<> { co_await action->importFromUrl(entry.url, entry.label); }, std::nullopt);
    co_await std::move(running);
  }(QPointer<IconSetsView>(this)));
}

void IconSetsView::_handleImportFromFile() {
  async::detach([](QPointer<IconSetsView> self) -> QCoro::Task<> {
    providers::GlobalState* state = self->_container.read(providers::actionEnvironmentProvider)->state;
    Picker* picker = self->_picker;
    std::optional<std::pair<QString, QByteArray>> picked;
    // A failed pick is a banner; nothing is imported.
    auto picking = state->safeRun<void>(
        [self, picker, &picked]() -> QCoro::Task<> {
          auto choosing = picker->pickerFile(QPointer<QWidget>(self.data()));
          const std::optional<PickedPath> path = co_await std::move(choosing);
          if (!path) co_return;
          auto reading = readPickedFileBytes(path->path);
          QByteArray bytes = co_await std::move(reading);
          picked.emplace(path->name, std::move(bytes));
        },
        {.silence = true});
    co_await std::move(picking);
    if (!self || !picked) co_return;
    // Malformed sequences are replaced, never refused.
    const std::string text = QString::fromUtf8(picked->second).toStdString();
    const std::string name = picked->first.toStdString();
    auto action = self->_iconSetsAction;
    auto running = self->_loadingRun(
        [action, name, text]() -> QCoro::Task<> { co_await action->importFromFile(name, text); }, std::nullopt);
    co_await std::move(running);
  }(QPointer<IconSetsView>(this)));
}

// ---- the preview page ----

namespace detail {

// The grid, or the empty view when no icon is shown.
class IconSetPreviewView::Body final : public QWidget {
 public:
  Body(SliverIconGrid* grid, QWidget* parent = nullptr) : QWidget(parent), _grid(grid) {
    const l10n::AppLocalizations& t = iconSetTexts();
    _switcher = new brisel::NullStatusSwitcher(
        {.loading = true,
         .loadingView = new brisel::ActivityIndicator({}),
         .emptyView = new brisel::NullStatus({.title = t.noIconsYet(), .illustration = brisel::NullStatusIllustration::icons}),
         .content = grid},
        this);
    _insets = new brisel::ScopeWatcher(this, [this] {
      const QMarginsF sides = sheetPaddingOf(*_insets);
      _grid->setPadding(QMarginsF(sides.left(), topInsetOf(*_insets), sides.right(), bottomInsetOf(*_insets) + sides.bottom()));
    });
    _insets->refreshNow();
  }
  brisel::NullStatusSwitcher* switcher() const { return _switcher; }

 protected:
  void resizeEvent(QResizeEvent*) override { _switcher->setGeometry(rect()); }

 private:
  SliverIconGrid* _grid;
  brisel::NullStatusSwitcher* _switcher;
  brisel::ScopeWatcher* _insets;
};

IconSetPreviewView::IconSetPreviewView(container::ProviderContainer& container, std::int64_t id, QWidget* parent)
    : QWidget(parent), _container(container), _id(id) {
  _grid = new SliverIconGrid;
  _body = new Body(_grid);
  auto search = std::make_shared<const AppBarSearchState>(AppBarSearchState{
      .onSearch = [self = QPointer<IconSetPreviewView>(this)](const QString& text) {
        if (self) self->handleSearch(text);
      }});
  _scaffold = new Scaffold(_body, ScaffoldOptions{.title = iconSetTexts().iconSets(), .searchState = search}, this);
  _watcher = new container::WidgetWatcher(this, _container, [this] { _refresh(); });
  _watcher->refreshNow();
}

IconSetPreviewView::~IconSetPreviewView() = default;

void IconSetPreviewView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

const std::string& IconSetPreviewView::_labelOf(const models::IconSetIcon& icon) {
  const std::string key = icon.url + '\n' + icon.name;
  auto found = _labels.find(key);
  if (found == _labels.end()) found = _labels.emplace(key, models::iconLabelOf(icon)).first;
  return found->second;
}

void IconSetPreviewView::handleSearch(const QString& text) {
  common::SearchQuery next(text.toStdString());
  if (next == _query) return;
  _query = std::move(next);
  _refresh();
}

void IconSetPreviewView::_refresh() {
  const auto sets = _watcher->watch(providers::iconSetsProvider);
  std::optional<models::IconSet> picked;
  if (const auto* value = sets.valueOrNull()) {
    for (const auto& set : *value)
      if (set.id == _id) picked = set;
  }
  ScaffoldOptions options = _scaffold->options();
  const QString title = picked ? iconSetText(picked->name) : iconSetTexts().iconSets();
  if (options.title != title) {
    options.title = title;
    _scaffold->setOptions(std::move(options));
  }
  std::vector<IconGridTile> tiles;
  if (picked) {
    for (const auto& icon : picked->icons) {
      const std::string& label = _labelOf(icon);
      if (_query.isNotEmpty() && !_query.matches({std::string_view(label)})) continue;
      tiles.push_back({.source = iconSetText(icon.url), .label = iconSetText(label)});
    }
  }
  const bool empty = tiles.empty();
  _grid->setTiles(std::move(tiles));
  _body->switcher()->setLoading(sets.isLoading() && !sets.valueOrNull());
  _body->switcher()->setFiltered(_query.isNotEmpty());
  _body->switcher()->setEmpty(empty);
}

std::size_t IconSetPreviewView::shownCount() const { return _grid->tiles().size(); }

bool IconSetPreviewView::showsEmpty() const { return _grid->tiles().empty(); }

}  // namespace detail

}  // namespace korvel::screens
