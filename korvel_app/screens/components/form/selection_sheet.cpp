#include "korvel_app/screens/components/form/selection_sheet.h"

#include <QEvent>
#include <QTimer>
#include <cmath>
#include <numeric>
#include <string>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/motion/animated_entries.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/entry_transitions.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens::form {

namespace {

struct SelectionSheetStyle {
  // More items than this offer the search.
  std::size_t searchFrom = 10;
  int titleLines = 2;
  int subtitleLines = 2;
  // Rows are about a list row tall before they are measured.
  double estimatedRowExtent = 56;
  QSize preferredSize{480, 4000};
  // A picked item's way out, with removeOnSelect.
  std::chrono::milliseconds leaveDuration{300};
};
constexpr SelectionSheetStyle kSelectionSheet;

int selectionHeightOf(const QWidget* child, int width) {
  return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height();
}

// What a row shows, in a box that passes its height through.
class SelectionRowContent final : public QWidget {
 public:
  SelectionRowContent(QWidget* parent, QWidget* child, std::optional<brisel::ItemPosition> position)
      : QWidget(parent), _child(child) {
    if (position) new brisel::ItemPositionProvider(this, *position);
    child->setParent(this);
    child->show();
  }
  QWidget* child() const { return _child; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return selectionHeightOf(_child, width); }
  QSize sizeHint() const override { return {_child->sizeHint().width(), heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override { _child->setGeometry(rect()); }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  QWidget* _child;
};

// The list between the sheet's bar and what floats at its bottom (the docked search): it
// starts where scrolled content starts under a bar; the first head adds the sheet's top padding.
class SelectionSheetList final : public brisel::BriselListView {
 public:
  SelectionSheetList() : _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) { _watcher->refreshNow(); }

 private:
  void refresh() {
    const QMarginsF padding = sheetPaddingOf(*_watcher);
    setPadding(QMarginsF(padding.left(), topInsetInsidePaddingOf(*_watcher), padding.right(),
                         padding.bottom() + bottomInsetOf(*_watcher)));
  }
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

// A section header, or an item, as the list binds it.
struct SelectionSheetBase::Entry {
  std::size_t visible = 0;
  // None for the header.
  std::optional<std::size_t> item;
};

// One row of the list; its content is made again on every bind.
class SelectionSheetBase::Row final : public QWidget {
 public:
  explicit Row(QWidget* parent) : QWidget(parent) {}

  void setContent(QWidget* child, std::optional<brisel::ItemPosition> position, std::optional<SelectionPlace> place,
                  std::optional<std::size_t> key = std::nullopt) {
    delete _content;
    _content = new SelectionRowContent(this, child, position);
    _content->setGeometry(rect());
    _content->show();
    _place = place;
    _key = key;
    updateGeometry();
  }
  // The item's row as it was bound before, with its widgets and their state: only its place
  // in the group and its transition change. Null when the row showed something else.
  brisel::EntryTransition* keptTransition(std::size_t key, bool current, SelectionPlace place) {
    if (!_content || _key != key || _current != current) return nullptr;
    _place = place;
    return dynamic_cast<brisel::EntryTransition*>(_content->child());
  }
  void setPosition(brisel::ItemPosition position) {
    if (auto* provider = brisel::ScopeBase::nearest<brisel::ItemPositionProvider>(_content->child()))
      provider->setValue(position);
  }
  void setCurrent(bool current) { _current = current; }
  // The keys whose leave drives the row: its item, or a head's items.
  void setKeys(std::vector<std::size_t> keys) { _keys = std::move(keys); }
  // A finished leave takes its controller along: a row it drove lets its content go.
  void forget(std::size_t key) {
    if (std::find(_keys.begin(), _keys.end(), key) == _keys.end()) return;
    delete _content;
    _key.reset();
    _keys.clear();
    updateGeometry();
  }
  const std::optional<SelectionPlace>& place() const { return _place; }
  QWidget* child() const {
    if (!_content) return nullptr;
    auto* transition = dynamic_cast<brisel::EntryTransition*>(_content->child());
    return transition ? transition->child() : _content->child();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _content ? _content->heightForWidth(width) : 0; }
  QSize sizeHint() const override { return {0, heightForWidth(width())}; }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (_content) _content->setGeometry(rect());
  }
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }

 private:
  QPointer<SelectionRowContent> _content;
  std::optional<SelectionPlace> _place;
  std::optional<std::size_t> _key;
  std::vector<std::size_t> _keys;
  bool _current = false;
};

SelectionSheetBase::SelectionSheetBase(container::ProviderContainer& container, SelectionSheetOptions options,
                                       QWidget* parent)
    : QWidget(parent), _container(container), _options(std::move(options)) {}

SelectionSheetBase::~SelectionSheetBase() {
  // The controllers go before their ticker provider.
  _motionListeners.clear();
  _transitions.reset();
}

void SelectionSheetBase::start() {
  _list = new SelectionSheetList;
  _list->setEstimatedItemExtent(kSelectionSheet.estimatedRowExtent);
  _list->setRowFactory([](QWidget* parent) -> QWidget* { return new Row(parent); });
  _list->setRowBinder([this](QWidget* row, std::size_t index) { bindRow(*static_cast<Row*>(row), index); });
  if (_options.removeOnSelect) {
    // Rows follow their items while others leave. Heads are keyed below zero by section.
    _list->setItemKeys(
        [this](std::size_t index) {
          const Entry entry = entryAt(index);
          const VisibleSelectionSection& shown = _visible[entry.visible];
          if (!entry.item) return QVariant(-qlonglong(shown.section) - 1);
          return QVariant(qlonglong(keyAt({shown.section, shown.items[*entry.item]})));
        },
        [this](const QVariant& key) -> std::optional<std::size_t> {
          const qlonglong value = key.toLongLong();
          if (value >= 0) {
            const auto at = _indexOfKey.find(std::size_t(value));
            return at == _indexOfKey.end() ? std::nullopt : std::optional(at->second);
          }
          for (std::size_t v = 0; v < _visible.size(); ++v)
            if (qlonglong(_visible[v].section) == -value - 1) return _starts[v];
          return std::nullopt;
        });
  }
  // The reveal waits for the list's first real size, which comes after the sheet's own.
  _list->viewport()->installEventFilter(this);

  _switcher = new brisel::NullStatusSwitcher(
      {.loading = _options.status != nullptr,
       .loadingView = std::exchange(_options.status, nullptr),
       .emptyView = new brisel::NullStatus({.title = _options.emptyText.value_or(l10n::currentAppLocalizations().noData()),
                                            .illustration = brisel::NullStatusIllustration::data}),
       .content = _list});

  std::size_t total = 0;
  for (std::size_t s = 0; s < sectionCount(); ++s) total += itemCount(s);
  ScaffoldOptions scaffold{.title = _options.title};
  // Hidden items count too: the offer does not come and go as the search narrows.
  if (total >= kSelectionSheet.searchFrom)
    scaffold.searchState = std::make_shared<const AppBarSearchState>(
        AppBarSearchState{.onSearch = [this](const QString& text) { handleSearch(text); }, .query = std::nullopt});
  _scaffold = new Scaffold(_switcher, std::move(scaffold), this);

  _watcher = new container::WidgetWatcher(this, _container, [this] { refresh(); });
  _watcher->refreshNow();
}

bool SelectionSheetBase::offersSearch() const { return _scaffold && _scaffold->options().searchState != nullptr; }

QSize SelectionSheetBase::sizeHint() const { return kSelectionSheet.preferredSize; }

void SelectionSheetBase::resizeEvent(QResizeEvent*) {
  if (_scaffold) _scaffold->setGeometry(rect());
  scheduleReveal();
}

bool SelectionSheetBase::eventFilter(QObject* watched, QEvent* event) {
  if (_list && watched == _list->viewport() && event->type() == QEvent::Resize) scheduleReveal();
  return QWidget::eventFilter(watched, event);
}

void SelectionSheetBase::scheduleReveal() {
  // After the layout that gave the list its size.
  if (!_revealPending || _revealQueued || !_list || _list->viewport()->height() <= 0) return;
  _revealQueued = true;
  QTimer::singleShot(0, this, [self = QPointer(this)] {
    if (!self) return;
    self->_revealQueued = false;
    self->revealCurrent();
  });
}

void SelectionSheetBase::computeVisible() {
  _visible.clear();
  for (std::size_t s = 0; s < sectionCount(); ++s) {
    VisibleSelectionSection shown{.section = s, .items = {}};
    const std::size_t n = itemCount(s);
    if (!_query.isNotEmpty() && _left.empty()) {
      shown.items.resize(n);
      std::iota(shown.items.begin(), shown.items.end(), std::size_t(0));
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const SelectionPlace place{s, i};
        if (!_left.empty() && _left.contains(keyAt(place))) continue;
        if (!_query.isNotEmpty()) {
          shown.items.push_back(i);
          continue;
        }
        const std::string label = labelAt(place).toStdString();
        const std::optional<QString> subtitle = subtitleAt(place);
        const std::optional<std::string> second = subtitle ? std::optional(subtitle->toStdString()) : std::nullopt;
        if (_query.matches({std::optional<std::string_view>(label),
                            second ? std::optional<std::string_view>(*second) : std::nullopt}))
          shown.items.push_back(i);
      }
    }
    if (!shown.items.empty()) _visible.push_back(std::move(shown));
  }
  _starts.clear();
  _indexOfKey.clear();
  _rowCount = 0;
  for (const VisibleSelectionSection& shown : _visible) {
    _starts.push_back(_rowCount);
    if (_options.removeOnSelect) {
      std::vector<std::size_t> keys;
      for (std::size_t i = 0; i < shown.items.size(); ++i) {
        keys.push_back(keyAt({shown.section, shown.items[i]}));
        _indexOfKey.emplace(keys.back(), _rowCount + 1 + i);
      }
      // Each item's place is counted among the items that stay.
      transitions().update(keys);
    }
    _rowCount += 1 + shown.items.size();
  }
  if (_options.removeOnSelect) followTransitions();
}

brisel::EntryTransitions<std::size_t>& SelectionSheetBase::transitions() {
  if (!_transitions) {
    _tickers = new brisel::WidgetTickerProvider(this);
    _transitions = std::make_unique<brisel::EntryTransitions<std::size_t>>(
        *_tickers, [this](const std::size_t& key) { handleLeft(key); });
  }
  return *_transitions;
}

void SelectionSheetBase::followTransitions() {
  // Rows are measured when bound: while an item leaves, the list measures them again.
  _motionListeners.clear();
  for (const auto& [key, index] : _indexOfKey)
    if (brisel::AnimationController* controller = _transitions->controllerOf(key))
      _motionListeners.push_back(controller->addListener([this] { _list->remeasure(); }));
}

bool SelectionSheetBase::isLeaving(SelectionPlace place) const {
  return _transitions && _transitions->isLeaving(keyAt(place));
}

bool SelectionSheetBase::hasLeft(SelectionPlace place) const {
  return _options.removeOnSelect && _left.contains(keyAt(place));
}

void SelectionSheetBase::handleSelect(SelectionPlace place) {
  QPointer self(this);
  select(place);
  if (!self || !_options.removeOnSelect) return;
  const std::size_t key = keyAt(place);
  bool last = true;
  for (std::size_t s = 0; s < sectionCount() && last; ++s) {
    for (std::size_t i = 0; i < itemCount(s) && last; ++i) {
      const std::size_t other = keyAt({s, i});
      last = other == key || _left.contains(other) || transitions().isLeaving(other);
    }
  }
  if (last) {
    detail::closeSelectionSheet(this);
    return;
  }
  transitions().leave(key, brisel::motionDurationOf(kSelectionSheet.leaveDuration));
  _watcher->refreshNow();
}

void SelectionSheetBase::handleLeft(std::size_t key) {
  // Reported after the transitions' frame; the sheet may be on its way out by then.
  // Rows first: forgetting deletes what lies below them.
  std::vector<Row*> rows;
  for (QWidget* widget : _list->findChildren<QWidget*>())
    if (auto* row = dynamic_cast<Row*>(widget)) rows.push_back(row);
  for (Row* row : rows) row->forget(key);
  if (!isVisible()) return;
  _left.insert(key);
  _watcher->refreshNow();
}

QWidget* SelectionSheetBase::wrapInTransition(QWidget* child, const std::vector<std::size_t>& keys) {
  auto* transition = new brisel::EntryTransition(child);
  bool leaving = !keys.empty();
  brisel::AnimationController* animation = nullptr;
  for (std::size_t key : keys) {
    leaving = leaving && _transitions->isLeaving(key);
    // The way out that ends last drives a head whose items all leave.
    brisel::AnimationController* controller = _transitions->controllerOf(key);
    if (controller && (!animation || controller->value() > animation->value())) animation = controller;
  }
  if (leaving) transition->setAnimation(animation);
  transition->setIgnoring(leaving);
  return transition;
}

void SelectionSheetBase::locateCurrent() {
  _located.reset();
  if (!_hasCurrent) return;
  for (const VisibleSelectionSection& shown : _visible) {
    for (std::size_t i : shown.items) {
      if (isCurrent({shown.section, i})) {
        _located = SelectionPlace{shown.section, i};
        return;
      }
    }
  }
}

void SelectionSheetBase::refresh() {
  computeVisible();
  _hasCurrent = readCurrent(*_watcher);
  locateCurrent();
  std::size_t items = 0;
  for (const VisibleSelectionSection& shown : _visible) items += shown.items.size();
  _switcher->setFiltered(_query.isNotEmpty());
  _switcher->setEmpty(items == 0 && (_options.emptyText || _query.isNotEmpty()));
  if (_list->itemCount() == _rowCount) {
    _list->itemsChanged();
  } else {
    _list->setItemCount(_rowCount);
    // Keyed rows find their items first.
    if (_options.removeOnSelect) _list->itemsChanged();
  }
  // Once per sheet, and not over a status view.
  if (!_revealScheduled && _located && _switcher->slot() != brisel::NullStatusSlot::loading) {
    _revealScheduled = true;
    _revealPending = true;
    scheduleReveal();
  }
}

void SelectionSheetBase::handleSearch(const QString& text) {
  common::SearchQuery query(text.toStdString());
  if (query == _query) return;
  _query = std::move(query);
  _watcher->refreshNow();
}

SelectionSheetBase::Entry SelectionSheetBase::entryAt(std::size_t index) const {
  const auto after = std::upper_bound(_starts.begin(), _starts.end(), index);
  const std::size_t visible = std::size_t(after - _starts.begin()) - 1;
  const std::size_t offset = index - _starts[visible];
  if (offset == 0) return {visible, std::nullopt};
  return {visible, offset - 1};
}

void SelectionSheetBase::bindRow(Row& row, std::size_t index) {
  if (index >= _rowCount) return;
  const Entry entry = entryAt(index);
  const VisibleSelectionSection& shown = _visible[entry.visible];
  if (!entry.item) {
    const std::optional<QString>& title = sectionTitle(shown.section);
    QWidget* head = title ? static_cast<QWidget*>(new brisel::ListHeader(*title)) : new ListSectionGap;
    std::vector<std::size_t> keys;
    if (_options.removeOnSelect) {
      for (std::size_t i : shown.items) keys.push_back(keyAt({shown.section, i}));
      head = wrapInTransition(head, keys);
    }
    row.setContent(head, std::nullopt, std::nullopt);
    row.setKeys(std::move(keys));
    return;
  }
  const SelectionPlace place{shown.section, shown.items[*entry.item]};
  const bool current = _hasCurrent && isCurrent(place);
  std::optional<std::size_t> key;
  brisel::ItemPosition position = brisel::itemPositionOf(*entry.item, shown.items.size());
  if (_options.removeOnSelect) {
    key = keyAt(place);
    position = _transitions->positionOf(*key).value_or(brisel::ItemPosition::middle);
    if (brisel::EntryTransition* kept = row.keptTransition(*key, current, place)) {
      kept->setAnimation(_transitions->controllerOf(*key));
      kept->setIgnoring(_transitions->isLeaving(*key));
      row.setPosition(position);
      return;
    }
  }

  const QString label = labelAt(place);
  auto* title = new EmojiText(label, std::nullopt, kSelectionSheet.titleLines, TextOverflow::ellipsis);
  title->setToolTip(label);
  QWidget* titleView = title;
  if (QWidget* wrapped = wrapTitle(place, title)) titleView = wrapped;
  auto* item = new brisel::DecorationListItem(QString());
  item->row().setTitle(titleView);
  if (const std::optional<QString> subtitle = subtitleAt(place)) {
    auto* second = new EmojiText(*subtitle, std::nullopt, kSelectionSheet.subtitleLines, TextOverflow::ellipsis);
    second->setToolTip(*subtitle);
    item->row().setSubtitle(second);
  }
  item->setChecked(current);
  if (current) item->setTrailing(new brisel::SelectionCheck);
  item->setOnTap([self = QPointer(this), place] {
    if (self) self->handleSelect(place);
  });
  QWidget* content = key ? wrapInTransition(item, {*key}) : item;
  row.setContent(content, position, place, key);
  row.setCurrent(current);
  if (key) row.setKeys({*key});
}

std::optional<std::size_t> SelectionSheetBase::listIndexOf(SelectionPlace place) const {
  for (std::size_t v = 0; v < _visible.size(); ++v) {
    if (_visible[v].section != place.section) continue;
    const std::vector<std::size_t>& items = _visible[v].items;
    const auto at = std::lower_bound(items.begin(), items.end(), place.item);
    if (at == items.end() || *at != place.item) return std::nullopt;
    return _starts[v] + 1 + std::size_t(at - items.begin());
  }
  return std::nullopt;
}

QWidget* SelectionSheetBase::rowOf(SelectionPlace place) const {
  const std::optional<std::size_t> index = listIndexOf(place);
  if (!index) return nullptr;
  auto* row = static_cast<Row*>(_list->rowOf(*index));
  return row ? row->child() : nullptr;
}

void SelectionSheetBase::revealCurrent() {
  // Not laid out yet: the next resize tries again. The sheet may still be hidden behind the
  // picture of its opening motion; the list lays out all the same.
  if (_list->viewport()->height() <= 0) return;
  _revealPending = false;
  if (!_located) return;
  const std::optional<std::size_t> index = listIndexOf(*_located);
  if (!index) return;
  _list->layoutNow();
  if (_list->rowOf(*index)) {
    const auto [start, extent] = _list->itemPlacement(*index);
    const double viewport = _list->viewport()->height();
    // Fully in view already: it stays where it is.
    const double atTop = start;
    const double atBottom = start + extent - viewport;
    const double offset = _list->pixels();
    if (offset >= atBottom && offset <= atTop) return;
  }
  // Not built yet, or cut: centred once laid out.
  _list->centreOnItem(*index);
}

namespace detail {

void showSelectionSheet(QWidget* from, SelectionSheetBase* sheet, std::function<void()> closed) {
  brisel::showSheet(from, sheet, std::move(closed));
}

void closeSelectionSheet(QWidget* sheet) { popSheetOrRoute(sheet); }

}  // namespace detail

}  // namespace korvel::screens::form
