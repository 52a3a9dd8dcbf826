#pragma once

// The one picker of the form kit: a sheet page listing items in titled sections, with a search
// in its bar once there are 10 items or more, the current item checked and scrolled into view
// once, and every tap reported. For a single choice the sheet never closes itself;
// `pickFromSelectionSheet` opens it so, closing it with the tapped item. With `removeOnSelect`
// every picked item leaves the list, and picking the last one left closes the sheet.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/search_query.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"
#include "platform/container/container.h"

namespace brisel {
class BriselListView;
class NullStatusSwitcher;
class WidgetTickerProvider;
template <class Key>
class EntryTransitions;
}  // namespace brisel

namespace korvel::container {
class WidgetWatcher;
}

namespace korvel::screens {
class Scaffold;
}

namespace korvel::screens::form {

template <class T>
struct SelectionSection {
  // None: a gap instead of a header.
  std::optional<QString> title;
  std::vector<T> items;
  // The row's second line and the second text the search looks at; none for no subtitle.
  std::function<std::optional<QString>(QWidget* context, const T& item)> subtitleOf;
};

// Where an item stands among the sections: section and item index.
struct SelectionPlace {
  std::size_t section = 0;
  std::size_t item = 0;
  friend bool operator==(const SelectionPlace&, const SelectionPlace&) = default;
};

// A section as shown: the section's index and the indices of its items that match the search.
struct VisibleSelectionSection {
  std::size_t section = 0;
  std::vector<std::size_t> items;
};

struct SelectionSheetOptions {
  QString title;
  std::optional<QString> emptyText;
  // A loading or failure view of the caller, shown instead of the list; taken over.
  QWidget* status = nullptr;
  bool removeOnSelect = false;
};

// What every SelectionSheet<T> shares, over places instead of items.
class SelectionSheetBase : public QWidget {
 public:
  ~SelectionSheetBase() override;

  Scaffold* scaffold() const { return _scaffold; }
  brisel::BriselListView* list() const { return _list; }
  brisel::NullStatusSwitcher* statusSwitcher() const { return _switcher; }
  // Whether the bar offers the search field.
  bool offersSearch() const;
  const common::SearchQuery& query() const { return _query; }
  const std::vector<VisibleSelectionSection>& visibleSections() const { return _visible; }
  // The first visible place of the current value.
  std::optional<SelectionPlace> located() const { return _located; }
  // The row of an item while it is built, else null.
  QWidget* rowOf(SelectionPlace place) const;
  // The list index of an item's row, none while it is hidden.
  std::optional<std::size_t> listIndexOf(SelectionPlace place) const;
  // With `removeOnSelect`: whether the item is on its way out, and whether it has gone.
  bool isLeaving(SelectionPlace place) const;
  bool hasLeft(SelectionPlace place) const;

  QSize sizeHint() const override;

 protected:
  SelectionSheetBase(container::ProviderContainer& container, SelectionSheetOptions options, QWidget* parent);
  // Builds the page; called once by the typed sheet when it is complete.
  void start();

  virtual std::size_t sectionCount() const = 0;
  virtual const std::optional<QString>& sectionTitle(std::size_t section) const = 0;
  virtual std::size_t itemCount(std::size_t section) const = 0;
  virtual QString labelAt(SelectionPlace place) const = 0;
  virtual std::optional<QString> subtitleAt(SelectionPlace place) const = 0;
  // The caller's title view for the row, or null for the plain title (which it may take).
  virtual QWidget* wrapTitle(SelectionPlace place, QWidget* title) const = 0;
  // Reads the current value, watched through `watcher`; false when there is none.
  virtual bool readCurrent(container::WidgetWatcher& watcher) = 0;
  virtual bool isCurrent(SelectionPlace place) const = 0;
  virtual void select(SelectionPlace place) = 0;
  // Equal items share a key: the index, over all sections, of the first of them.
  virtual std::size_t keyAt(SelectionPlace place) const = 0;

  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Row;
  struct Entry;

  void refresh();
  void handleSearch(const QString& text);
  void handleSelect(SelectionPlace place);
  void handleLeft(std::size_t key);
  brisel::EntryTransitions<std::size_t>& transitions();
  void followTransitions();
  QWidget* wrapInTransition(QWidget* child, const std::vector<std::size_t>& keys);
  void computeVisible();
  void locateCurrent();
  Entry entryAt(std::size_t index) const;
  void bindRow(Row& row, std::size_t index);
  void scheduleReveal();
  void revealCurrent();

  container::ProviderContainer& _container;
  SelectionSheetOptions _options;
  common::SearchQuery _query;
  std::vector<VisibleSelectionSection> _visible;
  // The list index of each visible section's header.
  std::vector<std::size_t> _starts;
  std::size_t _rowCount = 0;
  std::optional<SelectionPlace> _located;
  bool _hasCurrent = false;
  bool _revealScheduled = false;
  // The reveal waits for the list's first size.
  bool _revealPending = false;
  bool _revealQueued = false;
  Scaffold* _scaffold = nullptr;
  brisel::BriselListView* _list = nullptr;
  brisel::NullStatusSwitcher* _switcher = nullptr;
  container::WidgetWatcher* _watcher = nullptr;
  brisel::WidgetTickerProvider* _tickers = nullptr;
  // Made on first use; gone before the ticker provider, a child of the sheet.
  std::unique_ptr<brisel::EntryTransitions<std::size_t>> _transitions;
  // Keys of the items whose leave has ended: hidden everywhere.
  std::set<std::size_t> _left;
  // The list index of each visible item, by key.
  std::map<std::size_t, std::size_t> _indexOfKey;
  std::vector<Subscription> _motionListeners;
};

template <class T>
class SelectionSheet final : public SelectionSheetBase {
 public:
  struct Options {
    QString title;
    std::vector<SelectionSection<T>> sections;
    std::function<QString(const T&)> labelOf;
    // Replaces a row's title (a preview beside it, say); null keeps the plain title.
    std::function<QWidget*(const T& item, QWidget* title)> itemWrapper;
    // Watched: the check follows the value.
    std::function<std::optional<T>(container::WidgetWatcher& ref)> currentOf;
    std::function<void(const T&)> onSelected;
    std::optional<QString> emptyText;
    QWidget* status = nullptr;
    bool removeOnSelect = false;
  };

  SelectionSheet(container::ProviderContainer& container, Options options, QWidget* parent = nullptr)
      : SelectionSheetBase(container, {options.title, options.emptyText, options.status, options.removeOnSelect},
                           parent),
        _sections(std::move(options.sections)),
        _labelOf(std::move(options.labelOf)),
        _itemWrapper(std::move(options.itemWrapper)),
        _currentOf(std::move(options.currentOf)),
        _onSelected(std::move(options.onSelected)) {
    if (options.removeOnSelect) findKeys();
    start();
  }

  const std::vector<SelectionSection<T>>& sections() const { return _sections; }
  const T& itemAt(SelectionPlace place) const { return _sections[place.section].items[place.item]; }

 protected:
  std::size_t sectionCount() const override { return _sections.size(); }
  const std::optional<QString>& sectionTitle(std::size_t section) const override { return _sections[section].title; }
  std::size_t itemCount(std::size_t section) const override { return _sections[section].items.size(); }
  QString labelAt(SelectionPlace place) const override { return _labelOf ? _labelOf(itemAt(place)) : QString(); }
  std::optional<QString> subtitleAt(SelectionPlace place) const override {
    const auto& subtitleOf = _sections[place.section].subtitleOf;
    return subtitleOf ? subtitleOf(const_cast<SelectionSheet*>(this), itemAt(place)) : std::nullopt;
  }
  QWidget* wrapTitle(SelectionPlace place, QWidget* title) const override {
    return _itemWrapper ? _itemWrapper(itemAt(place), title) : nullptr;
  }
  bool readCurrent(container::WidgetWatcher& watcher) override {
    _current = _currentOf ? _currentOf(watcher) : std::nullopt;
    return _current.has_value();
  }
  bool isCurrent(SelectionPlace place) const override { return _current && itemAt(place) == *_current; }
  void select(SelectionPlace place) override {
    // The handler may close the sheet: it gets its own copy.
    const T item = itemAt(place);
    if (_onSelected) _onSelected(item);
  }
  std::size_t keyAt(SelectionPlace place) const override { return _keys[place.section][place.item]; }

 private:
  std::vector<SelectionSection<T>> _sections;
  std::function<QString(const T&)> _labelOf;
  std::function<QWidget*(const T&, QWidget*)> _itemWrapper;
  std::function<std::optional<T>(container::WidgetWatcher&)> _currentOf;
  std::function<void(const T&)> _onSelected;
  std::optional<T> _current;
  std::vector<std::vector<std::size_t>> _keys;

  // Items need equality only: each is matched against those before it.
  void findKeys() {
    std::vector<const T*> firsts;
    std::vector<std::size_t> firstKeys;
    std::size_t flat = 0;
    for (const SelectionSection<T>& section : _sections) {
      std::vector<std::size_t>& keys = _keys.emplace_back();
      for (const T& item : section.items) {
        const auto same = std::find_if(firsts.begin(), firsts.end(), [&](const T* first) { return *first == item; });
        if (same == firsts.end()) {
          firsts.push_back(&item);
          firstKeys.push_back(flat);
          keys.push_back(flat);
        } else {
          keys.push_back(firstKeys[std::size_t(same - firsts.begin())]);
        }
        ++flat;
      }
    }
  }
};

namespace detail {
// Shows `sheet` in a sheet over the window of `from`; `closed` runs once it has gone.
void showSelectionSheet(QWidget* from, SelectionSheetBase* sheet, std::function<void()> closed);
// Closes the sheet around `sheet`.
void closeSelectionSheet(QWidget* sheet);
}  // namespace detail

// A single choice: opens the sheet over the window of `from`; a tap closes it with the item.
// None when it was closed without a pick. The options' `onSelected` is told of the pick too.
template <class T>
QCoro::Task<std::optional<T>> pickFromSelectionSheet(QWidget* from, container::ProviderContainer& container,
                                                     typename SelectionSheet<T>::Options options) {
  auto picked = std::make_shared<std::optional<T>>();
  auto sheetRef = std::make_shared<QPointer<QWidget>>();
  options.onSelected = [picked, sheetRef, told = std::move(options.onSelected)](const T& item) {
    if (picked->has_value()) return;
    *picked = item;
    if (told) told(item);
    if (*sheetRef) detail::closeSelectionSheet(*sheetRef);
  };
  auto* sheet = new SelectionSheet<T>(container, std::move(options));
  *sheetRef = sheet;
  async::Completer<std::optional<T>> done;
  detail::showSelectionSheet(from, sheet, [done, picked]() mutable { done.complete(std::move(*picked)); });
  co_return co_await done;
}

}  // namespace korvel::screens::form
