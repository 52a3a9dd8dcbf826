#pragma once

// Constants that enumeration values carry beyond their wire names: the texts of services and
// download packages, the platforms of dashboard cards, the editor's font sizes, the rule lines
// of rule presets.

#include <span>
#include <string_view>

#include "korvel_app/models/enums.h"
#include "platform/records/collections.h"

namespace korvel::models {

// ---- services ----

// The service's display label, and the name of its icon asset (under
// "assets/images/services/", with ".svg").
std::string_view serviceLabel(ServiceTarget target);
std::string_view serviceIconName(ServiceTarget target);

// The status a probe result names by its identifier; one that names no status reads as
// failed.
ServiceProbeStatus serviceProbeStatusOf(std::string_view identifier);

// ---- dashboard ----

// The platforms on which the dashboard offers the card.
std::span<const SupportPlatform> dashboardWidgetPlatforms(DashboardWidget widget);
bool dashboardWidgetOfferedOn(DashboardWidget widget, SupportPlatform platform);
// The stored card list after an edit on `platform` that leaves `visible` shown: the cards of
// other platforms keep their place after the shown card they followed (or at the start).
List<DashboardWidget> mergeDashboardWidgets(const List<DashboardWidget>& visible, const List<DashboardWidget>& stored,
                                            SupportPlatform platform);

// ---- editors ----

// The editor's font size in points; `standard` is the size the editor takes without a setting.
double editorFontPointSize(EditorFontSize size);

// ---- rule presets ----

// The message key of the preset's title, and the rule lines it adds.
std::string_view rulePresetTitleKey(RulePreset preset);
std::span<const std::string_view> rulePresetRuleLines(RulePreset preset);

// ---- client download packages ----

// A downloadable client build. The slot id names it in tutorial links: platform,
// architecture and format joined by "-".
struct TutorialPackageInfo {
  std::string_view slotId;
  std::string_view platform;
  std::string_view architecture;
  std::string_view format;  // the file's extension
};
const TutorialPackageInfo& tutorialPackageInfo(TutorialPackage package);

}  // namespace korvel::models
