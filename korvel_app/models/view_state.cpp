#include "korvel_app/models/view_state.h"

#include <algorithm>
#include <vector>

namespace korvel::models {

namespace {

bool hasMode(const NavigationItem& item, NavigationItemMode mode) {
  return std::find(item.modes.begin(), item.modes.end(), mode) != item.modes.end();
}

List<NavigationItem> keepIf(const List<NavigationItem>& items, const std::function<bool(const NavigationItem&)>& keep) {
  std::vector<NavigationItem> out;
  std::copy_if(items.begin(), items.end(), std::back_inserter(out), keep);
  return out;
}

}  // namespace

List<NavigationItem> navigationItems(bool proxiesAvailable, bool openLogs,
                                     const std::function<PageBuilder(PageLabel)>& pageBuilder) {
  using M = NavigationItemMode;
  auto entry = [&](PageLabel label, List<M> modes) {
    return NavigationItem{.glyph = std::string(records::enumName(label)),
                          .label = label,
                          .builder = pageBuilder ? pageBuilder(label) : PageBuilder{},
                          .modes = std::move(modes)};
  };
  return {
      entry(PageLabel::dashboard, {M::mobile, M::desktop}),
      entry(PageLabel::proxies, proxiesAvailable ? List<M>{M::mobile, M::desktop} : List<M>{}),
      entry(PageLabel::profiles, {M::mobile, M::desktop}),
      entry(PageLabel::requests, {M::desktop, M::moreFull}),
      entry(PageLabel::dns, {M::moreFull}),
      entry(PageLabel::resources, {M::more}),
      entry(PageLabel::logs, openLogs ? List<M>{M::desktop, M::more} : List<M>{}),
      entry(PageLabel::tools, {M::desktop, M::mobile}),
  };
}

List<NavigationItem> currentNavigationItems(const List<NavigationItem>& items, double viewWidth) {
  const auto mode = viewWidth > kDesktopNavigationMinWidth ? NavigationItemMode::desktop : NavigationItemMode::mobile;
  return keepIf(items, [mode](const NavigationItem& item) { return hasMode(item, mode); });
}

List<NavigationItem> moreToolsItems(const List<NavigationItem>& items, ViewMode viewMode) {
  return keepIf(items, [viewMode](const NavigationItem& item) {
    const bool tool = hasMode(item, NavigationItemMode::more) || hasMode(item, NavigationItemMode::moreFull);
    return tool && (!hasMode(item, NavigationItemMode::desktop) || viewMode == ViewMode::mobile);
  });
}

std::int64_t navigationIndexOf(const List<NavigationItem>& items, PageLabel label) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].label == label) return static_cast<std::int64_t>(i);
  return 0;
}

List<Group> visibleGroups(const List<Group>& groups, Mode mode) {
  if (mode == Mode::direct) return {};
  std::vector<Group> out;
  out.reserve(groups.size());
  for (const auto& group : groups) {
    if (mode == Mode::rule && group.hidden.value_or(true)) continue;
    std::vector<Proxy> members = group.all.toVector();
    for (auto& member : members)
      if (member.now && !member.now->empty()) member.now = "";
    Group stripped = group;
    stripped.now = "";
    stripped.all = std::move(members);
    out.push_back(std::move(stripped));
  }
  return out;
}

bool isDefaultThemeColors(std::optional<std::int64_t> primaryColor, const List<std::int64_t>& primaryColors,
                          ColorStyle colorStyle) {
  return primaryColor == kDefaultPrimaryColor && primaryColors == defaultPrimaryColors() &&
         colorStyle == ColorStyle::vivid;
}

}  // namespace korvel::models
