// The form kit's editors as a user meets them: the list editor page over a profile's rules (at
// rest, with two rows selected, in sort mode), the map entry sheet refusing a key already taken,
// and a nested form sheet asking whether to save an edited proxy as the user leaves it.

#include <QApplication>
#include <QLineEdit>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "korvel_app/screens/components/form/list_editor_page.h"
#include "korvel_app/screens/components/form/nested_form_sheet.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/async/detach.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::screens::entry {

namespace {

struct FormEditRule {
  std::int64_t id = 0;
  QString rule;
  QString target;
  friend bool operator==(const FormEditRule&, const FormEditRule&) = default;
};

std::vector<FormEditRule> formEditRules() {
  return {{1, QStringLiteral("DOMAIN-SUFFIX,example.com"), QStringLiteral("🚀 Proxy")},
          {2, QStringLiteral("DOMAIN-KEYWORD,video"), QStringLiteral("📺 Streaming")},
          {3, QStringLiteral("IP-CIDR,192.168.0.0/16,no-resolve"), QStringLiteral("DIRECT")},
          {4, QStringLiteral("PROCESS-NAME,a-rather-long-process-name-that-runs-past-the-edge-of-the-row"),
           QStringLiteral("REJECT")},
          {5, QStringLiteral("GEOIP,LAN"), QStringLiteral("DIRECT")},
          {6, QStringLiteral("MATCH"), QStringLiteral("🚀 Proxy")}};
}

using FormEditRulesPage = form::ListEditorPage<FormEditRule, std::int64_t>;

// The proxy that the nested sheet edits.
struct FormEditProxy {
  QString name;
  QString server;
  friend bool operator==(const FormEditProxy&, const FormEditProxy&) = default;
};

class FormEditProxyNotifier : public container::Notifier<FormEditProxy> {
 public:
  FormEditProxy build() override { return {}; }
  void setName(QString name) {
    FormEditProxy next = state();
    next.name = std::move(name);
    setState(std::move(next));
  }
  void setServer(QString server) {
    FormEditProxy next = state();
    next.server = std::move(server);
    setState(std::move(next));
  }
};
const container::NotifierProvider<FormEditProxyNotifier> formEditProxyProvider("formEditProxyProvider");

// The editor in the sheet: two rows over the working copy.
QWidget* formEditProxyEditor(container::ProviderContainer& scope) {
  const FormEditProxy proxy = scope.read(formEditProxyProvider);
  const QString required = l10n::currentAppLocalizations().required();
  auto* name = new form::FormRowTextField(
      {.initialValue = proxy.name, .hintText = required, .onChanged = [&scope](const QString& text) {
         scope.read(formEditProxyProvider.notifier())->setName(text);
       }});
  auto* server = new form::FormRowTextField(
      {.initialValue = proxy.server, .hintText = required, .onChanged = [&scope](const QString& text) {
         scope.read(formEditProxyProvider.notifier())->setServer(text);
       }});
  auto* page = new form::FormPage({.title = QStringLiteral("Edit proxy"),
                                   .onSubmit = [] {},
                                   .children = {new form::FormRow({.label = QStringLiteral("Name"), .trailing = name}),
                                                new form::FormRow({.label = QStringLiteral("Server"), .trailing = server})}});
  form::registerNestedFormSave(page, []() -> QCoro::Task<> { co_return; });
  return page;
}

FormEditRulesPage* formEditRulesPageOf(brisel::BriselApp& root) {
  return dynamic_cast<FormEditRulesPage*>(brisel::childOfType<form::ListEditorPageBase>(&root));
}

}  // namespace

bool isFormEditPage(EntryPage page) {
  switch (page) {
    case EntryPage::listEditor:
    case EntryPage::listEditorSelecting:
    case EntryPage::listEditorSorting:
    case EntryPage::mapEntrySheet:
    case EntryPage::nestedFormSave: return true;
    default: return false;
  }
}

QWidget* makeListEditorEntryPage(container::ProviderContainer& container) {
  return new FormEditRulesPage(
      container,
      {.title = QStringLiteral("Added rules"),
       .itemsOf = [](container::WidgetWatcher&) -> std::optional<std::vector<FormEditRule>> { return formEditRules(); },
       .itemBuilder =
           [](const FormEditRule& item, std::size_t, const form::ListEditorRowState& state) -> QWidget* {
         auto* row = new brisel::SelectedDecorationListItem(QString(), state.toggle);
         row->row().setTitle(ItemView(item.rule).make());
         row->row().setSubtitle(ItemView(item.target).make());
         row->setSelected(state.selected);
         row->setSelectionMode(state.selecting);
         return row;
       },
       .onReorder = [](int, int) {},
       .onAdd = [] {},
       .onQuickEdit = [] {},
       .emptyText = QStringLiteral("No rules"),
       .idOf = [](const FormEditRule& item) { return item.id; },
       .onDelete = [](const std::vector<std::int64_t>&) {},
       .searchTextsOf = [](const FormEditRule& item) -> std::vector<std::optional<std::string>> {
         return {item.rule.toStdString(), item.target.toStdString()};
       }});
}

void openFormEditOverlay(EntryPage page, brisel::BriselApp& root) {
  switch (page) {
    case EntryPage::listEditorSelecting:
      if (FormEditRulesPage* rules = formEditRulesPageOf(root)) {
        rules->toggle(QStringLiteral("2"));
        rules->toggle(QStringLiteral("4"));
      }
      break;
    case EntryPage::listEditorSorting:
      if (FormEditRulesPage* rules = formEditRulesPageOf(root)) rules->scaffold()->toggleSorting();
      break;
    case EntryPage::mapEntrySheet: {
      async::detach(form::showMapEntryEditSheet(root.home(),
                                                form::MapEntryValue(QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")),
                                                {QStringLiteral("router.lan"), QStringLiteral("nas.lan")},
                                                form::kMaxMapKeyLength, form::kMaxMapValueLength));
      QApplication::processEvents();
      // Renamed to a key already in the map and submitted: the form says why it stays.
      if (auto* entryForm = brisel::childOfType<form::detail::MapEntryForm>(&root)) {
        entryForm->keyField()->editor()->selectAll();
        entryForm->keyField()->editor()->insert(QStringLiteral("nas.lan"));
        entryForm->submit();
      }
      break;
    }
    case EntryPage::nestedFormSave: {
      static auto* parent = new container::ProviderContainer;
      auto* sheet = new form::NestedFormSheet<FormEditProxy>(
          *parent,
          {formEditProxyProvider.overrideWithBuild([](container::Ref, FormEditProxyNotifier&) {
            return FormEditProxy{QStringLiteral("HK Relay 01"), QStringLiteral("hk1.relay.example")};
          })},
          std::nullopt, &formEditProxyEditor,
          [](container::ProviderContainer& scope) { return scope.read(formEditProxyProvider); });
      async::detach(form::showNestedFormSheetHost(root.home(), sheet));
      QApplication::processEvents();
      // The user renamed the proxy and asks to leave.
      if (auto* name = brisel::childOfType<form::FormRowTextField>(sheet)) {
        name->editor()->end(false);
        name->editor()->insert(QStringLiteral(" (backup)"));
      }
      async::detach(sheet->handleDismiss(false));
      break;
    }
    default: break;
  }
}

}  // namespace korvel::screens::entry
