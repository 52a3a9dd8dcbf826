#pragma once

// How the icon picker finds icons for a proxy group: the icons whose names match the group's
// name, ranked; the tabs it offers (the suggestions with the recently used icons, then one per
// icon set); the tab it opens on; and the sections of a search over all of them. Plain data in
// and out, so that the matching can run in a background worker.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/common/search_query.h"
#include "korvel_app/database/icons.h"
#include "korvel_app/models/resources.h"
#include "platform/records/collections.h"

namespace korvel::screens::custom {

// An icon with how well its name matched: 3 for equal keys, 2 when the target holds the name's
// key, 1 when the name's key holds the target; `length` is the length of the name's key.
struct ScoredIcon {
  models::IconSetIcon icon;
  std::size_t length = 0;
  int score = 0;
  friend bool operator==(const ScoredIcon&, const ScoredIcon&) = default;
};

// The ranked part of the suggestions holds at most this many icons.
inline constexpr std::size_t kMaxRankedIcons = 24;
// From this many icons on the names are matched in a background worker.
inline constexpr std::size_t kBackgroundMatchFrom = 1000;
// The key of the suggestions' tab; the icon sets' tabs are keyed by their ids.
inline constexpr std::string_view kRecommendedKey = "recommended";

namespace detail {

// A match of the name at `index`.
struct IconMatch {
  std::size_t index = 0;
  std::size_t length = 0;
  int score = 0;
  friend bool operator==(const IconMatch&, const IconMatch&) = default;
};

// `name` cut before its first ".", unless that dot opens the name.
std::string_view iconNameStem(std::string_view name);

// The matches of `names` against `target`, in name order: both reduced to their matching keys
// (a name after its stem is taken), empty keys never matching. A target key shorter than 3
// matches only equal keys, and so does a name key shorter than 3.
std::vector<IconMatch> matchIconNames(const std::vector<std::string>& names, const std::string& target);

// One tab of the picker.
struct IconSource {
  std::string key;
  std::string title;
  std::vector<models::IconSetIcon> icons;
  friend bool operator==(const IconSource&, const IconSource&) = default;
};

// The memo of the suggestions for (icon sets, name). Fewer than kBackgroundMatchFrom icons are
// matched at once; with more, `update` hands out a background run and the previous suggestions
// (none at first) stay until `land` brings its result, which is dropped unless its key is still
// the memo's.
class SuggestionMemo {
 public:
  struct Key {
    List<models::IconSet> sets;
    std::string name;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct BackgroundRun {
    Key key;
    std::vector<models::IconSetIcon> icons;
  };

  // Brings the memo to `key`: nothing to do when it is already there.
  std::optional<BackgroundRun> update(Key key);
  // The result of the run for `key` over `icons`; false when it was dropped.
  bool land(const Key& key, const std::vector<models::IconSetIcon>& icons, const std::vector<IconMatch>& matches);

  const std::optional<Key>& key() const { return _key; }
  const std::optional<std::vector<ScoredIcon>>& suggestions() const { return _suggestions; }
  // Raised whenever the suggestions change.
  std::uint64_t version() const { return _version; }

 private:
  std::optional<Key> _key;
  std::optional<std::vector<ScoredIcon>> _suggestions;
  std::uint64_t _version = 0;
};

// The icons of every set, in set order.
std::vector<models::IconSetIcon> iconsOfSets(const List<models::IconSet>& sets);
// The names of `icons` matched against `target`, each match carrying its icon.
std::vector<ScoredIcon> scoredIcons(const std::vector<models::IconSetIcon>& icons,
                                    const std::vector<IconMatch>& matches);

}  // namespace detail

// The first entry per icon address, by score (highest first) and then by key length (shortest
// first), at most kMaxRankedIcons.
std::vector<models::IconSetIcon> rankIconMatches(const std::vector<ScoredIcon>& scored);

// The tabs: the suggestions tab titled `recommendedTitle` (the ranked matches of the sets'
// suggestions and of the recent icons' names, then every other recent icon) when it holds any
// icon, then one tab per icon set that has icons, in the sets' order.
std::vector<detail::IconSource> iconSourcesOf(const List<models::IconSet>& sets,
                                              const std::vector<database::IconRecord>& recentRecords,
                                              const std::vector<ScoredIcon>& suggestions, const std::string& name,
                                              const std::string& recommendedTitle);

// The tab to show: `selected` when a tab has that key; else, for a current icon, the first icon
// set tab holding it; else the first tab. None without tabs.
std::optional<std::string> defaultIconTab(const std::vector<detail::IconSource>& sources,
                                          const std::optional<std::string>& selected,
                                          const std::optional<std::string>& currentIcon);

// The search results of one tab.
struct IconSearchSection {
  std::string title;
  std::vector<models::IconSetIcon> icons;
  friend bool operator==(const IconSearchSection&, const IconSearchSection&) = default;
};
using IconLabelOf = std::function<const std::string&(const models::IconSetIcon&)>;
// Per tab in order, the icons whose label matches `query`, without those an earlier tab already
// showed (by address); tabs left without icons give no section.
std::vector<IconSearchSection> iconSearchSections(const std::vector<detail::IconSource>& sources,
                                                  const common::SearchQuery& query, const IconLabelOf& labelOf);

}  // namespace korvel::screens::custom
