#include "korvel_app/screens/mitm/module_skips_view.h"

#include <unordered_map>
#include <utility>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/form/rule_item.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "platform/async/detach.h"

namespace korvel::screens::mitm {

namespace {

struct SkipRowStyle {
  int entryLines = 3;
};
constexpr SkipRowStyle kSkipRow;

ListSection* skipSectionOf(const MitmSkipGroup& group) {
  std::vector<QWidget*> rows;
  for (const models::MitmModuleSkip& skip : group.skips) {
    const QString entry = QString::fromStdString(skip.entry);
    auto* line = new brisel::StyledText(entry);
    line->setAppStyle(brisel::AppTextStyle::subheadline);
    line->setFontFamily(form::kRuleFontFamily);
    line->setMaxLines(kSkipRow.entryLines);
    auto* row = new ListItem(line, {.subtitle = skipMessage(skip)});
    row->setToolTip(entry);
    rows.push_back(row);
  }
  return buildListSection(std::move(rows), {.title = group.section});
}

}  // namespace

QString skipMessage(const models::MitmModuleSkip& skip) {
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  switch (skip.reason) {
    case models::MitmModuleSkipReason::conditional:
      return t.mitmSkipConditional();
    case models::MitmModuleSkipReason::disabled:
      return t.mitmSkipDisabled();
    case models::MitmModuleSkipReason::event:
      return t.mitmSkipEvent();
    case models::MitmModuleSkipReason::jq:
      return t.mitmSkipJq();
    case models::MitmModuleSkipReason::jsonBody:
      return t.mitmSkipJsonBody();
    case models::MitmModuleSkipReason::notDownloaded:
      return t.mitmSkipNotDownloaded();
    case models::MitmModuleSkipReason::policy:
      return t.mitmSkipPolicy();
    case models::MitmModuleSkipReason::rawHeader:
      return t.mitmSkipRawHeader();
    case models::MitmModuleSkipReason::relativeData:
      return t.mitmSkipRelativeData();
    case models::MitmModuleSkipReason::rule:
      return t.mitmSkipRule();
    case models::MitmModuleSkipReason::scriptType:
      return t.mitmSkipScriptType();
    case models::MitmModuleSkipReason::section:
      return t.mitmSkipSection(QString::fromStdString(skip.section));
    case models::MitmModuleSkipReason::setting:
      return t.mitmSkipSetting();
    case models::MitmModuleSkipReason::unreadable:
      break;
  }
  return t.mitmSkipUnreadable();
}

std::vector<MitmSkipGroup> groupSkipsBySection(const List<models::MitmModuleSkip>& skips) {
  std::vector<MitmSkipGroup> groups;
  std::unordered_map<std::string, std::size_t> indexOf;
  for (const models::MitmModuleSkip& skip : skips) {
    const auto [at, added] = indexOf.try_emplace(skip.section, groups.size());
    if (added) groups.push_back({.section = QString::fromStdString(skip.section), .skips = {}});
    groups[at->second].skips.push_back(skip);
  }
  return groups;
}

namespace {

DetailSectionList* skipsListOf(const List<models::MitmModuleSkip>& skips) {
  std::vector<DetailSectionList::SectionOf> sections;
  for (MitmSkipGroup& group : groupSkipsBySection(skips))
    sections.push_back([group = std::move(group)] { return skipSectionOf(group); });
  return new DetailSectionList(std::move(sections));
}

}  // namespace

MitmModuleSkipsView::MitmModuleSkipsView(const List<models::MitmModuleSkip>& skips, QWidget* parent)
    : Scaffold(skipsListOf(skips), ScaffoldOptions{.title = l10n::currentAppLocalizations().mitmIgnoredLines()},
               parent) {}

DetailSectionList* MitmModuleSkipsView::list() const { return static_cast<DetailSectionList*>(body()); }

void showModuleSkips(QWidget* from, const List<models::MitmModuleSkip>& skips) {
  if (!from) return;
  const l10n::AppLocalizations& t = l10n::currentAppLocalizations();
  if (skips.empty()) {
    async::detach(dialogs().showMessage(t.noData(), {.title = t.mitmIgnoredLines()}));
    return;
  }
  brisel::showSideSheet(from, new MitmModuleSkipsView(skips));
}

}  // namespace korvel::screens::mitm
