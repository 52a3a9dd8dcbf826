#include "korvel_app/screens/profiles/reorderable_profiles_sheet.h"

#include <QPointer>
#include <QVBoxLayout>
#include <map>
#include <set>
#include <vector>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/lists/brisel_reorderable_list.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/reorder_list.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "platform/container/container.h"

namespace korvel::screens {

namespace {

struct SortSheetStyle {
  double rowHeight = 64;
  double side = 16;
  double titleStart = 16;
  double bottomExtra = 32;
};
constexpr SortSheetStyle kSortSheet;

// The list lives under a scope that keeps it sorting: every row is a drag start and ends in
// its grip.
class SortingHost final : public QWidget {
 public:
  explicit SortingHost(brisel::BriselReorderableListView* list) : _list(list) {
    new brisel::SortModeScope(this, true);
    list->setParent(this);
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _list->setGeometry(rect()); }

 private:
  brisel::BriselReorderableListView* _list;
};

}  // namespace

List<models::Profile> mergedProfileOrder(const List<models::Profile>& sorted, const List<models::Profile>& current) {
  std::map<std::int64_t, const models::Profile*> now;
  for (const models::Profile& profile : current) now.emplace(profile.id, &profile);
  std::vector<models::Profile> out;
  out.reserve(current.size());
  std::set<std::int64_t> sortedIds;
  for (const models::Profile& entry : sorted) {
    sortedIds.insert(entry.id);
    // The profile as it is now, not the sheet's copy: edits made meanwhile are kept.
    if (auto found = now.find(entry.id); found != now.end()) out.push_back(*found->second);
  }
  for (const models::Profile& profile : current)
    if (!sortedIds.contains(profile.id)) out.push_back(profile);
  return List<models::Profile>(std::move(out));
}

ReorderableProfilesSheet::ReorderableProfilesSheet(container::ProviderContainer& container,
                                                   List<models::Profile> profiles, QWidget* parent)
    : QWidget(parent), _container(container), _profiles(std::move(profiles)), _list(new brisel::BriselReorderableListView) {
  _list->setRowFactory([](QWidget* parent) -> QWidget* {
    auto* row = new brisel::DecorationListItem(QString(), parent);
    row->setPadding(QMarginsF(kSortSheet.titleStart, 0, 0, 0));
    return row;
  });
  _list->setRowBinder([this](QWidget* row, std::size_t index) { bindRow(row, index); });
  _list->setOnReorder([this](int from, int to) { move(from, to); });
  _list->setItemExtent(kSortSheet.rowHeight);
  _insets = new brisel::ScopeWatcher(_list, [this] {
    _list->setListPadding(QMarginsF(kSortSheet.side, topInsetOf(*_insets), kSortSheet.side,
                                    bottomInsetOf(*_insets) + kSortSheet.bottomExtra));
  });
  _insets->refreshNow();
  _list->setItemCount(_profiles.size());

  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  ScaffoldOptions options{.title = texts.profilesSort()};
  options.primary = brisel::IconButtonData{
      .glyph = brisel::glyphs::check(),
      .onPressed = std::make_shared<const std::function<void()>>([self = QPointer<ReorderableProfilesSheet>(this)] {
        if (self) self->handleSave();
      }),
      .tooltip = texts.save()};
  _scaffold = new Scaffold(new SortingHost(_list), std::move(options), this);
}

void ReorderableProfilesSheet::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

void ReorderableProfilesSheet::bindRow(QWidget* row, std::size_t index) {
  if (index >= _profiles.size()) return;
  static_cast<brisel::DecorationListItem*>(row)->row().setTitleText(
      QString::fromStdString(_profiles[index].displayLabel()));
}

void ReorderableProfilesSheet::move(int from, int to) {
  if (from < 0 || to < 0) return;
  // The list has moved its rows with their items; the copy follows.
  _profiles = models::reorderList(_profiles, std::size_t(from), std::size_t(to));
}

void ReorderableProfilesSheet::handleSave() {
  container::ProviderContainer& container = _container;
  const List<models::Profile> sorted = _profiles;
  // The sheet goes first; the list read after it is the one to merge with.
  form::closeSheetAround(this);
  const List<models::Profile> current = container.read(providers::profilesProvider);
  container.read(providers::profilesProvider.notifier())->reorder(mergedProfileOrder(sorted, current));
}

ReorderableProfilesSheet* showReorderableProfilesSheet(QWidget* from, container::ProviderContainer& container,
                                                       List<models::Profile> profiles) {
  auto* sheet = new ReorderableProfilesSheet(container, std::move(profiles));
  brisel::showSideSheet(from, sheet);
  return sheet;
}

}  // namespace korvel::screens
