// The DNS pages over a real container and database, driven with clicks and keys: the keys each
// form offers and how they start, the number, toggle, options and policy entries, and the
// quick edit's text with what it refuses.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/form_fields.h"
#include "brisel_ui/text/text_field.h"
#include "codeloom/code_area.h"
#include "codeloom/controller.h"
#include "korvel_app/models/core_sections.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/tests/database_fixture.h"
#include "korvel_app/screens/components/form/form_page.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/config_row_driver.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/settings/dns/dns_view.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::Dns;
using models::DnsOverrideKey;
using DnsPolicyMap = Map<std::string, std::string>;

constexpr std::int64_t kDnsProfile = 9;

class DnsViewTest : public screens::testing::OverridePageTest {
 protected:
  static void SetUpTestSuite() { tarn::testing::initTarnLib(); }

  DnsViewTest() : OverridePageTest(kDnsProfile) {}

  // Tall enough for every entry of one profile.
  DnsView* showView(DnsView* view) {
    show(view, {900, 2400});
    return view;
  }
  // The entry row of `key` on `view`.
  static detail::ConfigRowHost* entry(DnsView* view, const detail::DnsOverrideSpecPtr& spec, DnsOverrideKey key) {
    const auto keys = spec->keys();
    const auto at = std::find(keys.begin(), keys.end(), key);
    if (at == keys.end()) return nullptr;
    return dynamic_cast<detail::ConfigRowHost*>(view->entryOf(std::size_t(at - keys.begin())));
  }
  // What the row shows as its value: an option's name, else its subtitle.
  static std::string shownValue(detail::ConfigRowHost* row) {
    if (!row || !row->row()) return "(no row)";
    if (row->row()->valueText()) return row->row()->valueText()->text().toStdString();
    const auto texts = configRowTexts(row);
    return texts.size() > 1 ? texts.back() : std::string();
  }
  void setDns(const Dns& dns, std::vector<DnsOverrideKey> keys) {
    models::ProfileOverrides next = overrides();
    next.dns = dns;
    next.dnsOverrideKeys = Set<DnsOverrideKey>(std::move(keys));
    setOverrides(next);
    drain();
  }
  // The profile's overrides as the database holds them.
  std::string storedOverrides() {
    drain();
    return rawOne("SELECT overrides FROM profiles WHERE id = " + std::to_string(kDnsProfile));
  }
};

TEST_F(DnsViewTest, EachFormOffersItsKeysInOrderGroupedInFourSectionsAndAnAddedEntryShowsItsDefault) {
  const auto& all = records::enumValues<DnsOverrideKey>();
  const auto profileSpec = detail::profileDnsOverrideSpec(kDnsProfile);
  EXPECT_EQ(profileSpec->keys(), std::vector<DnsOverrideKey>(all.begin(), all.end()));
  EXPECT_EQ(profileSpec->keys().size(), 31u);
  EXPECT_EQ(detail::patchDnsOverrideSpec()->keys(),
            (std::vector<DnsOverrideKey>{DnsOverrideKey::listen, DnsOverrideKey::ipv6, DnsOverrideKey::preferH3,
                                         DnsOverrideKey::enhancedMode, DnsOverrideKey::fakeIpFilter,
                                         DnsOverrideKey::fakeIpFilterMode, DnsOverrideKey::defaultNameserver,
                                         DnsOverrideKey::nameserver, DnsOverrideKey::fallback,
                                         DnsOverrideKey::proxyServerNameserver, DnsOverrideKey::directNameserver}));
  EXPECT_EQ(profileSpec->quickEdit() != nullptr, true);
  EXPECT_EQ(detail::patchDnsOverrideSpec()->quickEdit(), nullptr);

  // The first and last key of each section, and the rows an added entry shows.
  const auto& texts = l10n::currentAppLocalizations();
  struct Row {
    DnsOverrideKey key;
    const char* section;
    const char* label;
    const char* value;  // null for a switch
  };
  const Row rows[] = {
      {DnsOverrideKey::enable, "Options", "Status", nullptr},
      {DnsOverrideKey::listenRoutingMark, "Options", "Listen routing mark", "0"},
      {DnsOverrideKey::ipv6Timeout, "Options", "IPv6 timeout (ms)", "100"},
      {DnsOverrideKey::cacheAlgorithm, "Options", "Cache algorithm", "lru"},
      {DnsOverrideKey::cacheMaxSize, "Options", "Cache size", "4096"},
      {DnsOverrideKey::enhancedMode, "Options", "DNS mode", "redir-host"},
      {DnsOverrideKey::fakeIpRange, "Fake-IP", "Fake-IP range", "198.18.0.1/16"},
      {DnsOverrideKey::fakeIpFilter, "Fake-IP", "Fake-IP filter", "3 items"},
      {DnsOverrideKey::fakeIpFilterMode, "Fake-IP", "Fake-IP filter mode", "blacklist"},
      {DnsOverrideKey::fakeIpTtl, "Fake-IP", "Fake-IP TTL", "1"},
      {DnsOverrideKey::defaultNameserver, "Nameserver", "Default Nameserver", "4 items"},
      {DnsOverrideKey::nameserverPolicy, "Nameserver", "Nameserver Policy", "None"},
      {DnsOverrideKey::nameserver, "Nameserver", "Nameserver", "2 items"},
      {DnsOverrideKey::directNameserverFollowPolicy, "Nameserver", "Direct Nameserver Follow Policy", nullptr},
      {DnsOverrideKey::fallbackFilterGeoip, "Fallback filter", "GeoIP", nullptr},
      {DnsOverrideKey::fallbackFilterIpcidr, "Fallback filter", "IP-CIDR", "None"},
      {DnsOverrideKey::fallbackFilterDomain, "Fallback filter", "Domain", "None"},
  };
  // The model held other values before: an added entry starts from the default.
  Dns held;
  held.cacheMaxSize = 1;
  held.enhancedMode = models::DnsMode::fakeIp;
  held.fakeIpTtl = 77;
  setDns(held, {});
  auto* view = showView(new DnsView(container, kDnsProfile));
  for (const Row& row : rows) profileSpec->add(container, row.key);
  settleUi();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(profileSpec->sectionOf(row.key, texts).toStdString(), row.section);
    EXPECT_EQ(profileSpec->labelOf(row.key, texts).toStdString(), row.label);
    detail::ConfigRowHost* host = entry(view, profileSpec, row.key);
    ASSERT_NE(host, nullptr);
    if (row.value) {
      EXPECT_EQ(shownValue(host), row.value);
    } else {
      ASSERT_EQ(brisel::childrenOfType<brisel::Switch>(host).size(), 1u);
    }
  }
  EXPECT_EQ(overrides().dns, Dns()) << "every added value at its default";
  EXPECT_EQ(brisel::childrenOfType<brisel::Switch>(entry(view, profileSpec, DnsOverrideKey::fallbackFilterGeoip))
                .front()
                ->value(),
            true);
}

TEST_F(DnsViewTest, TheAllProfilesFormAddsThroughItsSheetAndStoresInThePatch) {
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig config) {
    config.dns.enhancedMode = models::DnsMode::normal;
    config.mixedPort = 7893;
    return config;
  });
  auto* view = showView(new DnsView(container));
  const auto spec = detail::patchDnsOverrideSpec();
  EXPECT_EQ(spec->targetDescription(l10n::currentAppLocalizations()),
            l10n::currentAppLocalizations().dnsOverrideDesc());
  async::detach(view->openAddSheet());
  chooseInAddSheet(QStringLiteral("DNS mode"));
  EXPECT_EQ(patch().dnsOverrideKeys, Set<DnsOverrideKey>{DnsOverrideKey::enhancedMode});
  EXPECT_EQ(patch().dns.enhancedMode, models::DnsMode::redirHost);
  EXPECT_EQ(patch().mixedPort, 7893) << "the rest of the patch kept";
  EXPECT_EQ(shownValue(entry(view, spec, DnsOverrideKey::enhancedMode)), "redir-host");

  // The mode offers three of the four, by the core's names; a choice is stored.
  detail::ConfigRowHost* mode = entry(view, spec, DnsOverrideKey::enhancedMode);
  clickConfigRowTitle(mode);
  brisel::AnchoredPopup* popup = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (popup = mode->row()->optionsAnchor()->popup()) != nullptr; }, 5s));
  auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
  std::vector<std::string> labels;
  for (const brisel::PopupMenuItem& item : menu->state().entries()) labels.push_back(item.label.toStdString());
  EXPECT_EQ(labels, (std::vector<std::string>{"normal", "fake-ip", "redir-host"}));
  settleUi();
  const std::optional<QRectF> fakeIp = menu->rowRect(0, 1);
  ASSERT_TRUE(fakeIp);
  QTest::mouseClick(menu, Qt::LeftButton, {}, fakeIp->center().toPoint());
  ASSERT_TRUE(processEventsUntil([&] { return patch().dns.enhancedMode == models::DnsMode::fakeIp; }, 5s));
}

TEST_F(DnsViewTest, ANumberEntryTakesZeroAndRefusesWhatLiesPastItsRange) {
  setDns(Dns(), {DnsOverrideKey::cacheMaxSize});
  auto* view = showView(new DnsView(container, kDnsProfile));
  detail::ConfigRowHost* size = entry(view, detail::profileDnsOverrideSpec(kDnsProfile), DnsOverrideKey::cacheMaxSize);
  ASSERT_NE(size, nullptr);
  brisel::InputDialog* dialog = openConfigRowDialog(root.get(), size);
  ASSERT_NE(dialog, nullptr);
  submitInputDialog(dialog, QStringLiteral("2147483648"));
  settleUi();
  EXPECT_FALSE(dialog->isClosed());
  EXPECT_EQ(dialog->field()->errorText().value_or(QString()),
            QStringLiteral("Cache size must be between 0 and 2147483647"));
  EXPECT_EQ(overrides().dns.cacheMaxSize, 4096);
  submitInputDialog(dialog, QStringLiteral("0"));
  ASSERT_TRUE(inputDialogClosed(root.get(), dialog));
  EXPECT_EQ(overrides().dns.cacheMaxSize, 0);
  EXPECT_EQ(overrides().dnsOverrideKeys, Set<DnsOverrideKey>{DnsOverrideKey::cacheMaxSize});
}

TEST_F(DnsViewTest, TheGeoIpSwitchKeepsTheOtherFallbackFilterMembers) {
  Dns dns;
  dns.fallbackFilter.geoipCode = "ZZ";
  dns.fallbackFilter.geosite = {"category-example"};
  dns.fallbackFilter.ipcidr = {"240.0.0.0/4"};
  dns.fallbackFilter.domain = {"+.example.com"};
  setDns(dns, {DnsOverrideKey::fallbackFilterGeoip, DnsOverrideKey::fallbackFilterGeoipCode});
  auto* view = showView(new DnsView(container, kDnsProfile));
  detail::ConfigRowHost* geoip =
      entry(view, detail::profileDnsOverrideSpec(kDnsProfile), DnsOverrideKey::fallbackFilterGeoip);
  ASSERT_NE(geoip, nullptr);
  clickConfigRowTitle(geoip);
  settleUi();
  const models::FallbackFilter filter = overrides().dns.fallbackFilter;
  EXPECT_FALSE(filter.geoip);
  EXPECT_EQ(filter.geoipCode, "ZZ");
  EXPECT_EQ(filter.geosite, dns.fallbackFilter.geosite);
  EXPECT_EQ(filter.ipcidr, dns.fallbackFilter.ipcidr);
  EXPECT_EQ(filter.domain, dns.fallbackFilter.domain);
  EXPECT_EQ(overrides().dns.with(&Dns::fallbackFilter, dns.fallbackFilter), dns) << "nothing else changed";
}

TEST_F(DnsViewTest, APolicyOpensTheMapEditorStoresTheReturnedMapAndTravelsAsListsInTheText) {
  setDns(Dns(), {DnsOverrideKey::nameserverPolicy});
  const auto spec = detail::profileDnsOverrideSpec(kDnsProfile);
  auto* view = showView(new DnsView(container, kDnsProfile));
  detail::ConfigRowHost* policy = entry(view, spec, DnsOverrideKey::nameserverPolicy);
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(configRowTexts(policy), (std::vector<std::string>{"Nameserver Policy", "None"}));

  clickConfigRowTitle(policy);
  form::MapEditView* editor = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (editor = shown<form::MapEditView>()) != nullptr; }, 5s));
  settleUi();
  EXPECT_EQ(editor->scaffold()->options().title, QStringLiteral("Nameserver Policy"));
  async::detach(editor->handleAdd());
  form::detail::MapEntryForm* form = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (form = shown<form::detail::MapEntryForm>()) != nullptr; }, 5s));
  settleUi();
  form->keyField()->input()->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(form->keyField()->input(), QStringLiteral("+.example.com"));
  form->valueField()->input()->setFocus(Qt::MouseFocusReason);
  QTest::keyClicks(form->valueField()->input(),
                   QStringLiteral("tls://192.0.2.1, https://dns.example.com/dns-query"));
  form->submit();
  ASSERT_TRUE(processEventsUntil([&] { return !editor->map().empty(); }, 5s));
  editor->handleSave();
  const DnsPolicyMap written{{"+.example.com", "tls://192.0.2.1, https://dns.example.com/dns-query"}};
  ASSERT_TRUE(processEventsUntil([&] { return overrides().dns.nameserverPolicy == written; }, 5s));
  settleUi();
  EXPECT_EQ(configRowTexts(entry(view, spec, DnsOverrideKey::nameserverPolicy)),
            (std::vector<std::string>{"Nameserver Policy", "1 item"}));

  // In the text two servers are a list, and the list comes back as the same one text.
  const Dns stored = overrides().dns;
  const Set<DnsOverrideKey> keys{DnsOverrideKey::nameserverPolicy};
  const Json map = models::overrideMap(stored, keys);
  EXPECT_EQ(map["nameserver-policy"]["+.example.com"],
            Json::array({"tls://192.0.2.1", "https://dns.example.com/dns-query"}));
  const auto* quick = spec->quickEdit();
  const auto parsed = quick->parse(Dns(), quick->toText(stored, keys));
  EXPECT_EQ(parsed.keys, keys);
  EXPECT_EQ(parsed.model.nameserverPolicy, written);
}

TEST_F(DnsViewTest, AQuickEditStoresAListedPolicyAsOneTextAndARefusedOneLeavesTheStoredSectionAsItWas) {
  const auto spec = detail::profileDnsOverrideSpec(kDnsProfile);
  const detail::OverrideGroupOf<DnsOverrideKey, Dns> group(spec);
  group.applyQuickEdit(container, group.quickEditText(container),
                       QStringLiteral("ipv6: true\nnameserver-policy:\n  \"+.example.com\":\n    - tls://192.0.2.1\n"
                                      "    - https://dns.example.com/dns-query\nfallback-filter:\n  geoip: false\n"));
  EXPECT_EQ(overrides().dnsOverrideKeys, (Set<DnsOverrideKey>{DnsOverrideKey::ipv6, DnsOverrideKey::nameserverPolicy,
                                                               DnsOverrideKey::fallbackFilterGeoip}));
  EXPECT_EQ(overrides().dns.nameserverPolicy,
            (DnsPolicyMap{{"+.example.com", "tls://192.0.2.1, https://dns.example.com/dns-query"}}));
  EXPECT_FALSE(overrides().dns.fallbackFilter.geoip);

  const std::string before = storedOverrides();
  const std::pair<const char*, const char*> refused[] = {
      {"geoip: false\n", "Unknown DNS key: geoip"},
      {"fallback-filter: 3\n", "fallback-filter must be a map"},
      {"fallback-filter:\n  code: ZZ\n", "Unknown DNS key: fallback-filter.code"},
      {"- ipv6\n", "The override must be a map of DNS keys"},
  };
  for (const auto& [text, message] : refused) {
    try {
      group.applyQuickEdit(container, group.quickEditText(container), QString::fromLatin1(text));
      ADD_FAILURE() << "taken: " << text;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), message) << text;
    }
  }
  EXPECT_EQ(storedOverrides(), before);

  // On the page: the editor opened from the bar, a refused text asks to discard, and
  // discarding stores nothing.
  auto* view = showView(new DnsView(container, kDnsProfile));
  const QString quickEditTip = l10n::currentAppLocalizations().quickEdit();
  QWidget* quickEdit = nullptr;
  for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(view->scaffold()))
    if (button->data().tooltip == quickEditTip && button->isVisible()) quickEdit = button;
  for (auto* button : brisel::childrenOfType<brisel::StyledButton>(view->scaffold()))
    if ((button->toolTip() == quickEditTip || button->accessibleName() == quickEditTip) && button->isVisible())
      quickEdit = button;
  ASSERT_NE(quickEdit, nullptr) << brisel::childrenOfType<brisel::AppBarActionButton>(view).size() << " bar buttons, "
                                << view->scaffold()->options().actions.size() << " actions";
  clickWhereUserWould(quickEdit);
  EditorPage* editor = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] { return (editor = shown<EditorPage>()) && editor->controller() && editor->editorView()->codeLoom(); },
      5s));
  settleUi();
  QWidget* field = editor->editorView()->codeLoom()->field();
  field->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, QStringLiteral("geoip: false"));
  async::drainMicrotasks();
  settleUi();
  ASSERT_EQ(editor->controller()->text(), QStringLiteral("geoip: false"));
  QWidget* back = editor->scaffold()->appBar()->findChild<brisel::AppBarActionButton*>("leading");
  ASSERT_NE(back, nullptr);
  clickWhereUserWould(back);
  brisel::AlertRoute* alert = standingAlertOver(root.get());
  ASSERT_NE(alert, nullptr) << "the editor " << (shown<EditorPage>() ? "stayed" : "closed");
  const auto question = brisel::childrenOfType<brisel::SelectableText>(alert);
  ASSERT_FALSE(question.empty());
  EXPECT_EQ(question.front()->text(), QStringLiteral("Unknown DNS key: geoip\n\nDiscard the changes?"));
  const auto buttons = brisel::childrenOfType<brisel::TextButton>(alert);
  ASSERT_FALSE(buttons.empty());
  clickWhereUserWould(buttons.back());
  ASSERT_TRUE(processEventsUntil([&] { return !shown<EditorPage>(); }, 5s));
  EXPECT_EQ(storedOverrides(), before);
}

}  // namespace
}  // namespace korvel::screens
