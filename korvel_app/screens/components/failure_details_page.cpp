// The details of a batch update's failures: one section per distinct message, its rows the
// labels that failed with it, the message as its footer.

#include <QPointer>
#include <unordered_map>

#include "brisel_ui/core/scope.h"
#include "brisel_ui/lists/brisel_list.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/dialogs.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"

namespace korvel::screens {

namespace {

// One group: its labels as rows (one line each, the whole label as tooltip), the message they
// share as the footer.
ListSection* failureSectionOf(const FailureGroup& group) {
  std::vector<QWidget*> rows;
  for (const QString& label : group.labels) {
    auto* text = new EmojiText(label, std::nullopt, 1, TextOverflow::ellipsis);
    auto* row = new ListItem(text);
    row->setToolTip(label);
    rows.push_back(row);
  }
  return buildListSection(std::move(rows), {.footer = group.message});
}

// The list below the page's bar: it starts where scrolled content starts under a header.
class FailureList final : public brisel::BriselListView {
 public:
  FailureList() : _watcher(new brisel::ScopeWatcher(this, [this] { refresh(); })) { _watcher->refreshNow(); }

 private:
  void refresh() {
    const QMarginsF padding = sheetPaddingOf(*_watcher);
    setPadding(QMarginsF(padding.left(), topInsetInsidePaddingOf(*_watcher), padding.right(), padding.bottom()));
  }
  brisel::ScopeWatcher* _watcher;
};

}  // namespace

std::vector<FailureGroup> groupFailuresByMessage(const std::vector<models::UpdatingMessage>& failures) {
  std::vector<FailureGroup> groups;
  std::unordered_map<std::string, std::size_t> indexOf;
  for (const models::UpdatingMessage& failure : failures) {
    const auto [at, added] = indexOf.try_emplace(failure.message, groups.size());
    if (added) groups.push_back({.message = QString::fromStdString(failure.message), .labels = {}});
    groups[at->second].labels.push_back(QString::fromStdString(failure.label));
  }
  return groups;
}

QWidget* makeFailureDetailsPage(const std::vector<models::UpdatingMessage>& failures) {
  auto* list = new FailureList;
  auto groups = std::make_shared<const std::vector<FailureGroup>>(groupFailuresByMessage(failures));
  // Rebuilt when the list binds a row to another group.
  list->setRowFactory([](QWidget* parent) -> QWidget* { return new ListSectionRow(parent); });
  list->setRowBinder([groups](QWidget* row, std::size_t index) {
    static_cast<ListSectionRow*>(row)->setSection(failureSectionOf((*groups)[index]));
  });
  list->setItemCount(groups->size());
  return new BaseScaffold(l10n::currentAppLocalizations().errorDetails(), list);
}

}  // namespace korvel::screens
