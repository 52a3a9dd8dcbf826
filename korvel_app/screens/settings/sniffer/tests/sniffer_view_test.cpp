// One profile's sniffer page over a real database, driven with clicks and keys: the add sheet's
// sections, a protocol entry and its page (ports and override destination, each changing only
// its own member of its own protocol), removing a protocol, and the quick edit's text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>

#include "brisel_ui/app/app.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_header.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/tests/database_fixture.h"
#include "korvel_app/screens/components/entry_dialog.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "korvel_app/screens/components/tests/config_row_driver.h"
#include "korvel_app/screens/settings/sniffer/sniffer_view.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::ProfileOverrides;
using models::Sniffer;
using models::SnifferConfig;
using models::SnifferOverrideKey;

constexpr std::int64_t kSnifferProfile = 12;

class SnifferViewTest : public providers::testing::NotifierTest {
 protected:
  SnifferViewTest() : _reduced(brisel::FrameClock::instance().reducedMotion()) {
    brisel::FrameClock::instance().setReducedMotion(true);
    runUntilComplete(insertProfile(kSnifferProfile));
    processEventsUntil([&] { return container.read(providers::profileProvider(kSnifferProfile)).has_value(); },
                       korvel::testing::kSafetyTimeout);
  }
  ~SnifferViewTest() override {
    root.reset();
    brisel::FrameClock::instance().setReducedMotion(_reduced);
  }

  // The page on a wide, tall window: the add sheet shows all its rows.
  SnifferView* showPage() {
    auto* view = new SnifferView(container, kSnifferProfile);
    root = std::make_unique<brisel::BriselApp>(nullptr, nullptr);
    new brisel::ViewScope(root.get(), brisel::ViewFacts{.size = {900, 1100}, .isMobile = false});
    root->setHome(view);
    root->setNavigatorKey(&brisel::rootNavigatorKey());
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(900, 1100);
    root->show();
    QApplication::setActiveWindow(root.get());
    settleUi();
    return view;
  }
  void settleUi() {
    processEventsUntil([] { return false; }, 30ms);
    drain();
  }
  template <class W>
  W* shown() const {
    return shownBelow<W>(root.get());
  }

  Sniffer sniffer() { return overrides().sniffer; }
  ProfileOverrides overrides() {
    drain();
    const std::optional<models::Profile> profile = container.read(providers::profileProvider(kSnifferProfile));
    return profile ? profile->overrides : ProfileOverrides();
  }
  void setSniffer(const Sniffer& sniffer, const Set<SnifferOverrideKey>& keys) {
    container.read(providers::profilesProvider.notifier())
        ->updateProfile(kSnifferProfile, [&](const models::Profile& profile) {
          ProfileOverrides next = profile.overrides;
          next.sniffer = sniffer;
          next.snifferOverrideKeys = keys;
          return profile.with(&models::Profile::overrides, next);
        });
    drain();
  }
  static SnifferConfig protocolOf(const Sniffer& sniffer, const char* protocol) {
    return detail::sniffConfigOf(sniffer, protocol);
  }

  // The protocol's entry row on the page.
  static detail::ConfigRowHost* entryOf(SnifferView* view, SnifferOverrideKey key) {
    return dynamic_cast<detail::ConfigRowHost*>(view->entryOf(std::size_t(key)));
  }
  // Taps the entry and waits for its protocol page.
  detail::SniffView* openProtocol(SnifferView* view, SnifferOverrideKey key) {
    detail::ConfigRowHost* entry = entryOf(view, key);
    if (!entry) return nullptr;
    clickConfigRowTitle(entry);
    detail::SniffView* page = nullptr;
    processEventsUntil([&] { return (page = shown<detail::SniffView>()) != nullptr; }, 5s);
    settleUi();
    return page;
  }
  static detail::ConfigRowHost* rowOf(QWidget* item) { return dynamic_cast<detail::ConfigRowHost*>(item); }
  // Picks `label` in the menu of the page's override-destination row.
  void chooseDestination(detail::SniffView* page, const QString& label) {
    detail::ConfigRowHost* item = rowOf(page->destinationItem());
    clickConfigRowTitle(item);
    brisel::AnchoredPopup* popup = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (popup = item->row()->optionsAnchor()->popup()) != nullptr; }, 5s));
    auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
    settleUi();
    const auto& entries = menu->state().entries();
    const auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.label == label; });
    ASSERT_NE(at, entries.end()) << label.toStdString();
    const std::optional<QRectF> rect = menu->rowRect(0, int(at - entries.begin()));
    ASSERT_TRUE(rect);
    QTest::mouseClick(menu, Qt::LeftButton, {}, rect->center().toPoint());
    settleUi();
  }
  // Opens the ports' list page.
  form::ListEditView* openPorts(detail::SniffView* page) {
    clickConfigRowTitle(rowOf(page->portsItem()));
    form::ListEditView* list = nullptr;
    processEventsUntil([&] { return (list = shown<form::ListEditView>()) != nullptr; }, 5s);
    settleUi();
    return list;
  }
  // Types `text` into the list page's add dialog; the dialog, still open when it was refused.
  EntryDialog* typePort(form::ListEditView* list, const QString& text) {
    clickWhereUserWould(list->addAction()->button());
    EntryDialog* dialog = nullptr;
    processEventsUntil([&] { return (dialog = shown<EntryDialog>()) != nullptr; }, 5s);
    settleUi();
    if (!dialog) return nullptr;
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settleUi();
    return dialog;
  }
  // Leaves the list page with its entries.
  void savePorts(form::ListEditView* list) {
    QPointer<QWidget> watched(list);
    list->handleSave();
    ASSERT_TRUE(processEventsUntil([&] { return !watched; }, 5s));
    settleUi();
  }

  std::unique_ptr<brisel::BriselApp> root;

 private:
  bool _reduced;
};

TEST_F(SnifferViewTest, TheAddSheetGroupsOptionsThenProtocolsAndANewProtocolStartsAtTheDefault) {
  // The model holds TLS settings, but TLS is not added.
  Sniffer held;
  held.sniff = {{"TLS", SnifferConfig{.ports = {"8443"}, .overrideDest = false}}};
  setSniffer(held, {});
  SnifferView* view = showPage();

  async::detach(view->openAddSheet());
  form::SelectionSheetBase* sheet = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (sheet = shown<form::SelectionSheetBase>()) != nullptr; }, 5s));
  settleUi();
  // The sheet's rows in list order: a header for each section, then its keys' labels.
  std::vector<QString> rows;
  brisel::BriselListView* list = sheet->list();
  for (std::size_t i = 0; i < list->itemCount(); ++i) {
    QWidget* row = list->rowOf(i);
    if (!row) continue;
    if (brisel::childOfType<brisel::ListHeader>(row)) {
      rows.push_back(QStringLiteral("#"));
      continue;
    }
    const std::vector<EmojiText*> texts = brisel::childrenOfType<EmojiText>(row);
    if (!texts.empty()) rows.push_back(texts.front()->text());
  }
  EXPECT_EQ(rows, (std::vector<QString>{"#", "Status", "Override destination", "Force DNS mapping", "Parse pure IP",
                                        "Force domains", "Skip domains", "Skip source addresses",
                                        "Skip destination addresses", "#", "HTTP", "TLS", "QUIC"}));
  const auto spec = detail::snifferOverrideSpec(kSnifferProfile);
  const auto& texts = l10n::currentAppLocalizations();
  EXPECT_EQ(spec->sectionOf(SnifferOverrideKey::enable, texts), QStringLiteral("Options"));
  EXPECT_EQ(spec->sectionOf(SnifferOverrideKey::sniffQuic, texts), QStringLiteral("Protocols"));

  QWidget* tls = nullptr;
  for (EmojiText* text : brisel::childrenOfType<EmojiText>(sheet))
    if (text->isVisible() && text->text() == QStringLiteral("TLS")) tls = text;
  ASSERT_NE(tls, nullptr);
  clickWhereUserWould(tls);
  ASSERT_TRUE(processEventsUntil([&] { return !shown<form::SelectionSheetBase>(); }, 5s));
  settleUi();

  EXPECT_EQ(overrides().snifferOverrideKeys, Set<SnifferOverrideKey>{SnifferOverrideKey::sniffTls});
  EXPECT_EQ(protocolOf(sniffer(), "TLS"), SnifferConfig{});
  ASSERT_NE(entryOf(view, SnifferOverrideKey::sniffTls), nullptr);
  EXPECT_EQ(configRowTexts(entryOf(view, SnifferOverrideKey::sniffTls)), (std::vector<std::string>{"TLS", "Default"}));

  detail::SniffView* page = openProtocol(view, SnifferOverrideKey::sniffTls);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->scaffold()->options().title, QStringLiteral("TLS"));
  EXPECT_EQ(configRowTexts(rowOf(page->portsItem())), (std::vector<std::string>{"Ports", "Default"}));
  EXPECT_EQ(rowOf(page->destinationItem())->row()->valueText()->text(), QStringLiteral("Default"));
}

TEST_F(SnifferViewTest, TheProtocolPageChangesOnlyItsOwnMemberOfItsOwnProtocol) {
  Sniffer seeded;
  const SnifferConfig http{.ports = {"80"}, .overrideDest = true};
  seeded.sniff = {{"HTTP", http}, {"TLS", SnifferConfig{.ports = {"443"}}}};
  const Set<SnifferOverrideKey> keys{SnifferOverrideKey::sniffHttp, SnifferOverrideKey::sniffTls};
  setSniffer(seeded, keys);
  SnifferView* view = showPage();
  EXPECT_EQ(configRowTexts(entryOf(view, SnifferOverrideKey::sniffTls)), (std::vector<std::string>{"TLS", "1 item"}));
  detail::SniffView* page = openProtocol(view, SnifferOverrideKey::sniffTls);
  ASSERT_NE(page, nullptr);

  // Ports: a bad entry is refused in the dialog; the list replaces the ports.
  form::ListEditView* list = openPorts(page);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->scaffold()->options().title, QStringLiteral("Ports"));
  const QString portTip = QStringLiteral("Enter a port or a range such as 443 or 8000-9000");
  // A comma splits the entry in two, which one entry may not hold.
  for (const auto& [typed, message] : {std::pair{QStringLiteral("65536"), portTip},
                                       std::pair{QStringLiteral("8000-"), portTip},
                                       std::pair{QStringLiteral("80,443"), QStringLiteral("Value must be a single item")}}) {
    EntryDialog* dialog = typePort(list, typed);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << typed.toStdString();
    EXPECT_EQ(dialog->field()->errorText(), message) << typed.toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !shown<EntryDialog>(); }, 5s));
  }
  // Typed past its 11 characters, the entry keeps the first 11.
  typePort(list, QStringLiteral("10000-200009"));
  ASSERT_TRUE(processEventsUntil([&] { return !shown<EntryDialog>(); }, 5s));
  typePort(list, QStringLiteral("8000-9000"));
  ASSERT_TRUE(processEventsUntil([&] { return list->values().size() == 3; }, 5s));
  EXPECT_EQ(list->values(), (std::vector<QString>{"443", "10000-20000", "8000-9000"}));
  savePorts(list);
  EXPECT_EQ(protocolOf(sniffer(), "TLS").ports, (List<std::string>{"443", "10000-20000", "8000-9000"}));
  EXPECT_EQ(configRowTexts(rowOf(page->portsItem())), (std::vector<std::string>{"Ports", "3 items"}));

  // The destination: each choice stores its value; "Default" leaves none; the ports stay.
  struct Choice {
    QString label;
    std::optional<bool> stored;
  };
  for (const Choice& c : {Choice{"Enabled", true}, Choice{"Disabled", false}, Choice{"Default", std::nullopt}}) {
    chooseDestination(page, c.label);
    EXPECT_EQ(protocolOf(sniffer(), "TLS").overrideDest, c.stored) << c.label.toStdString();
    EXPECT_EQ(protocolOf(sniffer(), "TLS").ports.size(), 3u) << c.label.toStdString();
    EXPECT_EQ(rowOf(page->destinationItem())->row()->valueText()->text(), c.label);
  }

  // The other protocols and settings are as they were.
  const Sniffer after = sniffer();
  EXPECT_EQ(protocolOf(after, "HTTP"), http);
  EXPECT_EQ(after.sniff.find("QUIC"), nullptr);
  EXPECT_EQ(after.with(&Sniffer::sniff, seeded.sniff), seeded);
  EXPECT_EQ(overrides().snifferOverrideKeys, keys);
}

TEST_F(SnifferViewTest, EmptiedPortsKeepTheProtocolAndRemovingItResetsIt) {
  Sniffer seeded;
  seeded.sniff = {{"QUIC", SnifferConfig{.ports = {"443"}, .overrideDest = true}}};
  setSniffer(seeded, {SnifferOverrideKey::sniffQuic});
  SnifferView* view = showPage();
  detail::SniffView* page = openProtocol(view, SnifferOverrideKey::sniffQuic);
  ASSERT_NE(page, nullptr);

  form::ListEditView* list = openPorts(page);
  ASSERT_NE(list, nullptr);
  list->selectAll();
  settleUi();
  async::detach(list->deleteSelected());
  brisel::AlertRoute* alert = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (alert = shown<brisel::AlertRoute>()) && !alert->isClosing(); }, 5s));
  settleUi();
  bool pressed = false;
  for (auto* button : brisel::childrenOfType<brisel::TextButton>(alert))
    if (button->text() == QStringLiteral("Delete")) {
      clickWhereUserWould(button);
      pressed = true;
    }
  ASSERT_TRUE(pressed);
  ASSERT_TRUE(processEventsUntil([&] { return list->values().empty(); }, 5s));
  savePorts(list);

  EXPECT_EQ(overrides().snifferOverrideKeys, Set<SnifferOverrideKey>{SnifferOverrideKey::sniffQuic});
  EXPECT_EQ(protocolOf(sniffer(), "QUIC"), (SnifferConfig{.ports = {}, .overrideDest = true}));
  EXPECT_EQ(configRowTexts(rowOf(page->portsItem())), (std::vector<std::string>{"Ports", "Default"}));

  // Back on the sniffer page, the entry's remove control takes it out and resets it.
  auto* back = page->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(back, nullptr);
  clickWhereUserWould(back);
  ASSERT_TRUE(processEventsUntil([&] { return !shown<detail::SniffView>(); }, 5s));
  settleUi();
  detail::ConfigRowHost* entry = entryOf(view, SnifferOverrideKey::sniffQuic);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(configRowTexts(entry), (std::vector<std::string>{"QUIC", "Default"}));
  const std::vector<EntryButton*> remove = brisel::childrenOfType<EntryButton>(entry);
  ASSERT_FALSE(remove.empty());
  clickWhereUserWould(remove.front()->button());
  settleUi();
  EXPECT_TRUE(overrides().snifferOverrideKeys.empty());
  EXPECT_EQ(protocolOf(sniffer(), "QUIC"), SnifferConfig{});
}

TEST_F(SnifferViewTest, TheQuickEditReadsProtocolNamesInAnyCaseAndAFailedTextStoresNothing) {
  Sniffer seeded;
  seeded.enable = true;
  seeded.sniff = {{"TLS", SnifferConfig{.ports = {"443"}}}};
  setSniffer(seeded, {SnifferOverrideKey::enable, SnifferOverrideKey::sniffTls});
  const detail::OverrideGroupOf<SnifferOverrideKey, Sniffer> group(detail::snifferOverrideSpec(kSnifferProfile));

  // Only what is set is written: TLS has no override destination.
  const QString initial = group.quickEditText(container);
  EXPECT_TRUE(initial.contains(QStringLiteral("enable: true"))) << initial.toStdString();
  EXPECT_TRUE(initial.contains(QStringLiteral("TLS"))) << initial.toStdString();
  EXPECT_FALSE(initial.contains(QStringLiteral("override-destination"))) << initial.toStdString();

  struct Failure {
    const char* text;
    const char* message;
  };
  const ProfileOverrides before = overrides();
  for (const Failure& f : {Failure{"sniff: 3\n", "sniff must be a map"},
                           Failure{"sniff: {ftp: {ports: [21]}}\n", "Unknown sniffer key: sniff.FTP"},
                           Failure{"sniffing: [tls]\n", "Unknown sniffer key: sniffing"}}) {
    try {
      group.applyQuickEdit(container, initial, QString::fromLatin1(f.text));
      ADD_FAILURE() << f.text;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(overrides(), before) << f.text;
  }

  // Lower-case "http" is HTTP; TLS and the switch, gone from the text, are removed and reset.
  group.applyQuickEdit(container, initial, QStringLiteral("sniff:\n  http:\n    ports: [80, 8080]\n"));
  EXPECT_EQ(overrides().snifferOverrideKeys, Set<SnifferOverrideKey>{SnifferOverrideKey::sniffHttp});
  EXPECT_EQ(protocolOf(sniffer(), "HTTP").ports, (List<std::string>{"80", "8080"}));
  EXPECT_EQ(protocolOf(sniffer(), "TLS"), SnifferConfig{});
  EXPECT_FALSE(sniffer().enable);
}

}  // namespace
}  // namespace korvel::screens
