#pragma once

// The facet filters and the grouping of a record page (requests, DNS queries, logs): the
// controller that holds them and derives from them the keyword chips, the menu entries, the
// filtered list and the groups. A page hands its controller's add to its rows through the
// RecordFilterScope (small_views.h).

#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/overlays/popup_menu_model.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/small_views.h"
#include "platform/records/collections.h"

namespace korvel::screens {

using models::RecordFacetKind;
using models::RecordFilter;
using models::RecordGrouping;

// At most this many of a facet's values are offered, besides the values of active filters.
inline constexpr std::size_t kMaxFacetOptions = 12;

using models::RecordFacet;

template <class T>
struct RecordGrouper {
  RecordGrouping grouping = RecordGrouping::app;
  // Empty for a record that falls in no group.
  std::function<std::string(const T&)> keyOf;
};

template <class T>
struct RecordGroup {
  std::string key;  // empty: the records of no group
  std::vector<T> items;
};

// The active filters, in the order they were added, and the grouping. Every change makes a new
// state, and each new state counts as a change.
struct RecordFilterState {
  std::vector<RecordFilter> filters;
  std::optional<RecordGrouping> grouping;

  bool isActive(const RecordFilter& filter) const;
};

// The offered values per facet kind, in display order.
using RecordFacetOptions = std::map<RecordFacetKind, std::vector<std::string>>;

namespace detail {

// What of a facet does not depend on the record type.
struct RecordFacetLook {
  RecordFacetKind kind = RecordFacetKind::type;
  bool suggested = false;
  std::vector<std::string> presets;
  std::function<std::string(std::string_view)> valueLabel;
};

// Counts the non-empty values of one facet over the records, remembering which came first.
class RecordValueCounter {
 public:
  void count(const std::vector<std::string>& values);
  // The most frequent values (ties in first-seen order) up to the cap, then `active` values
  // not among them, sorted by place in `presets` and then by their lower-case texts.
  std::vector<std::string> options(const std::vector<std::string>& active,
                                   const std::vector<std::string>& presets) const;

 private:
  struct Seen {
    std::size_t count = 0;
    std::size_t first = 0;
  };
  std::unordered_map<std::string, Seen> _seen;
};

// The controller apart from the record type: the state and its changes, the keyword lists,
// the options and the menu entries.
class RecordFilterCore : public brisel::ChangeNotifier {
 public:
  ~RecordFilterCore() override;

  const RecordFilterState& value() const { return *_state; }

  void add(const RecordFilter& filter);
  void remove(const RecordFilter& filter);
  void toggle(const RecordFilter& filter);
  void setGrouping(std::optional<RecordGrouping> grouping);

  // See recordFilterMenuItems.
  std::vector<brisel::PopupMenuItem> menuItems(bool desktop) const;

  // One removable chip per active filter.
  const std::shared_ptr<ScaffoldKeywords> activeKeywords = std::make_shared<ScaffoldKeywords>();
  // The option chips, then removable chips for active filters that are not options.
  const std::shared_ptr<ScaffoldKeywords> allKeywords = std::make_shared<ScaffoldKeywords>();
  const std::shared_ptr<brisel::ValueNotifier<RecordFacetOptions>> facetOptions =
      std::make_shared<brisel::ValueNotifier<RecordFacetOptions>>();

 protected:
  RecordFilterCore(std::vector<RecordFacetLook> facets, std::vector<RecordGrouping> groupings,
                   std::optional<RecordGrouping> grouping,
                   std::function<void(std::optional<RecordGrouping>)> onGroupingChanged);

  // Stores options that differ from the current ones and rebuilds the keyword lists.
  void setFacetOptions(RecordFacetOptions options);
  // The values of active filters of `kind`, in filter order.
  std::vector<std::string> activeValues(RecordFacetKind kind) const;
  // Per facet index, the values its active filters select; filters of a kind without a facet
  // select nothing. Empty when no filter applies.
  std::vector<std::pair<std::size_t, std::unordered_set<std::string>>> selectedValues() const;

 private:
  // False when a listener destroyed the controller.
  bool replaceState(RecordFilterState state);
  void rebuildKeywords();
  // Every offered value of every facet, in facet and option order; `first` on each facet's first.
  void forEachOption(
      const std::function<void(const RecordFacetLook& facet, const std::string& value, bool first)>& visit) const;
  // A callback that does nothing once the controller is gone: chips and menus may outlive it.
  std::function<void()> guarded(void (RecordFilterCore::*change)(const RecordFilter&), RecordFilter filter) const;

  std::vector<RecordFacetLook> _facets;
  std::vector<RecordGrouping> _groupings;
  std::function<void(std::optional<RecordGrouping>)> _onGroupingChanged;
  std::shared_ptr<const RecordFilterState> _state;
  std::shared_ptr<RecordFilterCore*> _self;
};

}  // namespace detail

// The filters and grouping of one record page over records of type T (values or shared
// pointers), with the chips, menu entries, filtered list and groups derived from them.
// Listeners hear every new state; `facetOptions` changes only through updateOptions.
template <class T>
class RecordFilterController final : public detail::RecordFilterCore {
 public:
  struct Options {
    std::vector<RecordGrouper<T>> groupers;
    // Kept only when one of the groupers has it.
    std::optional<RecordGrouping> grouping;
    // Told of every grouping change after the initial one.
    std::function<void(std::optional<RecordGrouping>)> onGroupingChanged;
  };

  explicit RecordFilterController(std::vector<RecordFacet<T>> facets, Options options = {})
      : RecordFilterCore(looksOf(facets), groupingsOf(options.groupers), options.grouping,
                         std::move(options.onGroupingChanged)),
        _facets(std::move(facets)),
        _groupers(std::move(options.groupers)) {}

  const std::vector<RecordFacet<T>>& facets() const { return _facets; }
  const std::vector<RecordGrouper<T>>& groupers() const { return _groupers; }

  // Recomputes the offered values from the page's full, unfiltered records.
  void updateOptions(const std::vector<T>& records) {
    RecordFacetOptions options;
    for (const RecordFacet<T>& facet : _facets) {
      if (!facet.suggested) continue;
      detail::RecordValueCounter counter;
      if (facet.valuesOf)
        for (const T& record : records) counter.count(facet.valuesOf(record));
      std::vector<std::string> offered = counter.options(activeValues(facet.kind), facet.presets);
      if (!offered.empty()) options[facet.kind] = std::move(offered);
    }
    setFacetOptions(std::move(options));
  }

  // The records that pass every facet with active filters (one of its values selected), in
  // their order.
  std::vector<T> applyFilters(const std::vector<T>& records) const {
    if (value().filters.empty()) return records;
    const auto selected = selectedValues();
    if (selected.empty()) return records;
    std::vector<T> passed;
    for (const T& record : records) {
      bool passes = true;
      for (const auto& [index, values] : selected) {
        passes = false;
        if (_facets[index].valuesOf)
          for (const std::string& v : _facets[index].valuesOf(record))
            if (values.contains(v)) {
              passes = true;
              break;
            }
        if (!passes) break;
      }
      if (passes) passed.push_back(record);
    }
    return passed;
  }
  // The same list when nothing filters.
  List<T> applyFilters(const List<T>& records) const {
    if (value().filters.empty() || selectedValues().empty()) return records;
    return List<T>(applyFilters(records.items()));
  }

  // The first grouper of the grouping in force, or null.
  const RecordGrouper<T>* currentGrouper() const {
    if (!value().grouping) return nullptr;
    for (const RecordGrouper<T>& grouper : _groupers)
      if (grouper.grouping == *value().grouping) return &grouper;
    return nullptr;
  }

  // The groups in the order their keys first appear, each in shown order (the records
  // reversed first with `reverse`); none without a grouping in force.
  std::optional<std::vector<RecordGroup<T>>> group(const std::vector<T>& records, bool reverse = false) const {
    const RecordGrouper<T>* grouper = currentGrouper();
    if (!grouper) return std::nullopt;
    std::vector<RecordGroup<T>> groups;
    std::unordered_map<std::string, std::size_t> indexOfKey;
    const auto place = [&](const T& record) {
      std::string key = grouper->keyOf ? grouper->keyOf(record) : std::string();
      auto [it, added] = indexOfKey.try_emplace(key, groups.size());
      if (added) groups.push_back({std::move(key), {}});
      groups[it->second].items.push_back(record);
    };
    if (reverse) {
      for (auto it = records.rbegin(); it != records.rend(); ++it) place(*it);
    } else {
      for (const T& record : records) place(record);
    }
    return groups;
  }

 private:
  static std::vector<detail::RecordFacetLook> looksOf(const std::vector<RecordFacet<T>>& facets) {
    std::vector<detail::RecordFacetLook> looks;
    looks.reserve(facets.size());
    for (const RecordFacet<T>& facet : facets)
      looks.push_back({facet.kind, facet.suggested, facet.presets, facet.valueLabel});
    return looks;
  }
  static std::vector<RecordGrouping> groupingsOf(const std::vector<RecordGrouper<T>>& groupers) {
    std::vector<RecordGrouping> groupings;
    groupings.reserve(groupers.size());
    for (const RecordGrouper<T>& grouper : groupers) groupings.push_back(grouper.grouping);
    return groupings;
  }

  std::vector<RecordFacet<T>> _facets;
  std::vector<RecordGrouper<T>> _groupers;
};

// The overflow menu's "Filter" entry of a page's controller (outside the desktop layout, once
// there are options) and its "Group by" entry (when the page groups).
inline std::vector<brisel::PopupMenuItem> recordFilterMenuItems(const detail::RecordFilterCore& controller,
                                                                bool desktop) {
  return controller.menuItems(desktop);
}

}  // namespace korvel::screens
