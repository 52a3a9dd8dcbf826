#include "korvel_app/screens/components/record/record_filter.h"

#include <QVariant>

#include <algorithm>

#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/app_glyphs.h"

namespace korvel::screens {

namespace {

std::optional<QString> recordFacetSectionTitle(RecordFacetKind kind, const l10n::AppLocalizations& texts) {
  switch (kind) {
    case RecordFacetKind::network: return texts.protocol();
    case RecordFacetKind::rule: return texts.rule();
    case RecordFacetKind::level: return texts.logLevel();
    default: return std::nullopt;
  }
}

QString recordGroupingLabel(RecordGrouping grouping, const l10n::AppLocalizations& texts) {
  switch (grouping) {
    case RecordGrouping::app: return texts.app();
    case RecordGrouping::host: return texts.host();
    case RecordGrouping::rule: return texts.rule();
    case RecordGrouping::exit: return texts.outboundExit();
  }
  return {};
}

QString recordValueLabel(const detail::RecordFacetLook* facet, const std::string& value) {
  if (facet && facet->valueLabel) {
    std::string label = facet->valueLabel(value);
    if (!label.empty()) return QString::fromStdString(label);
  }
  return QString::fromStdString(value);
}

bool containsValue(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

bool RecordFilterState::isActive(const RecordFilter& filter) const {
  return std::find(filters.begin(), filters.end(), filter) != filters.end();
}

namespace detail {

void RecordValueCounter::count(const std::vector<std::string>& values) {
  for (const std::string& value : values) {
    if (value.empty()) continue;
    auto [it, added] = _seen.try_emplace(value, Seen{0, _seen.size()});
    ++it->second.count;
  }
}

std::vector<std::string> RecordValueCounter::options(const std::vector<std::string>& active,
                                                     const std::vector<std::string>& presets) const {
  std::vector<std::pair<const std::string*, Seen>> counted;
  counted.reserve(_seen.size());
  for (const auto& [value, seen] : _seen) counted.emplace_back(&value, seen);
  const auto moreFrequent = [](const auto& a, const auto& b) {
    return a.second.count != b.second.count ? a.second.count > b.second.count : a.second.first < b.second.first;
  };
  const std::size_t kept = std::min(kMaxFacetOptions, counted.size());
  std::partial_sort(counted.begin(), counted.begin() + std::ptrdiff_t(kept), counted.end(), moreFrequent);

  std::vector<std::string> result;
  for (std::size_t i = 0; i < kept; ++i) result.push_back(*counted[i].first);
  for (const std::string& value : active)
    if (!containsValue(result, value)) result.push_back(value);

  struct Ranked {
    std::size_t rank;
    QString folded;
    std::string value;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(result.size());
  for (std::string& value : result) {
    const auto preset = std::find(presets.begin(), presets.end(), value);
    ranked.push_back({std::size_t(preset - presets.begin()), QString::fromStdString(value).toLower(),
                      std::move(value)});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    return a.folded < b.folded;
  });
  result.clear();
  for (Ranked& r : ranked) result.push_back(std::move(r.value));
  return result;
}

RecordFilterCore::RecordFilterCore(std::vector<RecordFacetLook> facets, std::vector<RecordGrouping> groupings,
                                   std::optional<RecordGrouping> grouping,
                                   std::function<void(std::optional<RecordGrouping>)> onGroupingChanged)
    : _facets(std::move(facets)),
      _groupings(std::move(groupings)),
      _onGroupingChanged(std::move(onGroupingChanged)),
      _self(std::make_shared<RecordFilterCore*>(this)) {
  RecordFilterState initial;
  if (grouping && std::find(_groupings.begin(), _groupings.end(), *grouping) != _groupings.end())
    initial.grouping = grouping;
  _state = std::make_shared<const RecordFilterState>(std::move(initial));
}

// Chips and menu entries still held by the page stop acting once `_self` goes.
RecordFilterCore::~RecordFilterCore() = default;

void RecordFilterCore::add(const RecordFilter& filter) {
  if (_state->isActive(filter)) return;
  RecordFilterState next{_state->filters, _state->grouping};
  next.filters.push_back(filter);
  if (replaceState(std::move(next))) rebuildKeywords();
}

void RecordFilterCore::remove(const RecordFilter& filter) {
  if (!_state->isActive(filter)) return;
  RecordFilterState next{{}, _state->grouping};
  for (const RecordFilter& f : _state->filters)
    if (!(f == filter)) next.filters.push_back(f);
  if (replaceState(std::move(next))) rebuildKeywords();
}

void RecordFilterCore::toggle(const RecordFilter& filter) {
  if (_state->isActive(filter))
    remove(filter);
  else
    add(filter);
}

void RecordFilterCore::setGrouping(std::optional<RecordGrouping> grouping) {
  if (grouping == _state->grouping) return;
  // Taken first: a listener may destroy the controller.
  const auto told = _onGroupingChanged;
  replaceState({_state->filters, grouping});
  if (told) told(grouping);
}

bool RecordFilterCore::replaceState(RecordFilterState state) {
  _state = std::make_shared<const RecordFilterState>(std::move(state));
  const std::weak_ptr<RecordFilterCore*> alive = _self;
  notifyListeners();
  return !alive.expired();
}

void RecordFilterCore::setFacetOptions(RecordFacetOptions options) {
  if (options == facetOptions->value()) return;
  const std::weak_ptr<RecordFilterCore*> alive = _self;
  facetOptions->setValue(std::move(options));
  if (!alive.expired()) rebuildKeywords();
}

std::vector<std::string> RecordFilterCore::activeValues(RecordFacetKind kind) const {
  std::vector<std::string> values;
  for (const RecordFilter& filter : _state->filters)
    if (filter.kind == kind) values.push_back(filter.value);
  return values;
}

std::vector<std::pair<std::size_t, std::unordered_set<std::string>>> RecordFilterCore::selectedValues() const {
  std::vector<std::pair<std::size_t, std::unordered_set<std::string>>> selected;
  for (const RecordFilter& filter : _state->filters) {
    const auto facet = std::find_if(_facets.begin(), _facets.end(),
                                    [&](const RecordFacetLook& f) { return f.kind == filter.kind; });
    if (facet == _facets.end()) continue;
    const std::size_t index = std::size_t(facet - _facets.begin());
    auto entry = std::find_if(selected.begin(), selected.end(), [&](const auto& e) { return e.first == index; });
    if (entry == selected.end()) entry = selected.insert(selected.end(), {index, {}});
    entry->second.insert(filter.value);
  }
  return selected;
}

std::function<void()> RecordFilterCore::guarded(void (RecordFilterCore::*change)(const RecordFilter&),
                                                RecordFilter filter) const {
  return [self = std::weak_ptr<RecordFilterCore*>(_self), change, filter = std::move(filter)] {
    if (auto controller = self.lock()) ((*controller)->*change)(filter);
  };
}

void RecordFilterCore::forEachOption(
    const std::function<void(const RecordFacetLook& facet, const std::string& value, bool first)>& visit) const {
  const RecordFacetOptions& options = facetOptions->value();
  for (const RecordFacetLook& facet : _facets) {
    const auto offered = options.find(facet.kind);
    if (offered == options.end()) continue;
    bool first = true;
    for (const std::string& value : offered->second) {
      visit(facet, value, first);
      first = false;
    }
  }
}

void RecordFilterCore::rebuildKeywords() {
  const auto facetOf = [this](RecordFacetKind kind) -> const RecordFacetLook* {
    for (const RecordFacetLook& facet : _facets)
      if (facet.kind == kind) return &facet;
    return nullptr;
  };
  const auto removable = [&](const RecordFilter& filter) {
    return ScaffoldKeyword{.filter = QVariant::fromValue(filter),
                           .label = recordValueLabel(facetOf(filter.kind), filter.value),
                           .onRemoved = guarded(&RecordFilterCore::remove, filter),
                           .onPressed = {},
                           .selected = false,
                           .startsSection = false};
  };

  std::vector<ScaffoldKeyword> active;
  for (const RecordFilter& filter : _state->filters) active.push_back(removable(filter));

  const RecordFacetOptions& options = facetOptions->value();
  std::vector<ScaffoldKeyword> all;
  forEachOption([&](const RecordFacetLook& facet, const std::string& value, bool first) {
    RecordFilter filter{facet.kind, value};
    const bool selected = _state->isActive(filter);
    all.push_back({.filter = QVariant::fromValue(filter),
                   .label = recordValueLabel(&facet, value),
                   .onRemoved = {},
                   .onPressed = guarded(&RecordFilterCore::toggle, filter),
                   .selected = selected,
                   .startsSection = first && !all.empty()});
  });
  bool firstRest = true;
  for (const RecordFilter& filter : _state->filters) {
    const auto offered = options.find(filter.kind);
    if (offered != options.end() && containsValue(offered->second, filter.value)) continue;
    ScaffoldKeyword keyword = removable(filter);
    keyword.startsSection = firstRest && !all.empty();
    firstRest = false;
    all.push_back(std::move(keyword));
  }

  // Held here: a listener of the first may destroy the controller.
  const auto filterChips = activeKeywords;
  const auto optionChips = allKeywords;
  filterChips->setValue(std::move(active));
  optionChips->setValue(std::move(all));
}

std::vector<brisel::PopupMenuItem> RecordFilterCore::menuItems(bool desktop) const {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  std::vector<brisel::PopupMenuItem> items;
  const RecordFacetOptions& options = facetOptions->value();
  if (!desktop && !options.empty()) {
    brisel::PopupMenuItem filterEntry{.label = texts.filter(), .icon = glyphs::filter().get()};
    forEachOption([&](const RecordFacetLook& facet, const std::string& value, bool first) {
      RecordFilter filter{facet.kind, value};
      brisel::PopupMenuItem option{.label = recordValueLabel(&facet, value),
                                   .onTap = guarded(&RecordFilterCore::toggle, filter),
                                   .checked = _state->isActive(filter),
                                   .keepOpen = true};
      if (first) option.section = brisel::PopupMenuSection{recordFacetSectionTitle(facet.kind, texts)};
      filterEntry.children.push_back(std::move(option));
    });
    items.push_back(std::move(filterEntry));
  }
  if (!_groupings.empty()) {
    const auto choose = [self = std::weak_ptr<RecordFilterCore*>(_self)](std::optional<RecordGrouping> grouping) {
      return [self, grouping] {
        if (auto controller = self.lock()) (*controller)->setGrouping(grouping);
      };
    };
    brisel::PopupMenuItem groupEntry{.label = texts.groupBy(), .icon = glyphs::layers().get()};
    groupEntry.children.push_back(
        {.label = texts.none(), .onTap = choose(std::nullopt), .checked = !_state->grouping.has_value()});
    for (RecordGrouping grouping : _groupings)
      groupEntry.children.push_back({.label = recordGroupingLabel(grouping, texts),
                                     .onTap = choose(grouping),
                                     .checked = _state->grouping == grouping});
    items.push_back(std::move(groupEntry));
  }
  return items;
}

}  // namespace detail

}  // namespace korvel::screens
