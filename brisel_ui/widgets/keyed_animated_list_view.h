#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "brisel_ui/widgets/keyed_animated_list.h"

namespace brisel {


namespace detail {

// Lays out and draws the rows of a keyed list: entering and leaving rows as pictures at their
// animated height and opacity, every row that moved sliding from where it was drawn.
class KeyedListCanvas : public QWidget {
 public:
  struct Row {
    QWidget* widget;
    RowPhase phase;
  };
  explicit KeyedListCanvas(QWidget* parent);
  ~KeyedListCanvas() override;

  // A new generation of rows: moved rows start sliding. `entering` and `leaving` are the
  // height factors of entering and leaving rows.
  void setRows(std::vector<Row> rows, double entering, double leaving);
  // The same rows, further along their enter and leave animations.
  void setProgress(double entering, double leaving);

  // The slide offset each row is drawn with now.
  double slideOffsetOf(const QWidget* row) const;
  // The height each row takes now.
  double shownHeightOf(const QWidget* row) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  TickerProvider& tickers() const;

 private:
  void place();
  struct Private;
  std::unique_ptr<Private> d;
};

}  // namespace detail

// A vertical list replaced wholesale by its owner: rows with new keys grow and fade in,
// rows whose key went shrink and fade out in place, moved rows slide to their new places;
// a change of 51 rows or more is applied at once. Row widgets are made by `build` once per
// key and kept while the key stays.
template <class T, class Key>
class KeyedAnimatedList final : public detail::KeyedListCanvas {
 public:
  using KeyOf = std::function<Key(const T&)>;
  using Build = std::function<QWidget*(const T&)>;

  KeyedAnimatedList(const std::vector<T>& items, KeyOf keyOf, Build build, QWidget* parent = nullptr)
      : KeyedListCanvas(parent),
        _build(std::move(build)),
        _rows(std::make_unique<KeyedAnimatedRows<T, Key>>(tickers(), items, std::move(keyOf))) {
    _changes = _rows->addListener([this] { refresh(); });
    refresh();
  }
  ~KeyedAnimatedList() override {
    _changes = {};
    _rows.reset();
  }

  void setItems(const std::vector<T>& items) { _rows->setItems(items); }
  const KeyedAnimatedRows<T, Key>& model() const { return *_rows; }
  QWidget* rowWidget(const Key& key) const {
    const auto it = _widgets.find(key);
    return it == _widgets.end() ? nullptr : it->second;
  }

 private:
  void refresh() {
    // The same generation still running only moves on; a settled one drops its leaving rows.
    const bool settledNow = _moving && !_rows->isAnimating();
    if (_generation == _rows->generation() && !settledNow) {
      setProgress(_rows->entering(), leavingFactor());
      return;
    }
    _generation = _rows->generation();
    _moving = false;
    std::map<Key, QWidget*> kept;
    std::vector<Row> rows;
    for (const auto& row : _rows->rows()) {
      QWidget* widget = nullptr;
      if (auto it = _widgets.find(row.key); it != _widgets.end()) {
        widget = it->second;
        _widgets.erase(it);
      } else {
        widget = _build(row.item);
        widget->setParent(this);
      }
      kept.emplace(row.key, widget);
      rows.push_back({widget, row.phase});
      _moving = _moving || row.phase != RowPhase::settled;
    }
    for (auto& [key, widget] : _widgets) delete widget;
    _widgets = std::move(kept);
    setRows(std::move(rows), _rows->entering(), leavingFactor());
  }
  // Leaving rows shrink along the reversed run through ease-in-cubic.
  double leavingFactor() const { return curves::kEaseInCubic.transform(1 - _rows->progress()); }

  Build _build;
  std::unique_ptr<KeyedAnimatedRows<T, Key>> _rows;
  std::map<Key, QWidget*> _widgets;
  int _generation = -1;
  bool _moving = false;
  korvel::Subscription _changes;
};

}  // namespace brisel
