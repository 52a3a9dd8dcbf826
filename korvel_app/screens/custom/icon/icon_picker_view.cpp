#include "korvel_app/screens/custom/icon/icon_picker_view.h"

#include <QUrl>
#include <algorithm>
#include <exception>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/icon_grid_scroll_view.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/database/database.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/common_target_icon.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "platform/async/background.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::custom {

namespace {

struct IconPickerStyle {
  double headerIconSide = 40;
  double headerPadding = 12;
  // Below the header and below the tab cards.
  double blockGap = 12;
  // The body ends this far above the bottom inset.
  double bottomGap = 20;
  // The empty state is never less tall than this.
  double minEmptyHeight = 360;
  // A row of tiles at the normal text scale.
  double estimatedRowExtent = 88;
};
constexpr IconPickerStyle kIconPicker;
constexpr int kIconUrlMaxLength = 2048;

const l10n::AppLocalizations& iconPickerTexts() { return l10n::currentAppLocalizations(); }

// Two rounded halves of a chain joined by a bar: a link.
const brisel::GlyphPtr& iconPickerLinkGlyph() {
  static const brisel::GlyphPtr glyph = brisel::makeGlyph(
      {brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPath{"M10 7.5 H7.5 a4.5 4.5 0 0 0 0 9 H10"}),
       brisel::GlyphShape(brisel::GlyphRole::line, false, brisel::GlyphPath{"M14 7.5 H16.5 a4.5 4.5 0 0 1 0 9 H14"}),
       brisel::GlyphShape(brisel::GlyphRole::detail, false, brisel::GlyphPath{"M8.5 12 H15.5"})});
  return glyph;
}

std::optional<QString> iconLinkError(const QString& text) {
  const l10n::AppLocalizations& t = iconPickerTexts();
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return t.emptyTip(t.url());
  if (!common::isUrl(trimmed.toStdString())) return t.urlTip(t.url());
  return std::nullopt;
}

// A square of the header's icon side holding the icon, which takes its side from the icon theme here.
class IconPickerHeaderIcon final : public QWidget {
 public:
  IconPickerHeaderIcon() {
    new brisel::IconTheme(this, brisel::IconThemeData{.size = kIconPicker.headerIconSide});
    _image = new CommonTargetIcon({}, nullptr, this);
  }
  CommonTargetIcon* image() const { return _image; }
  QSize sizeHint() const override { return QSize(int(kIconPicker.headerIconSide), int(kIconPicker.headerIconSide)); }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    const QSize side = sizeHint();
    _image->setGeometry(QRect(QPoint((width() - side.width()) / 2, (height() - side.height()) / 2), side));
  }

 private:
  CommonTargetIcon* _image;
};

int iconPickerNaturalHeight(QWidget* widget, int width) {
  return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

}  // namespace

// ---- the current icon ----

namespace detail {

CurrentIconTexts currentIconTextsOf(const std::string& icon, const List<models::IconSet>& sets) {
  for (const models::IconSet& set : sets)
    for (const models::IconSetIcon& entry : set.icons)
      if (entry.url == icon)
        return {.title = QString::fromStdString(models::iconLabelOf(entry)),
                .subtitle = QString::fromStdString(set.name)};
  if (icon.starts_with("data:")) return {.title = iconPickerTexts().localImage(), .subtitle = {}};
  const std::string fileName = common::fileNameFromUrl(icon);
  const std::string stem(iconNameStem(fileName));
  const QUrl url(QString::fromStdString(icon));
  return {.title = QString::fromStdString(common::firstNonBlank(stem, {icon})),
          .subtitle = url.isValid() ? url.host() : QString()};
}

CurrentIcon::CurrentIcon(std::function<void()> onRemove, QWidget* parent) : QWidget(parent) {
  _card = new brisel::Card(this);
  _card->setInert(true);
  // The row carries the padding: the card measures its child by its size hint alone, the row
  // also for a width.
  _card->setCardPadding(QMarginsF());
  _row = new brisel::ListRow;
  brisel::ListRow* row = _row;
  auto* leading = new IconPickerHeaderIcon;
  _image = leading->image();
  _title = new brisel::TooltipLabel({}, brisel::AppTextStyle::body, 2);
  _subtitle = new EmojiText({}, std::nullopt, 2, TextOverflow::ellipsis);
  _remove = new EntryButton(std::move(onRemove), false);
  row->setLeading(leading);
  row->setTitle(_title);
  row->setSubtitle(_subtitle);
  row->setTrailing(_remove);
  row->setPadding(QMarginsF(kIconPicker.headerPadding, 0, kIconPicker.headerPadding, 0));
  row->setVerticalPadding(kIconPicker.headerPadding);
  row->setHorizontalGap(kIconPicker.headerPadding);
  _card->setChild(row);
  _watcher = new brisel::ScopeWatcher(
      this, [this] { _subtitle->setStyle(mutedFootnoteStyleOf(brisel::Theme::of(*_watcher))); });
  _watcher->refreshNow();
}

void CurrentIcon::setIcon(const std::string& icon, const List<models::IconSet>& sets) {
  CurrentIconTexts texts = currentIconTextsOf(icon, sets);
  _image->setSource(QString::fromStdString(icon));
  if (texts == _texts) return;
  _texts = std::move(texts);
  _title->setText(_texts.title);
  _subtitle->setText(_texts.subtitle);
  _subtitle->setVisible(!_texts.subtitle.isEmpty());
  updateGeometry();
}

QSize CurrentIcon::sizeHint() const {
  const QSize row = _row->sizeHint();
  return {row.width(), heightForWidth(row.width())};
}

int CurrentIcon::heightForWidth(int width) const { return _row->heightForWidth(width); }

void CurrentIcon::resizeEvent(QResizeEvent*) { _card->setGeometry(rect()); }

}  // namespace detail

// ---- the rows of the body ----

// Hosts one row of the body: a widget of its own, or one the page lends it (the header, the
// tab cards, the empty state), which goes back to the page when the host lets it go.
class IconPickerView::RowHost final : public QWidget {
 public:
  RowHost(QWidget* parent, QWidget* owner) : QWidget(parent), _owner(owner) {}

  void setContent(QWidget* content, bool lent, QMarginsF margins) {
    _margins = margins;
    if (content != _content || !content || content->parentWidget() != this) {
      // A lent widget may have moved on to another host meanwhile.
      if (_content && _content->parentWidget() == this) {
        if (_lent) {
          _content->hide();
          _content->setParent(_owner);
        } else {
          delete _content;
        }
      }
      _content = content;
      _lent = lent;
      if (content) {
        content->setParent(this);
        content->show();
      }
    }
    relayout();
  }
  QWidget* content() const { return _content && _content->parentWidget() == this ? _content.data() : nullptr; }
  bool holdsOwn() const { return content() && !_lent; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    QWidget* shown = content();
    if (!shown) return 0;
    const int inner = std::max(0, width - int(_margins.left() + _margins.right()));
    return iconPickerNaturalHeight(shown, inner) + int(std::ceil(_margins.top() + _margins.bottom()));
  }
  QSize sizeHint() const override { return {width(), heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

 private:
  void relayout() {
    if (QWidget* shown = content()) shown->setGeometry(QRectF(rect()).marginsRemoved(_margins).toRect());
  }

  QWidget* _owner;
  QPointer<QWidget> _content;
  bool _lent = false;
  QMarginsF _margins;
};

// The empty state, as tall as the room the body leaves it.
class IconPickerView::EmptyFill final : public QWidget {
 public:
  EmptyFill(std::function<int()> heightOf, QWidget* parent = nullptr)
      : QWidget(parent), _heightOf(std::move(heightOf)) {}

  // A search without results, or no icon to show at all.
  void setNoResults(bool noResults) {
    if (_status && _noResults == noResults) return;
    _noResults = noResults;
    delete _status;
    const l10n::AppLocalizations& t = iconPickerTexts();
    _status = noResults
                  ? new brisel::NullStatus({.title = t.noSearchResults(), .illustration = brisel::SearchIllustration{}})
                  : new brisel::NullStatus(
                        {.title = t.iconSetsEmptyTip(), .illustration = brisel::NullStatusIllustration::icons});
    _status->setParent(this);
    _status->setGeometry(rect());
    _status->show();
  }
  brisel::NullStatus* status() const { return _status; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return _heightOf(); }
  QSize sizeHint() const override { return {width(), _heightOf()}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_status) _status->setGeometry(rect());
  }

 private:
  std::function<int()> _heightOf;
  brisel::NullStatus* _status = nullptr;
  bool _noResults = false;
};

// ---- the page ----

IconPickerView::IconPickerView(container::ProviderContainer& container, std::optional<std::string> currentIcon,
                               std::string name, ItemPageClose close, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _currentIcon(std::move(currentIcon)),
      _name(std::move(name)),
      _closePage(std::move(close)) {
  const l10n::AppLocalizations& t = iconPickerTexts();
  QPointer<IconPickerView> self(this);
  _list = new brisel::IconGridScrollView;
  _list->setEstimatedItemExtent(kIconPicker.estimatedRowExtent);
  _list->setRowFactory([this](QWidget* parent) { return new RowHost(parent, this); });
  _list->setRowBinder([this](QWidget* row, std::size_t index) { _bindRow(static_cast<RowHost*>(row), index); });

  _header = new detail::CurrentIcon(
      [self] {
        if (self) self->_handleRemove();
      },
      this);
  _header->hide();
  _keywords = std::make_shared<ScaffoldKeywords>();
  _strip = new screens::detail::KeywordStrip(_keywords, this);
  _strip->hide();
  _empty = new EmptyFill([this] { return _emptyHeight(); }, this);
  _empty->hide();

  auto search = std::make_shared<const AppBarSearchState>(AppBarSearchState{.onSearch = [self](const QString& text) {
    if (self) self->_handleSearch(text);
  }});
  brisel::IconButtonData link{.glyph = iconPickerLinkGlyph(),
                              .onPressed = std::make_shared<const std::function<void()>>([self] {
                                if (self) async::detach(_handleLink(self));
                              }),
                              .tooltip = t.iconUrl()};
  _scaffold = new Scaffold(_list, ScaffoldOptions{.title = t.icon(), .actions = {link}, .searchState = search}, this);

  _insets = new brisel::ScopeWatcher(_list, [this] {
    const QMarginsF sides = sheetPaddingOf(*_insets);
    _sides = QMarginsF(sides.left(), 0, sides.right(), 0);
    _list->setPadding(QMarginsF(0, topInsetOf(*_insets), 0, bottomInsetOf(*_insets) + kIconPicker.bottomGap));
    _relayoutRows();
  });
  _insets->refreshNow();
  // The columns follow the list's viewport, which the scaffold sizes after this page.
  _list->viewport()->installEventFilter(this);
  _watcher = new container::WidgetWatcher(this, _container, [this] { _refresh(); });
  _watcher->refreshNow();
  async::detach(_loadRecentIcons(self));
}

IconPickerView::~IconPickerView() = default;

void IconPickerView::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

bool IconPickerView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _list->viewport() && event->type() == QEvent::Resize) _relayoutRows();
  return false;
}

bool IconPickerView::isLoading() const { return !_recentRecords || !_suggestions.suggestions(); }

bool IconPickerView::showsEmpty() const {
  return std::any_of(_rows.begin(), _rows.end(), [](const Row& row) { return row.kind == RowKind::empty; });
}

std::vector<screens::detail::IconTile*> IconPickerView::shownTiles() const {
  std::vector<screens::detail::IconTile*> tiles;
  const auto live = _list->liveItems();
  if (!live) return tiles;
  for (std::size_t index = live->first; index <= live->second; ++index) {
    auto* host = static_cast<RowHost*>(_list->rowOf(index));
    auto* row = host ? dynamic_cast<IconGridRow*>(host->content()) : nullptr;
    if (!row) continue;
    for (screens::detail::IconTile* tile : row->shownTiles()) tiles.push_back(tile);
  }
  return tiles;
}

void IconPickerView::_refresh() {
  const auto sets = _watcher->watch(providers::iconSetsProvider);
  if (const auto* value = sets.valueOrNull()) {
    _sets = *value;
    if (auto run = _suggestions.update({.sets = _sets, .name = _name}))
      async::detach(_matchInBackground(QPointer<IconPickerView>(this), std::move(run->key), std::move(run->icons)));
  }
  _rebuild();
}

QCoro::Task<> IconPickerView::_loadRecentIcons(QPointer<IconPickerView> self) {
  database::Database* db = self->_container.read(providers::databaseBindingProvider).db;
  std::vector<database::IconRecord> records;
  if (db) {
    try {
      auto reading = db->iconRecordsDao().recentRecords();
      records = (co_await std::move(reading)).toVector();
    } catch (...) {
      // The page still offers the icon sets.
      common::commonPrint().log("Reading the recent icons failed: " + describeError(std::current_exception()),
                                models::LogLevel::warning);
    }
  }
  if (!self) co_return;
  self->_recentRecords = std::move(records);
  ++self->_recordsVersion;
  self->_rebuild();
}

QCoro::Task<> IconPickerView::_matchInBackground(QPointer<IconPickerView> self, detail::SuggestionMemo::Key key,
                                                 std::vector<models::IconSetIcon> icons) {
  struct Input {
    std::vector<std::string> names;
    std::string target;
  };
  Input input{.names = {}, .target = key.name};
  input.names.reserve(icons.size());
  for (const models::IconSetIcon& icon : icons) input.names.push_back(icon.name);
  std::vector<detail::IconMatch> result;
  try {
    result = co_await async::runInBackground([](Input in) { return detail::matchIconNames(in.names, in.target); },
                                             std::move(input));
  } catch (...) {
    common::commonPrint().log("icon match error " + describeError(std::current_exception()), models::LogLevel::warning);
  }
  if (!self) co_return;
  if (self->_suggestions.land(key, icons, result)) self->_rebuild();
}

void IconPickerView::_rebuild() {
  if (_currentIcon && !_currentIcon->empty()) _header->setIcon(*_currentIcon, _sets);
  const bool searching = _query.isNotEmpty();
  const bool loading = isLoading();
  if (!loading || searching) {
    const SourcesKey key{.sets = _sets,
                         .records = _recordsVersion,
                         .suggestions = _suggestions.version(),
                         .title = iconPickerTexts().recommendedIcons()};
    if (_sourcesKey != key) {
      static const std::vector<ScoredIcon> noSuggestions;
      const auto& suggested = _suggestions.suggestions();
      _sources = iconSourcesOf(_sets, _recentRecords.value_or(std::vector<database::IconRecord>{}),
                               suggested ? *suggested : noSuggestions, _name, key.title.toStdString());
      _sourcesKey = key;
    }
  }

  std::vector<Row> rows;
  std::vector<std::shared_ptr<const IconGridContent>> grids;
  if (_currentIcon && !_currentIcon->empty()) rows.push_back({.kind = RowKind::header});
  const auto addGrid = [&](std::shared_ptr<const IconGridContent> grid) {
    const std::size_t tiles = grid->tiles.size();
    const std::size_t perRow = std::size_t(std::max(1, _layout.columns));
    for (std::size_t first = 0; first < tiles; first += perRow)
      rows.push_back({.kind = RowKind::gridRow, .grid = grids.size(), .first = first});
    grids.push_back(std::move(grid));
  };
  _sections.clear();
  if (searching) {
    _sections = iconSearchSections(_sources, _query, [this](const models::IconSetIcon& icon) -> const std::string& {
      return _labels.labelOf(icon);
    });
    if (_sections.empty()) {
      _empty->setNoResults(true);
      rows.push_back({.kind = RowKind::empty});
    }
    for (const IconSearchSection& section : _sections) {
      rows.push_back({.kind = RowKind::sectionTitle, .title = QString::fromStdString(section.title)});
      addGrid(_gridOf(section.icons, false));
    }
  } else if (!loading) {
    _currentTab = defaultIconTab(_sources, _selectedKey, _currentIcon);
    if (_sources.empty()) {
      _empty->setNoResults(false);
      rows.push_back({.kind = RowKind::empty});
    } else {
      rows.push_back({.kind = RowKind::strip});
      for (const detail::IconSource& source : _sources)
        if (source.key == _currentTab) addGrid(_gridOf(source.icons, source.key == kRecommendedKey));
    }
  }
  _updateStrip();
  _rows = std::move(rows);
  _grids = std::move(grids);
  if (_list->itemCount() != _rows.size()) _list->setItemCount(_rows.size());
  _list->itemsChanged();
}

std::shared_ptr<const IconGridContent> IconPickerView::_gridOf(const std::vector<models::IconSetIcon>& icons,
                                                               bool deletable) {
  auto grid = std::make_shared<IconGridContent>();
  grid->tiles.reserve(icons.size());
  for (const models::IconSetIcon& icon : icons) grid->tiles.push_back(iconGridTileOf(icon));
  if (_currentIcon) grid->currentUrl = QString::fromStdString(*_currentIcon);
  QPointer<IconPickerView> self(this);
  grid->onSelect = [self](const IconGridTile& tile) {
    if (self) self->_handleSelect(tile.source.toStdString());
  };
  if (deletable) {
    grid->onDelete = [self, icons](const IconGridTile& tile) {
      if (!self) return;
      const std::string url = tile.source.toStdString();
      const auto found =
          std::find_if(icons.begin(), icons.end(), [&](const models::IconSetIcon& i) { return i.url == url; });
      if (found != icons.end()) async::detach(_handleDeleteRecord(self, *found));
    };
  }
  return grid;
}

void IconPickerView::_updateStrip() {
  std::vector<std::pair<std::string, bool>> shown;
  for (const detail::IconSource& source : _sources)
    shown.emplace_back(source.key + '\n' + source.title, source.key == _currentTab);
  if (shown == _stripShown) return;
  _stripShown = std::move(shown);
  std::vector<ScaffoldKeyword> keywords;
  QPointer<IconPickerView> self(this);
  for (const detail::IconSource& source : _sources) {
    const std::string key = source.key;
    keywords.push_back({.filter = QVariant(QString::fromStdString(key)),
                        .label = QString::fromStdString(source.title),
                        .onPressed =
                            [self, key] {
                              if (!self || self->_currentTab == key) return;
                              self->_selectedKey = key;
                              self->_rebuild();
                            },
                        .selected = source.key == _currentTab});
  }
  _keywords->setValue(std::move(keywords));
}

void IconPickerView::_relayoutRows() {
  const double width = std::max(0.0, _list->viewport()->width() - _sides.left() - _sides.right());
  const IconGridLayout layout = IconGridLayout::of(width);
  if (layout == _layout) {
    _list->remeasure();
    return;
  }
  _layout = layout;
  _rebuild();
}

int IconPickerView::_emptyHeight() const {
  const QMarginsF padding = _list->padding();
  double room = _list->viewport()->height() - padding.top() - padding.bottom();
  if (_currentIcon && !_currentIcon->empty())
    room -= _header->heightForWidth(int(_list->viewport()->width() - _sides.left() - _sides.right())) +
            kIconPicker.blockGap;
  return int(std::max(kIconPicker.minEmptyHeight, room));
}

void IconPickerView::_bindRow(RowHost* host, std::size_t index) {
  if (index >= _rows.size()) return host->setContent(nullptr, false, {});
  const Row& row = _rows[index];
  switch (row.kind) {
    case RowKind::header:
      host->setContent(_header, true, QMarginsF(_sides.left(), 0, _sides.right(), kIconPicker.blockGap));
      break;
    case RowKind::strip:
      host->setContent(_strip, true, QMarginsF(0, 0, 0, kIconPicker.blockGap));
      break;
    case RowKind::empty:
      host->setContent(_empty, true, {});
      break;
    case RowKind::sectionTitle:
      host->setContent(new brisel::ListHeader(row.title), false, {});
      break;
    case RowKind::gridRow: {
      auto* grid = host->holdsOwn() ? dynamic_cast<IconGridRow*>(host->content()) : nullptr;
      if (!grid) {
        grid = new IconGridRow;
        grid->setBottomGap(kIconGrid.spacing);
      }
      host->setContent(grid, false, _sides);
      grid->bind(_grids[row.grid], row.first, _layout);
      break;
    }
  }
}

// ---- what the page does ----

void IconPickerView::_close(QVariant result) {
  if (_closed || !_closePage) return;
  _closed = true;
  _closePage(std::move(result));
}

void IconPickerView::_handleSelect(const std::string& url) { _close(QVariant(QString::fromStdString(url))); }

void IconPickerView::_handleRemove() { _close(QVariant(QString())); }

void IconPickerView::_handleSearch(const QString& text) {
  common::SearchQuery query(text.toStdString());
  if (query == _query) return;
  _query = std::move(query);
  _rebuild();
}

QCoro::Task<> IconPickerView::_handleLink(QPointer<IconPickerView> self) {
  const l10n::AppLocalizations& t = iconPickerTexts();
  const std::optional<std::string>& current = self->_currentIcon;
  const QString value = current && common::isUrl(*current) ? QString::fromStdString(*current) : QString();
  auto asking = dialogs().showInputDialog({.title = t.iconUrl(),
                                           .value = value,
                                           .labelText = t.url(),
                                           .validator = &iconLinkError,
                                           .maxLength = kIconUrlMaxLength},
                                          Dialogs::contextOf(self), [](brisel::InputDialog* dialog) {
                                            dialog->field()->input()->setInputMethodHints(Qt::ImhUrlCharactersOnly);
                                          });
  const std::optional<QString> text = co_await std::move(asking);
  if (!self || !text) co_return;
  self->_close(QVariant(text->trimmed()));
}

QCoro::Task<> IconPickerView::_handleDeleteRecord(QPointer<IconPickerView> self, models::IconSetIcon icon) {
  const auto& records = self->_recentRecords;
  const auto held = [&](const std::optional<std::vector<database::IconRecord>>& list) {
    return list &&
           std::any_of(list->begin(), list->end(), [&](const database::IconRecord& r) { return r.url == icon.url; });
  };
  if (!held(records)) co_return;
  const l10n::AppLocalizations& t = iconPickerTexts();
  auto asking = dialogs().showConfirm(t.deleteTip(iconDisplayLabel(icon)),
                                      {.title = t.tip(), .confirmText = t.delete_(), .destructive = true},
                                      Dialogs::contextOf(self));
  const std::optional<bool> answer = co_await std::move(asking);
  if (!self || answer != true) co_return;
  database::Database* db = self->_container.read(providers::databaseBindingProvider).db;
  if (!db) co_return;
  try {
    auto deleting = db->iconRecordsDao().deleteRecord(icon.url);
    co_await std::move(deleting);
  } catch (...) {
    // The record stays, and so does its tile.
    common::commonPrint().log("Deleting a recent icon failed: " + describeError(std::current_exception()),
                              models::LogLevel::warning);
    co_return;
  }
  if (!self || !self->_recentRecords) co_return;
  std::erase_if(*self->_recentRecords, [&](const database::IconRecord& r) { return r.url == icon.url; });
  ++self->_recordsVersion;
  self->_rebuild();
}

QCoro::Task<std::optional<std::string>> pickGroupIcon(QWidget* context, container::ProviderContainer& container,
                                                      std::optional<std::string> currentIcon, std::string name) {
  // The page is made at once, while `container` is the caller's.
  ItemPageBuilder page = [&container, currentIcon = std::move(currentIcon),
                          name = std::move(name)](ItemPageClose close) -> QWidget* {
    return new IconPickerView(container, currentIcon, name, std::move(close));
  };
  auto opening = openSheetPage(context, std::move(page));
  const QVariant result = co_await std::move(opening);
  if (!result.isValid()) co_return std::nullopt;
  co_return result.toString().toStdString();
}

}  // namespace korvel::screens::custom
