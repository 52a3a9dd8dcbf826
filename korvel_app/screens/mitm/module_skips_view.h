#pragma once

// The lines of a module that the core cannot use, each with the reason: the "Ignored lines"
// list that the module editor shows in a sheet, one section for each section of the module.

#include <QString>
#include <QWidget>
#include <vector>

#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/records/collections.h"

namespace korvel::screens {
class DetailSectionList;
}  // namespace korvel::screens

namespace korvel::screens::mitm {

// Why the line was ignored, localized; a section skip names the section as the module wrote it.
QString skipMessage(const models::MitmModuleSkip& skip);

// The skips of one section, in the order the module gave them.
struct MitmSkipGroup {
  QString section;
  std::vector<models::MitmModuleSkip> skips;
};
// The groups in the order each section first occurs.
std::vector<MitmSkipGroup> groupSkipsBySection(const List<models::MitmModuleSkip>& skips);

// "Ignored lines": a page with a section for each group, titled with the section's name; a row
// for each skip, its entry in the monospace face on at most three lines (the whole entry as
// tooltip) over its reason.
class MitmModuleSkipsView final : public Scaffold {
 public:
  explicit MitmModuleSkipsView(const List<models::MitmModuleSkip>& skips, QWidget* parent = nullptr);

  DetailSectionList* list() const;
};

// Shows the skips in a side sheet over the window of `from` (a bottom sheet on the mobile layout); without any, a
// message that there is nothing to show.
void showModuleSkips(QWidget* from, const List<models::MitmModuleSkip>& skips);

}  // namespace korvel::screens::mitm
