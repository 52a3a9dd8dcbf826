#include "korvel_app/screens/custom/group_members/member_picker.h"

#include <QPointer>
#include <algorithm>
#include <set>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/lists/list_row.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/custom_profile.h"
#include "korvel_app/models/rule.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/editing.h"
#include "korvel_app/screens/components/form/filter_regex_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/sheet_page.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/small_views.h"
#include "platform/async/detach.h"
#include "platform/container/widget_watcher.h"
#include "platform/records/enums.h"

namespace korvel::screens::custom::detail {

namespace {

// Above this many candidates the bar offers a search.
constexpr std::size_t kPickerSearchAbove = 9;
constexpr double kPickerRowExtent = 56;

const l10n::AppLocalizations& pickerTexts() { return l10n::currentAppLocalizations(); }

bool isPatternKind(MemberKind kind) { return kind == MemberKind::filter || kind == MemberKind::excludeFilter; }

const std::vector<MemberKind>& hostKindsOf(MemberHostKind host) {
  return host == MemberHostKind::group ? GroupMembers::kinds() : ProviderFilters::kinds();
}

bool hostEdits(MemberHostKind host, MemberKind kind) {
  const auto& kinds = hostKindsOf(host);
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

const std::vector<std::string>& currentNamesIn(const CurrentNames& current, MemberKind kind) {
  static const std::vector<std::string> none;
  auto it = current.find(kind);
  return it == current.end() ? none : it->second;
}

// The saved filters a target of `kind` is still missing a pattern of.
std::vector<PickerItem> presetsMissingFrom(MemberKind kind, const CurrentNames& current,
                                           const List<models::Filter>& saved) {
  const std::vector<std::string>& patterns = currentNamesIn(current, kind);
  const std::set<std::string> have(patterns.begin(), patterns.end());
  std::vector<PickerItem> items;
  for (const models::Filter& filter : saved) {
    const std::vector<std::string> pieces = models::detail::splitPatterns(filter.regex);
    if (!pieces.empty() &&
        std::all_of(pieces.begin(), pieces.end(), [&](const std::string& p) { return have.contains(p); }))
      continue;
    items.push_back({kind, filter.regex, filter.regex, QString::fromStdString(filter.label)});
  }
  return items;
}

template <class Target>
CurrentNames namesHeldBy(const Target& target, MemberHostKind host) {
  CurrentNames names;
  for (MemberKind kind : hostKindsOf(host)) names[kind] = models::detail::membersOf(target, kind);
  return names;
}

}  // namespace

std::vector<PickerCategory> pickerCategories(MemberHostKind host, const CurrentNames& current,
                                             const PickerSources& sources, const common::SearchQuery& query) {
  const l10n::AppLocalizations& t = pickerTexts();
  std::vector<PickerCategory> categories;
  if (hostEdits(host, MemberKind::proxy)) {
    std::set<std::string> held(currentNamesIn(current, MemberKind::proxy).begin(),
                               currentNamesIn(current, MemberKind::proxy).end());
    if (sources.groupName) held.insert(*sources.groupName);
    PickerCategory basic{t.basicStrategy(), {}, QStringLiteral("basic")};
    for (const std::string& name : models::baseTargetNames())
      if (!held.contains(name))
        basic.items.push_back({MemberKind::proxy, name, std::nullopt, QString::fromStdString(name)});
    categories.push_back(std::move(basic));
    PickerCategory autoInclude{t.autoInclude(), {}, QStringLiteral("auto")};
    if (!sources.customProxies.empty() && currentNamesIn(current, MemberKind::allProxies).empty())
      autoInclude.items.push_back({MemberKind::allProxies, "*", std::nullopt, t.allReferencedProxies()});
    if (!sources.providers.empty() && currentNamesIn(current, MemberKind::allProviders).empty())
      autoInclude.items.push_back({MemberKind::allProviders, "*", std::nullopt, t.allReferencedProxyProviders()});
    categories.push_back(std::move(autoInclude));
    PickerCategory local{t.localProxies(), {}, QStringLiteral("local")};
    for (const auto& [name, type] : sources.customProxies)
      if (!held.contains(name)) local.items.push_back({MemberKind::proxy, name, type, QString::fromStdString(name)});
    categories.push_back(std::move(local));
    PickerCategory groups{t.proxyGroup(), {}, QStringLiteral("groups")};
    for (const auto& [name, type] : sources.groups)
      if (!held.contains(name)) groups.items.push_back({MemberKind::proxy, name, type, QString::fromStdString(name)});
    categories.push_back(std::move(groups));
  }
  if (hostEdits(host, MemberKind::provider)) {
    const std::vector<std::string>& used = currentNamesIn(current, MemberKind::provider);
    PickerCategory providers{t.proxyProviders(), {}, QStringLiteral("providers")};
    for (const auto& [name, label] : sources.providers)
      if (std::find(used.begin(), used.end(), name) == used.end())
        providers.items.push_back({MemberKind::provider, name, label, QString::fromStdString(name)});
    categories.push_back(std::move(providers));
  }
  if (hostEdits(host, MemberKind::filter))
    categories.push_back({t.filters(), presetsMissingFrom(MemberKind::filter, current, sources.savedFilters),
                          QStringLiteral("filters")});
  if (hostEdits(host, MemberKind::excludeFilter))
    categories.push_back(
        {t.excludeFilter(), presetsMissingFrom(MemberKind::excludeFilter, current, sources.savedFilters),
         QStringLiteral("exclude")});

  for (PickerCategory& category : categories)
    if (query.isNotEmpty())
      std::erase_if(category.items, [&](const PickerItem& item) {
        const std::string title = item.title.toStdString();
        return !query.matches(
            {std::string_view(title), item.subtitle ? std::optional<std::string_view>(*item.subtitle) : std::nullopt});
      });
  std::erase_if(categories, [](const PickerCategory& category) { return category.items.empty(); });
  return categories;
}

template <class Target>
Target withPicks(const Target& origin, const std::vector<MemberKind>& kinds, const std::vector<Member>& picked) {
  Target out = origin;
  for (MemberKind kind : kinds) {
    std::vector<std::string> added;
    for (const Member& entry : picked) {
      if (entry.kind != kind) continue;
      if (isPatternKind(kind)) {
        for (std::string& piece : models::detail::splitPatterns(entry.name)) added.push_back(std::move(piece));
      } else {
        added.push_back(entry.name);
      }
    }
    if (added.empty()) continue;
    std::vector<std::string> names = models::detail::membersOf(origin, kind);
    std::set<std::string> seen(names.begin(), names.end());
    for (std::string& name : added)
      if (seen.insert(name).second) names.push_back(std::move(name));
    out = models::detail::withMembers(out, kind, names);
  }
  return out;
}

template models::ProxyGroup withPicks<models::ProxyGroup>(const models::ProxyGroup&, const std::vector<MemberKind>&,
                                                          const std::vector<Member>&);
template models::ProxyProviderOptions withPicks<models::ProxyProviderOptions>(const models::ProxyProviderOptions&,
                                                                              const std::vector<MemberKind>&,
                                                                              const std::vector<Member>&);

namespace {

// A candidate: its title, its subtitle (a pattern for filters), the check mark of a pick.
class PickerRow final : public brisel::DecorationListItem {
 public:
  PickerRow(const PickerItem& item, bool picked, std::function<void()> onTap) : brisel::DecorationListItem(QString()) {
    row().setTitle(new brisel::TooltipLabel(item.title, brisel::AppTextStyle::body, 1));
    if (item.subtitle) {
      const QString subtitle = QString::fromStdString(*item.subtitle);
      if (isPatternKind(item.kind))
        setSubtitle(new form::FilterRegexText(subtitle));
      else
        setSubtitle(new brisel::TooltipLabel(subtitle, brisel::AppTextStyle::subheadline, 1));
    }
    setPicked(picked);
    setOnTap(std::move(onTap));
  }
  void setPicked(bool picked) {
    setChecked(picked);
    setTrailing(picked ? new brisel::SelectionCheck : nullptr);
  }
};

}  // namespace

MemberPicker::MemberPicker(container::ProviderContainer& scope, MemberHostKind host,
                           std::optional<std::int64_t> profileId, QWidget* parent)
    : QWidget(parent), _scope(scope), _host(host), _profileId(profileId) {
  _groups = new brisel::CollapsibleGroups([this](int category, int row) { return buildRow(category, row); },
                                          kPickerRowExtent);
  // Between the sheet's bar and what floats at its bottom.
  _padding = new brisel::ScopeWatcher(_groups, [this] {
    const QMarginsF sides = sheetPaddingOf(*_padding);
    _groups->list().setPadding(QMarginsF(sides.left(), topInsetInsidePaddingOf(*_padding), sides.right(),
                                         sides.bottom() + bottomInsetOf(*_padding)));
  });
  _padding->refreshNow();
  _switcher = new brisel::NullStatusSwitcher(
      {.emptyView = new brisel::NullStatus(
           {.title = pickerTexts().noData(), .illustration = brisel::NullStatusIllustration::data}),
       .content = _groups});
  _scaffold = new Scaffold(
      _switcher, {.title = host == MemberHostKind::group ? pickerTexts().addNodes() : pickerTexts().addFilters()},
      this);
  _watcher = new container::WidgetWatcher(this, scope, [this] { refresh(); });
  _watcher->refreshNow();
}

bool MemberPicker::offersSearch() const { return _scaffold->options().searchState != nullptr; }

void MemberPicker::refresh() {
  PickerSources sources;
  CurrentNames current;
  if (_host == MemberHostKind::group) {
    if (!_originGroup) _originGroup = _scope.read(providers::proxyGroupProvider);
    current = namesHeldBy(*_originGroup, _host);
    sources.groupName = _originGroup->name;
    const auto customProxies = _watcher->watch(providers::customProxiesProvider);
    if (const auto proxies = customProxies.valueOrNull())
      for (const models::CustomProxy& proxy : *proxies) sources.customProxies.emplace_back(proxy.name(), proxy.type());
    if (_profileId)
      if (const auto data = _watcher->watch(providers::customProfileDataProvider(*_profileId)))
        for (const models::ProxyGroup& group : data->proxyGroups)
          sources.groups.emplace_back(group.name, std::string(records::enumWireName(group.type)));
    // The shown names of URL and file profiles tell where a provider comes from.
    std::map<std::string, std::string> labels;
    for (const models::Profile& profile : _watcher->watch(providers::profilesProvider)) {
      if (profile.type == models::ProfileType::custom) continue;
      labels[profile.displayLabel()] =
          (profile.type == models::ProfileType::url ? pickerTexts().url() : pickerTexts().file()).toStdString();
    }
    for (const std::string& name : _watcher->watch(providers::appProviderNamesProvider(models::ProviderKind::proxy))) {
      auto it = labels.find(name);
      sources.providers.emplace_back(name, it == labels.end() ? std::nullopt : std::optional(it->second));
    }
  } else {
    if (!_originOptions) _originOptions = _scope.read(providers::proxyProviderOptionsProvider);
    current = namesHeldBy(*_originOptions, _host);
  }
  sources.savedFilters = _watcher->watch(providers::appSettingProvider).filters;

  std::vector<PickerCategory> categories = pickerCategories(_host, current, sources, _query);
  const bool changed = categories != _categories;
  _categories = std::move(categories);
  syncBar();
  _switcher->setFiltered(_query.isNotEmpty());
  _switcher->setEmpty(_categories.empty());
  if (changed) {
    std::vector<brisel::CollapsibleGroup> groups;
    for (const PickerCategory& category : _categories)
      groups.push_back({.key = category.key, .title = category.title, .count = int(category.items.size())});
    _groups->setGroups(std::move(groups));
  }
  _groups->setCollapsible(!_query.isNotEmpty());
}

void MemberPicker::syncBar() {
  std::size_t total = 0;
  for (const PickerCategory& category : _categories) total += category.items.size();
  const bool offer = _query.isNotEmpty() || total > kPickerSearchAbove;
  if (_searchOffered == offer) return;
  _searchOffered = offer;
  ScaffoldOptions options = _scaffold->options();
  options.searchState = offer ? std::make_shared<const AppBarSearchState>(
                                    AppBarSearchState{.onSearch =
                                                          [self = QPointer(this)](const QString& text) {
                                                            if (self) self->_handleSearch(text);
                                                          },
                                                      .query = std::nullopt})
                              : nullptr;
  _scaffold->setOptions(std::move(options));
}

QWidget* MemberPicker::buildRow(int category, int row) {
  const PickerItem& item = _categories[std::size_t(category)].items[std::size_t(row)];
  const bool picked = std::find(_picked.begin(), _picked.end(), item.entry()) != _picked.end();
  auto* view = new PickerRow(item, picked, [self = QPointer(this), item] {
    if (self) self->_toggle(item);
  });
  _rows.emplace_back(item.entry(), view);
  return view;
}

void MemberPicker::_handleSearch(const QString& text) {
  common::SearchQuery query(text.toStdString());
  if (query == _query) return;
  _query = std::move(query);
  _watcher->refreshNow();
}

void MemberPicker::_toggle(const PickerItem& item) {
  const Member entry = item.entry();
  const bool was = std::erase(_picked, entry) > 0;
  if (!was) _picked.push_back(entry);
  if (_host == MemberHostKind::group) {
    const models::ProxyGroup next = withPicks(*_originGroup, GroupMembers::kinds(), _picked);
    _scope.read(providers::proxyGroupProvider.notifier())->update([&](const models::ProxyGroup&) { return next; });
  } else {
    const models::ProxyProviderOptions next = withPicks(*_originOptions, ProviderFilters::kinds(), _picked);
    _scope.read(providers::proxyProviderOptionsProvider.notifier())->update([&](const models::ProxyProviderOptions&) {
      return next;
    });
  }
  // The check marks follow the picks.
  std::erase_if(_rows, [](const auto& built) { return !built.second; });
  for (const auto& [shown, row] : _rows)
    static_cast<PickerRow*>(row.data())->setPicked(std::find(_picked.begin(), _picked.end(), shown) != _picked.end());
}

void MemberPicker::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void pushMemberPicker(QWidget* from, container::ProviderContainer& scope, MemberHostKind host) {
  brisel::ScopeWatcher watcher(from, [] {});
  const std::optional<std::int64_t> profileId = ProfileIdProvider::of(watcher);
  // A page of the editor's sheet, as its other pickers are; leaving it keeps the picks.
  async::detach(openSheetPage(from, [&scope, host, profileId](ItemPageClose) -> QWidget* {
    auto* picker = new MemberPicker(scope, host, profileId);
    // The page may stand outside the editor's scopes: it carries the profile on.
    if (profileId) new ProfileIdProvider(picker, *profileId);
    return picker;
  }));
}

}  // namespace korvel::screens::custom::detail
