// The inline address, the IP-quality sheet and its "Hide IP" switch over the fixture's quality
// cache and a counting lookup, driven with real clicks.

#include "korvel_app/screens/dashboard/widgets/ip_quality_sheet.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <memory>
#include <optional>
#include <string>

#include "brisel_ui/colour/color_scheme.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/ip_quality.h"
#include "korvel_app/screens/components/ip_quality_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/current_outbound_card.h"
#include "platform/async/completer.h"
#include "platform/records/enums.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace ip_quality_sheet_test {

using namespace std::chrono_literals;
using models::IpQuality;
using models::IpQualitySource;
using models::IpQualitySourceStatus;
using models::IpType;
using providers::IpQualityAttempt;

const std::string kIp = "203.0.113.7";

// What the fake lookup answers; shared with the coroutines it starts.
struct LookupScript {
  int calls = 0;
  std::optional<IpQuality> quality;
  std::vector<IpQualityAttempt> failures;
  std::optional<async::Completer<IpQuality>> gate;
};

QCoro::Task<IpQuality> scriptedLookup(std::shared_ptr<LookupScript> script, std::string ip) {
  ++script->calls;
  IpQuality found;
  if (script->gate) {
    auto waiting = script->gate->future();
    found = co_await std::move(waiting);
  } else if (script->quality) {
    found = *script->quality;
  } else {
    throw providers::IpQualityLookupException(script->failures);
  }
  found.ip = ip;
  co_return found;
}

class IpQualityViewsTest : public cards_fixture::DashboardCardsTest {
 protected:
  IpQualityViewsTest() {
    fixture.setIpQualityLookup(
        [script = script](std::string ip, http::CancelToken) { return scriptedLookup(script, std::move(ip)); });
  }

  detail::IpQualitySheet& showSheet() {
    sheet = place(new detail::IpQualitySheet(fixture.container(), QString::fromStdString(kIp)), QRect(0, 0, 480, 760));
    return *sheet;
  }
  void hideIp(bool on) {
    fixture.container()
        .read(providers::appSettingProvider.notifier())
        ->updateState([on](models::AppSettingProps props) {
          props.hideIp = on;
          return props;
        });
    settle();
  }
  bool hidden() { return fixture.container().read(providers::appSettingProvider).hideIp; }
  const brisel::ColorScheme& scheme() { return brisel::Theme::colorSchemeOf(*sheetScope()); }
  brisel::ScopeWatcher* sheetScope() {
    if (!scope) scope = new brisel::ScopeWatcher(root->home(), [] {});
    return scope;
  }
  QString value(const QString& label) {
    const auto* row = sheet->detail()->row(label);
    return row ? row->value : QStringLiteral("<no row>");
  }
  std::optional<double> placeholder(const QString& label) {
    const auto* row = sheet->detail()->row(label);
    return row ? row->placeholder : std::nullopt;
  }
  bool settledQuality(const std::string& ip = kIp) {
    return settleUntil([&] { return !fixture.container().read(providers::ipQualityProvider(ip)).isLoading(); });
  }
  brisel::AppBarActionButton* checkAgainButton() {
    for (auto* button : brisel::childrenOfType<brisel::AppBarActionButton>(sheet->scaffold()->actionRow()))
      if (button->data().tooltip == QStringLiteral("Check again")) return button;
    return nullptr;
  }

  std::shared_ptr<LookupScript> script = std::make_shared<LookupScript>();
  detail::IpQualitySheet* sheet = nullptr;
  brisel::ScopeWatcher* scope = nullptr;
};

// The address takes its verdict's colour over the given one: a data centre keeps it, a Tor exit
// or an abuser is in the error colour whatever its type, a clean home line in the success colour.
TEST_F(IpQualityViewsTest, TheAddressTakesItsLevelsColour) {
  const brisel::Color given(0xff123456);
  struct Case {
    IpQuality quality;
    std::optional<brisel::Color> (*expected)(const brisel::ColorScheme&);
  };
  const Case cases[] = {
      {{.type = IpType::hosting, .isProxy = true, .isVpn = true},
       [](const brisel::ColorScheme&) -> std::optional<brisel::Color> { return std::nullopt; }},
      {{.type = IpType::hosting, .isTor = true},
       [](const brisel::ColorScheme& s) -> std::optional<brisel::Color> { return s.error; }},
      {{.type = IpType::residential, .isAbuser = true},
       [](const brisel::ColorScheme& s) -> std::optional<brisel::Color> { return s.error; }},
      {{.type = IpType::mobile},
       [](const brisel::ColorScheme& s) -> std::optional<brisel::Color> { return s.success(); }},
  };
  showRoot();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality.toString());
    // An address of its own each time: an answer is stored for the next watcher.
    const std::string ip = "198.51.100." + std::to_string(++n);
    script->quality = c.quality;
    auto* text =
        place(new IpQualityText(fixture.container(), QString::fromStdString(ip), brisel::TextStyle{.color = given}),
              QRect(16, 16, 200, 40));
    ASSERT_TRUE(settledQuality(ip));
    settle();
    EXPECT_EQ(text->shownStyle().color, c.expected(scheme()).value_or(given));
  }
}

// Hidden, the address reads "*****" in the monospace face in the card, in its tooltip and in the
// sheet's own row, whose tap still copies the real address; the card's tap opens the sheet of
// the real address.
TEST_F(IpQualityViewsTest, HiddenAddressesShowStarsButCopyAndOpenTheRealOne) {
  script->quality = IpQuality{.type = IpType::residential, .organization = "Home ISP"};
  fixture.core().answer(core::CoreMethod::probeOutboundIp,
                        R"({"url": "https://www.cloudflare.com/cdn-cgi/trace", "body": "ip=203.0.113.7\nloc=NL\n",
                            "chains": ["DIRECT"], "core-epoch": 1, "route-version": 1, "hits": [], "node-hits": []})");
  auto* card = place(new CurrentOutboundCard(fixture.container()), QRect(16, 96, 560, 196));
  ASSERT_TRUE(settleUntil([&] { return card->reading().quality.has_value(); }));
  hideIp(true);
  ASSERT_NE(card->addressView(), nullptr);
  for (IpQualityText* text : {card->addressView()}) {
    EXPECT_EQ(text->shownText(), "*****");
    EXPECT_EQ(text->tooltip()->message(), "*****");
    EXPECT_EQ(text->shownStyle().fontFamily, "JetBrainsMono");
    EXPECT_EQ(text->accessibleName(), "*****");
  }

  click(card->addressButton());
  settle(600ms);
  auto* opened = brisel::childOfType<detail::IpQualitySheet>(root.get());
  ASSERT_NE(opened, nullptr) << "a tap on the address opens its sheet";
  EXPECT_EQ(opened->detail()->address()->ip().toStdString(), kIp);

  showSheet();
  IpQualityText* address = sheet->detail()->address();
  EXPECT_EQ(address->shownText(), "*****");
  EXPECT_EQ(address->shownStyle().fontFamily, "JetBrainsMono");
  QGuiApplication::clipboard()->clear();
  click(sheet->detail()->row("IP address")->view, QPoint(24, sheet->detail()->row("IP address")->view->height() / 2));
  settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kIp);

  hideIp(false);
  EXPECT_EQ(address->shownText().toStdString(), kIp);
  EXPECT_NE(address->shownStyle().fontFamily, "JetBrainsMono");
  EXPECT_EQ(card->addressView()->tooltip()->message().toStdString(), kIp);
}

// While the lookup runs every value is a placeholder of its width and the action is busy; the
// result fills them: no organisation but ASN 13335 is "—" here and "AS13335" in the card.
TEST_F(IpQualityViewsTest, TheSheetShowsPlaceholdersThenTheResult) {
  script->gate.emplace();
  fixture.core().answer(core::CoreMethod::probeOutboundIp,
                        R"({"url": "https://www.cloudflare.com/cdn-cgi/trace", "body": "ip=203.0.113.7\nloc=NL\n",
                            "chains": ["DIRECT"], "core-epoch": 1, "route-version": 1, "hits": [], "node-hits": []})");
  auto* card = place(new CurrentOutboundCard(fixture.container()), QRect(16, 96, 560, 196));
  showSheet();
  EXPECT_TRUE(sheet->checking());
  ASSERT_NE(checkAgainButton(), nullptr);
  EXPECT_TRUE(checkAgainButton()->data().isLoading);
  EXPECT_EQ(sheet->detail()->sectionTitles(), (QStringList{"Basic info", "Network", "Other"}));
  const std::pair<const char*, double> placeholders[] = {{"Level", 40},         {"Type", 64}, {"Flags", 40},
                                                         {"Organization", 120}, {"ASN", 56},  {"Answered by", 72}};
  for (const auto& [label, width] : placeholders) EXPECT_EQ(placeholder(label), width) << label;

  script->gate->complete(IpQuality{
      .source = IpQualitySource::ipApiIs, .type = IpType::residential, .asn = 13335, .isVpn = true, .isTor = true});
  ASSERT_TRUE(settledQuality());
  settle();
  EXPECT_FALSE(sheet->checking());
  EXPECT_FALSE(checkAgainButton()->data().isLoading);
  EXPECT_EQ(value("IP address").toStdString(), kIp);
  EXPECT_EQ(value("Level"), "Risky");
  EXPECT_EQ(value("Type"), "Residential");
  EXPECT_EQ(value("Flags"), "Tor, VPN");
  EXPECT_EQ(value("Organization"), "—");
  EXPECT_EQ(value("ASN"), "AS13335");
  EXPECT_EQ(value("Answered by"), "ipapi.is");
  auto* level = brisel::childOfType<detail::RecordStyledText>(sheet->detail()->row("Level")->view);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(card->organizationShown(), "AS13335");
  EXPECT_EQ(card->chipTexts(), (QStringList{"Residential", "Quality Risky"}));
  EXPECT_EQ(card->addressView()->shownStyle().color, scheme().error);
}

// A lookup in which no source answered lists each source with its reason, and only the failed
// type above; the network section is left out.
TEST_F(IpQualityViewsTest, AFailedLookupListsEverySourceWithItsStatus) {
  for (IpQualitySource source : records::enumValues<IpQualitySource>())
    script->failures.push_back({source, IpQualitySourceStatus::timeout});
  showSheet();
  ASSERT_TRUE(settledQuality());
  settle();
  EXPECT_EQ(sheet->detail()->sectionTitles(), (QStringList{"Basic info", "Sources", "Other"}));
  EXPECT_EQ(value("Type"), "Couldn't determine the IP type");
  EXPECT_EQ(value("Level"), "<no row>");
  QStringList sources;
  for (const auto& row : sheet->detail()->rows()) {
    if (row.section != "Sources") continue;
    sources << row.label;
    EXPECT_EQ(row.value, "Timeout") << row.label.toStdString();
  }
  EXPECT_EQ(sources, (QStringList{"ident.me", "ip-api.com", "IPQuery", "IPLocate", "proxycheck.io", "ipapi.is"}));
}

// "Check again" on a stored answer goes to the network instead of reading the row again, and
// is busy until the new answer is in.
TEST_F(IpQualityViewsTest, CheckAgainSkipsTheStoredAnswer) {
  database::Database* db = fixture.container().read(providers::ipQualityDatabaseProvider);
  const IpQuality stored{
      .ip = kIp, .source = IpQualitySource::identMe, .type = IpType::hosting, .organization = "Stored Hosting"};
  korvel::testing::runUntilComplete(db->ipQualitiesDao().saveQuality(stored, db->now(), std::chrono::hours(72)));
  showSheet();
  ASSERT_TRUE(settledQuality());
  settle();
  EXPECT_EQ(value("Organization"), "Stored Hosting");
  EXPECT_EQ(script->calls, 0) << "a young stored answer is served";

  script->gate.emplace();
  click(checkAgainButton()->button());
  settle();
  EXPECT_EQ(script->calls, 1);
  EXPECT_TRUE(sheet->checking());
  EXPECT_TRUE(checkAgainButton()->data().isLoading);
  EXPECT_EQ(value("Organization"), "Stored Hosting") << "the last answer stays while the new one comes";
  sheet->checkAgain();
  settle();
  EXPECT_EQ(script->calls, 1) << "no second lookup while one runs";

  script->gate->complete(
      IpQuality{.source = IpQualitySource::ipQuery, .type = IpType::business, .organization = "Fresh Business"});
  ASSERT_TRUE(settledQuality());
  settle();
  EXPECT_EQ(value("Organization"), "Fresh Business");
  EXPECT_EQ(value("Answered by"), "IPQuery");
  EXPECT_FALSE(sheet->checking());
}

// The switch writes its new value; a tap elsewhere on the row writes the opposite of the
// current one.
TEST_F(IpQualityViewsTest, HideIpSwitchAndRowWriteTheSetting) {
  script->quality = IpQuality{.type = IpType::residential};
  showSheet();
  ASSERT_TRUE(settledQuality());
  settle();
  ASSERT_FALSE(hidden());
  ListItem* row = sheet->detail()->hideIpItem()->row();
  ASSERT_NE(row->toggleSwitch(), nullptr);
  click(row->toggleSwitch());
  settle(300ms);
  EXPECT_TRUE(hidden());
  EXPECT_EQ(sheet->detail()->address()->shownText(), "*****");
  row = sheet->detail()->hideIpItem()->row();
  click(row, QPoint(40, row->height() / 2));
  settle(300ms);
  EXPECT_FALSE(hidden());
  EXPECT_EQ(sheet->detail()->address()->shownText().toStdString(), kIp);
}

}  // namespace ip_quality_sheet_test
}  // namespace korvel::screens
