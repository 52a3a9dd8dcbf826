#pragma once

// Records under group headers that fold and unfold: the grouped form of a record page. A new
// grouping starts the groups afresh; rows are built only as they come into view.

#include <QMarginsF>
#include <QResizeEvent>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/record/record_filter.h"

namespace korvel::screens {

template <class T>
class RecordGroupedList final : public QWidget {
 public:
  using ItemBuilder = std::function<QWidget*(const T& record, int indexInGroup)>;
  using HeaderPart = std::function<QWidget*(const RecordGroup<T>& group)>;

  // `leadingOf` is always given; `trailingOf` may be empty, and either may answer null.
  RecordGroupedList(ItemBuilder itemBuilder, double estimatedExtent, HeaderPart leadingOf, HeaderPart trailingOf = {},
                    QWidget* parent = nullptr)
      : QWidget(parent),
        _itemBuilder(std::move(itemBuilder)),
        _estimatedExtent(estimatedExtent),
        _leadingOf(std::move(leadingOf)),
        _trailingOf(std::move(trailingOf)) {}

  void setPadding(const QMarginsF& padding) {
    _padding = padding;
    if (_groupsView) _groupsView->list().setPadding(padding);
  }
  // The label a scrub of the list's scrollbar shows, kept across groupings.
  void setScrubLabel(brisel::BriselListView::ScrubLabel label) {
    _scrubLabel = std::move(label);
    if (_groupsView) _groupsView->list().setScrubLabel(_scrubLabel);
  }

  void setGroups(std::vector<RecordGroup<T>> groups, RecordGrouping grouping) {
    // Another grouping: its groups start folded again.
    if (!_groupsView || grouping != _grouping) {
      delete _groupsView;
      _grouping = grouping;
      _groupsView = new brisel::CollapsibleGroups(
          [this](int group, int row) { return _itemBuilder(_groups[std::size_t(group)].items[std::size_t(row)], row); },
          _estimatedExtent, this);
      _groupsView->setCollapsible(true);
      _groupsView->list().setWaitsForArrival(true);
      _groupsView->list().setPadding(_padding);
      if (_scrubLabel) _groupsView->list().setScrubLabel(_scrubLabel);
      _groupsView->setGeometry(rect());
      _groupsView->show();
    }
    _groups = std::move(groups);
    const QString other = l10n::currentAppLocalizations().other();
    std::vector<brisel::CollapsibleGroup> shown;
    shown.reserve(_groups.size());
    for (std::size_t i = 0; i < _groups.size(); ++i) {
      const RecordGroup<T>& group = _groups[i];
      const QString key = QString::fromStdString(group.key);
      brisel::CollapsibleGroup view{.key = key, .title = key.isEmpty() ? other : key, .count = int(group.items.size())};
      if (_leadingOf) view.leading = [this, i] { return _leadingOf(_groups[i]); };
      if (_trailingOf) view.trailing = [this, i] { return _trailingOf(_groups[i]); };
      shown.push_back(std::move(view));
    }
    _groupsView->setGroups(std::move(shown));
  }

  // Every row made again, when what they are made of changed kind; the groups start folded.
  void remakeRows() {
    if (!_groupsView || !_grouping) return;
    delete _groupsView;
    _groupsView = nullptr;
    setGroups(std::move(_groups), *_grouping);
  }

  brisel::CollapsibleGroups* groupsView() const { return _groupsView; }
  const std::vector<RecordGroup<T>>& groups() const { return _groups; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    if (_groupsView) _groupsView->setGeometry(QRect(QPoint(), event->size()));
  }

 private:
  ItemBuilder _itemBuilder;
  double _estimatedExtent;
  HeaderPart _leadingOf;
  HeaderPart _trailingOf;
  QMarginsF _padding;
  brisel::BriselListView::ScrubLabel _scrubLabel;
  std::optional<RecordGrouping> _grouping;
  brisel::CollapsibleGroups* _groupsView = nullptr;
  std::vector<RecordGroup<T>> _groups;
};

}  // namespace korvel::screens
