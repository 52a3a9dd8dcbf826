// The form kit's picker as a user meets it: a selection sheet of proxies in sections, one of
// them current, with the search in its bar.

#include "brisel_ui/app/app.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

// The sheet reads no state of the application: a container of its own, kept for the process
// so that it outlives every sheet of the entry.
container::ProviderContainer& selectionEntryContainer() {
  static auto* container = new container::ProviderContainer;
  return *container;
}

std::optional<QString> selectionEntryRegion(QWidget*, const QString& item) {
  if (item.startsWith(QStringLiteral("HK"))) return QStringLiteral("Hong Kong · relay");
  if (item.startsWith(QStringLiteral("JP"))) return QStringLiteral("Tokyo");
  if (item.startsWith(QStringLiteral("US"))) return QStringLiteral("Los Angeles, a long way round through the west coast exchange");
  return std::nullopt;
}

}  // namespace

bool isSelectionPage(EntryPage page) { return page == EntryPage::selectionSheet; }

void openSelectionOverlay(EntryPage page, brisel::BriselApp& root) {
  if (!isSelectionPage(page)) return;
  using Sheet = form::SelectionSheet<QString>;
  Sheet::Options options{
      .title = QStringLiteral("Proxy"),
      .sections = {{.title = std::nullopt, .items = {QStringLiteral("DIRECT"), QStringLiteral("REJECT")}, .subtitleOf = {}},
                   {.title = QStringLiteral("Groups"),
                    .items = {QStringLiteral("Auto"), QStringLiteral("Fallback")},
                    .subtitleOf = {}},
                   {.title = QStringLiteral("Proxies"),
                    .items = {QStringLiteral("HK Relay 01"), QStringLiteral("HK Relay 02"), QStringLiteral("JP Tokyo 01"),
                              QStringLiteral("US Proxy 01 with a name too long for one line of the sheet, cut at two"),
                              QStringLiteral("US Proxy 02"), QStringLiteral("SG Edge 01")},
                    .subtitleOf = &selectionEntryRegion}},
      .labelOf = [](const QString& item) { return item; },
      .currentOf = [](container::WidgetWatcher&) -> std::optional<QString> { return QStringLiteral("HK Relay 02"); },
      .onSelected = [](const QString&) {}};
  auto* sheet = new Sheet(selectionEntryContainer(), std::move(options));
  form::detail::showSelectionSheet(root.home(), sheet, {});
}

}  // namespace korvel::screens::entry
