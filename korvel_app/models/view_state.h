#pragma once

// Derivations that belong to the view-state records: which navigation entries exist and
// where each is listed, the groups the proxies page lists, and the theme picker's default
// test. Pure functions; the state layer decides when to call them.

#include <cstdint>
#include <functional>
#include <optional>

#include "korvel_app/models/state.h"

namespace korvel::models {

// Windows wider than this (logical pixels) list the `desktop` entries, others `mobile`.
inline constexpr double kDesktopNavigationMinWidth = 600;

// The navigation entries in their fixed order, with their modes. `proxiesAvailable`: the
// current groups are not empty (before start-up ends: a profile exists). `pageBuilder`
// supplies each entry's builder; without one the entries have none.
List<NavigationItem> navigationItems(bool proxiesAvailable, bool openLogs,
                                     const std::function<PageBuilder(PageLabel)>& pageBuilder = {});

// The entries listed at `viewWidth`.
List<NavigationItem> currentNavigationItems(const List<NavigationItem>& items, double viewWidth);

// The entries of the tools page: `more` or `moreFull` ones that are not `desktop` entries,
// or all of those in the mobile view mode.
List<NavigationItem> moreToolsItems(const List<NavigationItem>& items, ViewMode viewMode);

// The index of the entry of `label`; 0 when none matches.
std::int64_t navigationIndexOf(const List<NavigationItem>& items, PageLabel label);

// The groups the proxies page lists in `mode`: none (direct), those not hidden (rule; an
// absent flag counts as hidden) or all (global), each with its own and its members'
// selections blanked, so the list changes only when groups or members do.
List<Group> visibleGroups(const List<Group>& groups, Mode mode);

// Whether the picker shows the built-in colours: the default primary colour, the default
// colour list in its order, and the vivid style.
bool isDefaultThemeColors(std::optional<std::int64_t> primaryColor, const List<std::int64_t>& primaryColors,
                          ColorStyle colorStyle);

}  // namespace korvel::models
