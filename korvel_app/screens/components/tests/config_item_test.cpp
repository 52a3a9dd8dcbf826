// The value-bound settings rows in the kit root over a real container, driven with clicks and
// keys: what reaches the state, what is refused in the dialog, and when a row is made again.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/config_item.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/config_row_driver.h"
#include "korvel_app/screens/components/scaffold/scaffold_parts.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class ConfigItemTest : public ::testing::Test {
 protected:
  ConfigItemTest() : _reduced(brisel::FrameClock::instance().reducedMotion()) {
    brisel::FrameClock::instance().setReducedMotion(true);
    root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    new brisel::ViewScope(root.get(), brisel::ViewFacts{.size = {900, 700}, .isMobile = false});
    page = new ListColumn;
    root->setHome(page);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(900, 700);
    root->show();
    QApplication::setActiveWindow(root.get());
    settle();
  }
  ~ConfigItemTest() override {
    root.reset();
    setConfigItemPages(std::move(_pagesBefore));
    brisel::FrameClock::instance().setReducedMotion(_reduced);
  }

  void settle() { processEventsUntil([] { return false; }, 20ms); }
  template <class W>
  W* place(W* widget) {
    page->addChild(widget);
    settle();
    return widget;
  }
  static void clickTitle(detail::ConfigRowHost* item) { clickConfigRowTitle(item); }
  // The kit's widgets have no meta objects of their own: findChildren cannot tell them apart.
  template <class W>
  static std::vector<W*> kitChildren(QWidget* parent) {
    std::vector<W*> found;
    for (QWidget* w : parent->findChildren<QWidget*>())
      if (auto* k = dynamic_cast<W*>(w)) found.push_back(k);
    return found;
  }
  template <class W>
  W* shown() const {
    return shownBelow<W>(root.get());
  }
  static std::vector<std::string> textsOf(detail::ConfigRowHost* item) { return configRowTexts(item); }
  brisel::InputDialog* openDialog(detail::ConfigRowHost* item) { return openConfigRowDialog(root.get(), item); }
  void submit(brisel::InputDialog* dialog, const QString& text) {
    submitInputDialog(dialog, text);
    settle();
  }
  bool closed(brisel::InputDialog* dialog) { return inputDialogClosed(root.get(), dialog); }
  // Opens the row's page and waits for it to stand.
  template <class View>
  View* openPage(detail::ConfigRowHost* item) {
    clickTitle(item);
    View* view = nullptr;
    processEventsUntil([&] { return (view = shown<View>()) != nullptr; }, 5s);
    settle();
    return view;
  }
  bool pageGone(QWidget* view) {
    QPointer<QWidget> watched(view);
    // Gone once deleted: the navigator takes the next page only after that.
    return processEventsUntil([&] { return !watched; }, 5s);
  }
  // Adds an entry (no `edited`) or edits one through the page's entry sheet.
  void editMapEntry(form::MapEditView* view, std::optional<QString> edited, const QString& key, const QString& value) {
    async::detach(edited ? view->editEntry(*edited) : view->handleAdd());
    form::detail::MapEntryForm* form = nullptr;
    processEventsUntil([&] { return (form = shown<form::detail::MapEntryForm>()) != nullptr; }, 5s);
    ASSERT_NE(form, nullptr);
    form->keyField()->editor()->setText(key);
    form->valueField()->editor()->setText(value);
    form->submit();
    ASSERT_TRUE(processEventsUntil([&] { return !shown<form::detail::MapEntryForm>(); }, 5s));
    // The page takes the entry once the sheet's route has gone, which may be a while after.
    ASSERT_TRUE(processEventsUntil(
        [&] {
          const form::MapEntries map = view->map();
          return std::any_of(map.begin(), map.end(), [&](const auto& entry) { return entry.first == key && entry.second == value; });
        },
        5s));
    settle();
  }
  models::NetworkProps network() { return container.read(providers::networkSettingProvider); }
  models::PatchClashConfig patch() { return container.read(providers::patchClashConfigProvider); }
  void setPatch(const std::function<void(models::PatchClashConfig&)>& change) {
    container.read(providers::patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig p) {
      change(p);
      return p;
    });
  }

  container::ProviderContainer container;
  std::unique_ptr<brisel::BriselApp> root;
  ListColumn* page;

 private:
  bool _reduced;
  ConfigItemPages _pagesBefore = setConfigItemPages({});
};

TEST_F(ConfigItemTest, TheAccountIsStoredTrimmedWithoutColonsAndAColonAloneIsRefusedInTheDialog) {
  auto* item = place(new AuthenticationAccountItem(container));
  EXPECT_EQ(textsOf(item), std::vector<std::string>{"Account"}) << "no subtitle while empty";

  brisel::InputDialog* dialog = openDialog(item);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral(":"));
  EXPECT_FALSE(dialog->isClosed()) << "a colon alone normalises to nothing";
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Account cannot be empty"));
  EXPECT_EQ(network().authentication.username, "");

  submit(dialog, QStringLiteral(" user:name "));
  ASSERT_TRUE(closed(dialog));
  processEventsUntil([&] { return network().authentication.username == "username"; }, 5s);
  EXPECT_EQ(network().authentication.username, "username");
  ASSERT_TRUE(processEventsUntil([&] { return textsOf(item).size() == 2; }, 5s));
  EXPECT_EQ(textsOf(item), (std::vector<std::string>{"Account", "username"}));
}

TEST_F(ConfigItemTest, ADismissedDialogOrATextThatNormalisesToTheCurrentValueChangesNothing) {
  std::vector<QString> changes;
  auto* item = place(new ConfigTextItem(
      container,
      {.selector = [](container::WidgetWatcher&) { return QStringLiteral("eth0"); },
       .title = [](const l10n::AppLocalizations&) { return QStringLiteral("Interface"); },
       .onChanged = [&](container::ProviderContainer&, const QString& value) { changes.push_back(value); }},
      {.maxLength = 64, .normaliser = [](const QString& text) -> std::optional<QString> { return text.trimmed(); }}));

  brisel::InputDialog* dialog = openDialog(item);
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog->route(), Qt::Key_Escape);
  ASSERT_TRUE(closed(dialog));

  dialog = openDialog(item);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("  eth0 "));
  ASSERT_TRUE(closed(dialog));
  EXPECT_TRUE(changes.empty());

  dialog = openDialog(item);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("en1"));
  ASSERT_TRUE(closed(dialog));
  processEventsUntil([&] { return !changes.empty(); }, 5s);
  EXPECT_EQ(changes, std::vector<QString>{QStringLiteral("en1")});
}

TEST_F(ConfigItemTest, EmptyIsRefusedUnlessAllowedAndTheItemsValidatorSeesTheNormalisedText) {
  std::vector<QString> changes;
  std::vector<QString> asked;
  const auto make = [&](bool allowEmpty) {
    return new ConfigTextItem(
        container,
        {.selector = [](container::WidgetWatcher&) { return QStringLiteral("old"); },
         .title = [](const l10n::AppLocalizations&) { return QStringLiteral("Name"); },
         .onChanged = [&](container::ProviderContainer&, const QString& value) { changes.push_back(value); }},
        {.maxLength = 64,
         .validator = [&](const std::optional<QString>& text, const l10n::AppLocalizations&) -> std::optional<QString> {
           asked.push_back(text.value_or(QString()));
           if (text == QStringLiteral("bad")) return QStringLiteral("Not that");
           return std::nullopt;
         },
         .normaliser = [](const QString& text) -> std::optional<QString> { return text.trimmed(); },
         .allowEmpty = allowEmpty});
  };
  auto* strict = place(make(false));
  auto* lenient = place(make(true));

  brisel::InputDialog* dialog = openDialog(strict);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("   "));
  EXPECT_FALSE(dialog->isClosed());
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Name cannot be empty"));
  submit(dialog, QStringLiteral(" bad "));
  EXPECT_FALSE(dialog->isClosed()) << "the validator refuses it";
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Not that"));
  EXPECT_EQ(asked.back(), QStringLiteral("bad"));
  QTest::keyClick(dialog->route(), Qt::Key_Escape);
  ASSERT_TRUE(closed(dialog));
  EXPECT_TRUE(changes.empty()) << "refused texts and the dismissal store nothing";

  dialog = openDialog(lenient);
  ASSERT_NE(dialog, nullptr);
  const std::size_t before = asked.size();
  submit(dialog, QStringLiteral("  "));
  ASSERT_TRUE(closed(dialog));
  // The change is stored once the dialog's route has gone, on a later turn of the loop.
  processEventsUntil([&] { return !changes.empty(); }, 5s);
  EXPECT_EQ(changes, std::vector<QString>{QString()});
  EXPECT_EQ(asked.size(), before) << "an empty text does not reach the validator";
}

TEST_F(ConfigItemTest, SecretsAreMaskedInTheRowHiddenInTheDialogAndStoredTrimmed) {
  auto* item = place(new AuthenticationPasswordItem(container));
  container.read(providers::networkSettingProvider.notifier())->updateState([](models::NetworkProps props) {
    props.authentication.password = std::string("hunter2");
    return props;
  });
  ASSERT_TRUE(processEventsUntil([&] { return textsOf(item).size() == 2; }, 5s));
  EXPECT_NE(textsOf(item)[1].find("\u2022"), std::string::npos);
  EXPECT_EQ(textsOf(item)[1].find("hunter2"), std::string::npos);

  brisel::InputDialog* dialog = openDialog(item);
  ASSERT_NE(dialog, nullptr);
  auto* secret = dynamic_cast<brisel::SecretTextFormField*>(dialog->field());
  ASSERT_NE(secret, nullptr);
  EXPECT_TRUE(secret->isObscured());
  submit(dialog, QStringLiteral(" s3cret "));
  ASSERT_TRUE(closed(dialog));
  // The value is stored once the dialog's answer reaches the row, after the dialog is gone.
  processEventsUntil([&] { return network().authentication.password.reveal() == "s3cret"; }, 5s);
  EXPECT_EQ(network().authentication.password.reveal(), "s3cret");

  auto* controller = place(new ExternalControllerSecretItem(container));
  dialog = openDialog(controller);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QString());
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("External controller secret cannot be empty"));
}

TEST_F(ConfigItemTest, AnInterfaceNameIsStoredTrimmed) {
  auto* item = place(new InterfaceNameItem(container));
  brisel::InputDialog* dialog = openDialog(item);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral(" en 0 "));
  ASSERT_TRUE(closed(dialog));
  processEventsUntil([&] { return patch().interfaceName == "en 0"; }, 5s);
  EXPECT_EQ(patch().interfaceName, "en 0");
}

TEST_F(ConfigItemTest, ASwitchHandsOnTheNegatedValueAndTheRowIsMadeAgainOnlyWhenTheSettingChanges) {
  auto* item = place(new AuthenticationItem(container));
  ListItem* first = item->row();
  ASSERT_NE(first->toggleSwitch(), nullptr);
  EXPECT_FALSE(first->toggleSwitch()->value());
  QTest::mouseClick(first->toggleSwitch(), Qt::LeftButton, {}, first->toggleSwitch()->rect().center());
  EXPECT_TRUE(network().authentication.enable);
  ASSERT_TRUE(processEventsUntil([&] { return item->row() != first; }, 5s));
  EXPECT_TRUE(item->row()->toggleSwitch()->value());

  // A change elsewhere in the same settings leaves the row alone.
  ListItem* second = item->row();
  container.read(providers::networkSettingProvider.notifier())->updateState([](models::NetworkProps props) {
    props.systemProxy = !props.systemProxy;
    return props;
  });
  settle();
  EXPECT_EQ(item->row(), second);

  int flips = 0;
  auto* app = place(appSettingToggleItem(
      container, [](const models::AppSettingProps& s) { return s.autoRun; },
      [](const l10n::AppLocalizations& texts) { return texts.autoRun(); },
      [&](models::AppSettingProps s, bool value) {
        ++flips;
        s.autoRun = value;
        return s;
      }));
  const bool was = container.read(providers::appSettingProvider).autoRun;
  clickTitle(app);
  EXPECT_EQ(flips, 1);
  EXPECT_EQ(container.read(providers::appSettingProvider).autoRun, !was);
}

TEST_F(ConfigItemTest, OptionRowsShowTheirLabelAndOfferOnlyTheirChoices) {
  auto* delay = place(new DelayTestTimeoutItem(container));
  ASSERT_NE(delay->row()->valueText(), nullptr);
  EXPECT_EQ(delay->row()->valueText()->text(), QStringLiteral("8000 ms"));
  clickTitle(delay);
  brisel::AnchoredPopup* popup = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (popup = delay->row()->optionsAnchor()->popup()) != nullptr; }, 5s));
  auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
  std::vector<std::string> labels;
  for (const brisel::PopupMenuItem& entry : menu->state().entries()) labels.push_back(entry.label.toStdString());
  EXPECT_EQ(labels, (std::vector<std::string>{"500 ms", "1000 ms", "2000 ms", "5000 ms", "8000 ms"}));
  settle();
  const std::optional<QRectF> second = menu->rowRect(0, 1);
  ASSERT_TRUE(second);
  QTest::mouseClick(menu, Qt::LeftButton, {}, second->center().toPoint());
  ASSERT_TRUE(processEventsUntil([&] { return container.read(providers::appSettingProvider).delayTestTimeout == 1000; }, 5s));

  auto* stack = place(new TunStackItem(container));
  EXPECT_EQ(stack->row()->valueText()->text(), QStringLiteral("mips"));
  auto* mode = place(new InterfaceNameModeItem(container));
  EXPECT_EQ(mode->row()->valueText()->text(), QStringLiteral("Clear"));
}

TEST_F(ConfigItemTest, AListRowCountsItsEntriesAndHandsOnOnlyADifferentList) {
  QStringList stored;
  std::vector<QStringList> changes;
  auto* item = place(new ConfigListEditItem(
      container, {.selector = [&](container::WidgetWatcher&) { return stored; },
                  .title = [](const l10n::AppLocalizations&) { return QStringLiteral("Skip ports"); },
                  .onChanged = [&](container::ProviderContainer&, const QStringList& list) { changes.push_back(list); },
                  .maxLength = 11,
                  .validator = validatePortRange,
                  .description = [](const l10n::AppLocalizations&) { return QStringLiteral("Ports to skip"); }}));
  EXPECT_EQ(textsOf(item), (std::vector<std::string>{"Skip ports", "None"}));

  stored = {QStringLiteral("443")};
  auto* one = place(new ConfigListEditItem(container, {.selector = [&](container::WidgetWatcher&) { return stored; }}));
  EXPECT_EQ(textsOf(one).back(), "1 item");
  stored = {QStringLiteral("80"), QStringLiteral("443"), QStringLiteral("8000-9000")};
  auto* three = place(new ConfigListEditItem(
      container, {.selector = [&](container::WidgetWatcher&) { return stored; },
                  .title = [](const l10n::AppLocalizations&) { return QStringLiteral("Ports"); },
                  .onChanged = [&](container::ProviderContainer&, const QStringList& list) { changes.push_back(list); },
                  .maxLength = 11,
                  .validator = validatePortRange}));
  EXPECT_EQ(textsOf(three).back(), "3 items");

  // Saved as it came: nothing to hand on. Moved: the new order counts. Left unsaved: nothing.
  form::ListEditView* view = openPage<form::ListEditView>(three);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->values(), std::vector<QString>(stored.begin(), stored.end()));
  view->handleSave();
  ASSERT_TRUE(pageGone(view));
  EXPECT_TRUE(changes.empty()) << "the same entries in the same order";
  view = openPage<form::ListEditView>(three);
  ASSERT_NE(view, nullptr);
  view->handleReorder(0, 1);
  view->handleSave();
  ASSERT_TRUE(pageGone(view));
  view = openPage<form::ListEditView>(three);
  ASSERT_NE(view, nullptr);
  auto* back = view->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(back, nullptr);
  QPoint at = back->rect().center();
  QWidget* target = back;
  while (QWidget* child = target->childAt(at)) {
    at = child->mapFrom(target, at);
    target = child;
  }
  QTest::mouseClick(target, Qt::LeftButton, {}, at);
  ASSERT_TRUE(pageGone(view));
  EXPECT_EQ(changes, (std::vector<QStringList>{{stored[1], stored[0], stored[2]}}));
}

TEST_F(ConfigItemTest, TheHostsRowStoresEveryReturnedMapAndAPolicyRowOnlyADifferentOne) {
  setPatch([](models::PatchClashConfig& p) { p.hosts = Map<std::string, std::string>{{"router.lan", "192.168.1.1"}}; });
  auto* hosts = place(new HostsItem(container));
  EXPECT_EQ(textsOf(hosts), (std::vector<std::string>{"Hosts", "1 item"}));
  form::MapEditView* view = openPage<form::MapEditView>(hosts);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("Hosts"));
  EXPECT_EQ(view->map(), (form::MapEntries{{QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")}}));
  editMapEntry(view, std::nullopt, QStringLiteral("nas.lan"), QStringLiteral("10.0.0.2"));
  view->handleSave();
  ASSERT_TRUE(processEventsUntil([&] { return patch().hosts.size() == 2 && patch().hosts.find("nas.lan"); }, 5s));
  EXPECT_EQ(patch().hosts.begin()->first, "router.lan") << "kept in the page's order";

  Map<std::string, std::string> policies{{"+.example.com", "1.1.1.1"}};
  std::vector<Map<std::string, std::string>> writes;
  QWidget* leading = nullptr;
  auto* policy = place(dynamic_cast<detail::ConfigRowHost*>(policyOverrideItem(
      container,
      {.selector = [&](container::WidgetWatcher&) { return policies; },
       .write = [&](container::ProviderContainer&, const Map<std::string, std::string>& map) { writes.push_back(map); }},
      [](const l10n::AppLocalizations&) { return QStringLiteral("Domains resolved by these servers"); },
      [&] { return leading = new EntryButton([] {}, false); },
      [](const l10n::AppLocalizations&) { return QStringLiteral("Nameserver policy"); })));
  ASSERT_NE(policy, nullptr);
  ASSERT_NE(leading, nullptr);
  EXPECT_LT(leading->mapTo(root.get(), QPoint()).x(), kitChildren<EmojiText>(policy->row()).front()->mapTo(root.get(), QPoint()).x())
      << "the leading view stands before the title";
  view = openPage<form::MapEditView>(policy);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->scaffold()->options().title, QStringLiteral("Nameserver policy"));
  view->handleSave();
  ASSERT_TRUE(pageGone(view));
  EXPECT_TRUE(writes.empty());
  view = openPage<form::MapEditView>(policy);
  ASSERT_NE(view, nullptr);
  editMapEntry(view, QStringLiteral("+.example.com"), QStringLiteral("+.example.com"), QStringLiteral("8.8.8.8"));
  view->handleSave();
  ASSERT_TRUE(processEventsUntil([&] { return writes.size() == 1; }, 5s));
  EXPECT_EQ(writes.front(), (Map<std::string, std::string>{{"+.example.com", "8.8.8.8"}}));
}

TEST_F(ConfigItemTest, ANumberOverrideReadsDecimalOrHexWithinItsBoundsAndNeverReadsEmptyText) {
  std::vector<std::int64_t> writes;
  std::int64_t stored = 53;
  const auto make = [&](bool allowEmpty) {
    return numberOverrideItem(
        container,
        {.selector = [&](container::WidgetWatcher&) { return stored; },
         .write = [&](container::ProviderContainer&, const std::int64_t& value) { writes.push_back(value); }},
        {.minimum = 1, .maximum = 65535, .maxLength = 8}, allowEmpty, {},
        [](const l10n::AppLocalizations&) { return QStringLiteral("Port"); });
  };
  auto* strict = place(make(false));
  EXPECT_EQ(textsOf(strict), (std::vector<std::string>{"Port", "53"}));

  brisel::InputDialog* dialog = openDialog(strict);
  ASSERT_NE(dialog, nullptr);
  const std::pair<const char*, const char*> refused[] = {{"0", "Port must be between 1 and 65535"},
                                                         {"70000", "Port must be between 1 and 65535"},
                                                         {"abc", "Port must be a number"},
                                                         {"", "Port cannot be empty"}};
  for (const auto& [text, message] : refused) {
    submit(dialog, QString::fromLatin1(text));
    EXPECT_FALSE(dialog->isClosed()) << text;
    EXPECT_EQ(dialog->field()->errorText(), QString::fromLatin1(message)) << text;
  }
  for (const char* text : {"443", "+443", "0x1BB"}) {
    submit(dialog, QString::fromLatin1(text));
    ASSERT_TRUE(closed(dialog)) << text;
    dialog = openDialog(strict);
    ASSERT_NE(dialog, nullptr);
  }
  QTest::keyClick(dialog->route(), Qt::Key_Escape);
  ASSERT_TRUE(closed(dialog));
  processEventsUntil([&] { return writes.size() >= 3; }, 5s);
  EXPECT_EQ(writes, (std::vector<std::int64_t>{443, 443, 443}));

  auto* lenient = place(make(true));
  dialog = openDialog(lenient);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QString());
  ASSERT_TRUE(closed(dialog)) << "allowed empty";
  EXPECT_EQ(writes.size(), 3u) << "an empty entry is not read as a number";
}

TEST_F(ConfigItemTest, RowsInASectionTakeTheirPlaceAndAnOverrideRowShowsItsLeadingView) {
  QWidget* leading = nullptr;
  bool value = true;
  auto* toggle = toggleOverrideItem(
      container,
      {.selector = [&](container::WidgetWatcher&) { return value; },
       .write = [&](container::ProviderContainer&, const bool& next) { value = next; }},
      [&] { return leading = new EntryButton([] {}, false); },
      [](const l10n::AppLocalizations&) { return QStringLiteral("IPv6"); });
  auto* text = textOverrideItem(container,
                                {.selector = [](container::WidgetWatcher&) { return std::string("1.1.1.1:53"); },
                                 .write = [](container::ProviderContainer&, const std::string&) {}},
                                {.maxLength = 255, .validator = validateListenAddress}, {},
                                [](const l10n::AppLocalizations&) { return QStringLiteral("Listen"); });
  place(buildListSection({toggle, text}));
  ASSERT_NE(toggle->row()->decoration(), nullptr) << "the row inside the item is the group's row";
  EXPECT_EQ(toggle->row()->position(), brisel::ItemPosition::start);
  EXPECT_EQ(text->row()->position(), brisel::ItemPosition::end);
  ASSERT_NE(leading, nullptr);
  EXPECT_TRUE(leading->isVisible());
  EXPECT_LT(leading->mapTo(root.get(), QPoint()).x(),
            kitChildren<EmojiText>(toggle->row()).front()->mapTo(root.get(), QPoint()).x());
  EXPECT_EQ(kitChildren<EntryButton>(text->row()).size(), 0u) << "without a leading control the row starts with its title";

  QTest::mouseClick(toggle->row()->toggleSwitch(), Qt::LeftButton, {}, toggle->row()->toggleSwitch()->rect().center());
  EXPECT_FALSE(value);

  brisel::InputDialog* dialog = openDialog(text);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("::1:53"));
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Enter an address and port such as 0.0.0.0:1053"));
  QTest::keyClick(dialog->route(), Qt::Key_Escape);
}

TEST_F(ConfigItemTest, ThePortRowShowsTheMixedPortAndOpensThePortFormInASheet) {
  QPointer<QWidget> form;
  setConfigItemPages({.portForm = [&] { return (form = new QWidget).data(); }});
  setPatch([](models::PatchClashConfig& p) { p.mixedPort = 7890; });
  auto* port = place(new PortItem(container));
  EXPECT_EQ(textsOf(port), (std::vector<std::string>{"Port", "7890"}));
  clickTitle(port);
  ASSERT_TRUE(processEventsUntil([&] { return form && form->isVisible(); }, 5s));
}

}  // namespace
}  // namespace korvel::screens
