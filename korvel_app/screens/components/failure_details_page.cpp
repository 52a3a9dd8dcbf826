// The details of a batch update's failures: one section per distinct message, its rows the
// labels that failed with it, the message as its footer.

#include <QVBoxLayout>
#include <unordered_map>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/screens/components/dialogs.h"

namespace korvel::screens {

namespace {

// One group: its labels as rows (one line each, the whole label as tooltip), the shared
// message under them, selectable.
class FailureSection final : public QWidget {
 public:
  void setGroup(const FailureGroup& group) {
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete layout();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(0);
    for (std::size_t i = 0; i < group.labels.size(); ++i) {
      auto* row = new brisel::DecorationListItem(QString());
      auto* label = new brisel::StyledText(group.labels[i]);
      label->setMaxLines(1);
      row->row().setTitle(label);
      row->setToolTip(group.labels[i]);
      new brisel::ItemPositionProvider(row, brisel::itemPositionOf(i, group.labels.size()));
      column->addWidget(row);
    }
    auto* footer = new brisel::SelectableText(group.message, brisel::AppTextStyle::footnote);
    footer->setContentsMargins(16, 8, 16, 0);
    column->addWidget(footer);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return layout() ? layout()->totalHeightForWidth(width) : 0; }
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
  auto* page = new brisel::BriselScaffold;
  auto* bar = new brisel::ScaffoldBar(false);
  auto* appBar = new brisel::AppBar;
  appBar->setTitle(l10n::currentAppLocalizations().errorDetails());
  bar->setContent(appBar);
  page->setBar(bar);
  auto* list = new brisel::BriselListView;
  auto groups = std::make_shared<const std::vector<FailureGroup>>(groupFailuresByMessage(failures));
  list->setRowFactory([](QWidget* parent) -> QWidget* {
    auto* section = new FailureSection;
    section->setParent(parent);
    return section;
  });
  list->setRowBinder([groups](QWidget* row, std::size_t index) {
    static_cast<FailureSection*>(row)->setGroup((*groups)[index]);
  });
  list->setPadding(QMarginsF(16, 0, 16, 16));
  list->setItemCount(groups->size());
  page->setBody(list);
  return page;
}

}  // namespace korvel::screens
