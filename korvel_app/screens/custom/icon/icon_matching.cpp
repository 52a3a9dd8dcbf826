#include "korvel_app/screens/custom/icon/icon_matching.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "korvel_app/common/icon_keys.h"

namespace korvel::screens::custom {

namespace detail {

std::string_view iconNameStem(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

std::vector<IconMatch> matchIconNames(const std::vector<std::string>& names, const std::string& target) {
  const std::string wanted = common::iconMatchKey(target);
  std::vector<IconMatch> matches;
  if (wanted.empty()) return matches;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string key = common::iconMatchKey(iconNameStem(names[index]));
    if (key.empty()) continue;
    int score = 0;
    if (key == wanted)
      score = 3;
    else if (key.size() >= 3 && wanted.find(key) != std::string::npos)
      score = 2;
    else if (wanted.size() >= 3 && key.find(wanted) != std::string::npos)
      score = 1;
    if (score) matches.push_back({.index = index, .length = key.size(), .score = score});
  }
  return matches;
}

std::vector<models::IconSetIcon> iconsOfSets(const List<models::IconSet>& sets) {
  std::vector<models::IconSetIcon> icons;
  for (const models::IconSet& set : sets) icons.insert(icons.end(), set.icons.begin(), set.icons.end());
  return icons;
}

std::vector<ScoredIcon> scoredIcons(const std::vector<models::IconSetIcon>& icons,
                                    const std::vector<IconMatch>& matches) {
  std::vector<ScoredIcon> scored;
  scored.reserve(matches.size());
  for (const IconMatch& match : matches)
    if (match.index < icons.size())
      scored.push_back({.icon = icons[match.index], .length = match.length, .score = match.score});
  return scored;
}

namespace {

std::vector<std::string> iconMatchNames(const std::vector<models::IconSetIcon>& icons) {
  std::vector<std::string> names;
  names.reserve(icons.size());
  for (const models::IconSetIcon& icon : icons) names.push_back(icon.name);
  return names;
}

}  // namespace

std::optional<SuggestionMemo::BackgroundRun> SuggestionMemo::update(Key key) {
  if (_key == key) return std::nullopt;
  std::vector<models::IconSetIcon> icons = iconsOfSets(key.sets);
  if (icons.size() >= kBackgroundMatchFrom) {
    _key = key;
    return BackgroundRun{.key = std::move(key), .icons = std::move(icons)};
  }
  _suggestions = scoredIcons(icons, matchIconNames(iconMatchNames(icons), key.name));
  _key = std::move(key);
  ++_version;
  return std::nullopt;
}

bool SuggestionMemo::land(const Key& key, const std::vector<models::IconSetIcon>& icons,
                          const std::vector<IconMatch>& matches) {
  if (_key != key) return false;
  _suggestions = scoredIcons(icons, matches);
  ++_version;
  return true;
}

}  // namespace detail

std::vector<models::IconSetIcon> rankIconMatches(const std::vector<ScoredIcon>& scored) {
  std::vector<ScoredIcon> firsts;
  std::unordered_set<std::string> seen;
  for (const ScoredIcon& entry : scored)
    if (seen.insert(entry.icon.url).second) firsts.push_back(entry);
  common::sortByRank(firsts);
  if (firsts.size() > kMaxRankedIcons) firsts.resize(kMaxRankedIcons);
  std::vector<models::IconSetIcon> icons;
  icons.reserve(firsts.size());
  for (ScoredIcon& entry : firsts) icons.push_back(std::move(entry.icon));
  return icons;
}

std::vector<detail::IconSource> iconSourcesOf(const List<models::IconSet>& sets,
                                              const std::vector<database::IconRecord>& recentRecords,
                                              const std::vector<ScoredIcon>& suggestions, const std::string& name,
                                              const std::string& recommendedTitle) {
  std::vector<models::IconSetIcon> recent;
  recent.reserve(recentRecords.size());
  for (const database::IconRecord& record : recentRecords) recent.push_back(database::toIconSetIcon(record));

  std::vector<ScoredIcon> candidates = suggestions;
  const std::vector<ScoredIcon> recentMatches =
      detail::scoredIcons(recent, detail::matchIconNames(detail::iconMatchNames(recent), name));
  candidates.insert(candidates.end(), recentMatches.begin(), recentMatches.end());

  std::vector<models::IconSetIcon> recommended = rankIconMatches(candidates);
  std::unordered_set<std::string> shown;
  for (const models::IconSetIcon& icon : recommended) shown.insert(icon.url);
  for (const models::IconSetIcon& icon : recent)
    if (shown.insert(icon.url).second) recommended.push_back(icon);

  std::vector<detail::IconSource> sources;
  if (!recommended.empty())
    sources.push_back(
        {.key = std::string(kRecommendedKey), .title = recommendedTitle, .icons = std::move(recommended)});
  for (const models::IconSet& set : sets)
    if (!set.icons.empty())
      sources.push_back({.key = std::to_string(set.id), .title = set.name, .icons = set.icons.toVector()});
  return sources;
}

std::optional<std::string> defaultIconTab(const std::vector<detail::IconSource>& sources,
                                          const std::optional<std::string>& selected,
                                          const std::optional<std::string>& currentIcon) {
  if (sources.empty()) return std::nullopt;
  const auto keyed = [&](const std::string& key) {
    return std::any_of(sources.begin(), sources.end(), [&](const detail::IconSource& s) { return s.key == key; });
  };
  if (selected && keyed(*selected)) return selected;
  if (currentIcon && !currentIcon->empty()) {
    for (const detail::IconSource& source : sources) {
      if (source.key == kRecommendedKey) continue;
      const bool holds = std::any_of(source.icons.begin(), source.icons.end(),
                                     [&](const models::IconSetIcon& icon) { return icon.url == *currentIcon; });
      if (holds) return source.key;
    }
  }
  return sources.front().key;
}

std::vector<IconSearchSection> iconSearchSections(const std::vector<detail::IconSource>& sources,
                                                  const common::SearchQuery& query, const IconLabelOf& labelOf) {
  std::vector<IconSearchSection> sections;
  std::unordered_set<std::string> shownBefore;
  for (const detail::IconSource& source : sources) {
    std::vector<models::IconSetIcon> found = common::searchItems(
        source.icons, query,
        [&](const models::IconSetIcon& icon) { return std::vector<std::optional<std::string>>{labelOf(icon)}; });
    std::erase_if(found, [&](const models::IconSetIcon& icon) { return shownBefore.contains(icon.url); });
    if (found.empty()) continue;
    for (const models::IconSetIcon& icon : found) shownBefore.insert(icon.url);
    sections.push_back({.title = source.title, .icons = std::move(found)});
  }
  return sections;
}

}  // namespace korvel::screens::custom
