// The current outbound card over the fixture's probe and quality lookup, driven with real
// clicks on its country badge.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/status/loading.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/outbound_ip.h"
#include "korvel_app/screens/dashboard/start_toggle.h"
#include "korvel_app/screens/components/tests/language_switch.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/current_outbound_card.h"
#include "platform/async/completer.h"

namespace korvel::screens {
namespace current_outbound_card_test {

using namespace std::chrono_literals;
using core::CoreMethod;
using models::IpQuality;
using models::IpType;
using models::ProbePhase;

std::string traceAnswer(const std::string& ip, const std::string& country) {
  return R"({"url": "https://www.cloudflare.com/cdn-cgi/trace", "body": "ip=)" + ip + R"(\nloc=)" + country +
         R"(\n", "chains": ["DIRECT"], "core-epoch": 1, "route-version": 1, "hits": [], "node-hits": []})";
}
constexpr const char* kFailedAnswer =
    R"({"url": "", "body": "", "chains": ["DIRECT"], "core-epoch": 1, "route-version": 1, "error": "no answer"})";

class CurrentOutboundCardTest : public cards_fixture::DashboardCardsTest {
 protected:
  CurrentOutboundCardTest() {
    fixture.setIpQualityLookup([this](std::string ip, http::CancelToken) { return lookUp(std::move(ip)); });
  }

  CurrentOutboundCard& show(DashboardDensity density = DashboardDensity::standard) {
    card = place(new CurrentOutboundCard(fixture.container()), QRect(16, 96, 560, 196), density);
    return *card;
  }
  void answerProbe(const std::string& answer) {
    fixture.core().answer(CoreMethod::probeOutboundIp, answer.c_str());
  }
  std::size_t probes() { return fixture.core().count(CoreMethod::probeOutboundIp); }
  void clickBadge() {
    click(card->countryBadge());
    settle();
  }
  void setRunTime(std::optional<std::int64_t> ms) {
    fixture.container().read(providers::runTimeProvider.notifier())->setValue(ms);
    settle();
  }

  QCoro::Task<IpQuality> lookUp(std::string ip) {
    ++lookups;
    if (gate) {
      auto waiting = gate->future();
      IpQuality found = co_await std::move(waiting);
      found.ip = ip;
      co_return found;
    }
    if (!quality) throw providers::IpQualityLookupException({});
    IpQuality found = *quality;
    found.ip = ip;
    co_return found;
  }

  CurrentOutboundCard* card = nullptr;
  std::optional<IpQuality> quality;
  std::optional<async::Completer<IpQuality>> gate;
  int lookups = 0;
};

// Probing shows placeholders and a turning badge that ignores taps; the address comes, then
// its quality; the badge then turns on to the next quarter turn and stops there.
TEST_F(CurrentOutboundCardTest, ProbingTurnsTheBadgeUntilAddressAndQualityAreIn) {
  fixture.core().hold(CoreMethod::probeOutboundIp);
  gate.emplace();
  show();
  EXPECT_EQ(card->reading().phase, ProbePhase::probing);
  EXPECT_TRUE(card->reading().spinning);
  EXPECT_EQ(card->addressText(), "");
  EXPECT_TRUE(card->chipTexts().isEmpty()) << "two placeholder pills, no chip";
  EXPECT_EQ(card->organizationShown(), "");
  settle(300ms);
  EXPECT_GT(card->badgeTurns(), 0.1);
  clickBadge();
  EXPECT_EQ(probes(), 1u) << "a turning badge is no button";

  answerProbe(traceAnswer("203.0.113.7", "nl"));
  fixture.core().release(CoreMethod::probeOutboundIp);
  settle();
  EXPECT_EQ(card->addressText(), "203.0.113.7");
  EXPECT_TRUE(card->reading().qualityLoading);
  EXPECT_TRUE(card->reading().spinning);
  EXPECT_TRUE(card->chipTexts().isEmpty());

  // 300 + 16 ms into the second turn's 1500: the rest ends at the next quarter.
  settle(1500ms - 300ms + 16ms * 30);
  const double turnedTo = card->badgeTurns();
  ASSERT_GT(std::fmod(turnedTo * 4, 1.0), 0.05);
  gate->complete(IpQuality{.type = IpType::hosting, .asn = 13335, .isProxy = true});
  ASSERT_TRUE(settleUntil([&] { return !card->reading().spinning; }));
  EXPECT_FALSE(card->reading().spinning);
  EXPECT_EQ(card->chipTexts(), (QStringList{"Data center", "Quality Normal"}));
  EXPECT_EQ(card->organizationShown(), "AS13335");
  const double target = std::ceil(turnedTo * 4) / 4;
  settle(48ms);
  EXPECT_GT(card->badgeTurns(), turnedTo) << "it does not stop at once";
  settle(1500ms);
  EXPECT_NEAR(card->badgeTurns(), target == 1 ? 0 : target, 1e-9);
}

// The chip of an unknown type speaks the language switched to, as every text of the card.
TEST_F(CurrentOutboundCardTest, TheUnknownTypeChipFollowsEachLanguage) {
  fixture.container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::disconnected);
  show();
  ASSERT_EQ(card->chipTexts(), QStringList{"Unknown type"});
  LanguageSwitch language(*root);
  const std::pair<const char*, const char*> kChips[] = {
      {"zh_CN", "未知类型"}, {"fr", "Type inconnu"}, {"es", "Tipo desconocido"}, {"ru", "Неизвестный тип"},
      {"ja", "不明な種類"},  {"ko", "알 수 없는 유형"}, {"en", "Unknown type"}};
  for (const auto& [locale, chip] : kChips) {
    language.to(locale);
    settle();
    EXPECT_EQ(card->chipTexts(), QStringList{QString::fromUtf8(chip)}) << locale;
  }
}

// After each change of language the cells' labels take the room their new texts need, as a card
// made in that language gives them, instead of the old texts' width.
TEST_F(CurrentOutboundCardTest, TheCellsLabelsTakeTheirNewWidthAfterAChangeOfLanguage) {
  show();
  LanguageSwitch language(*root);
  for (const char* locale : {"fr", "ru", "es", "ja", "en"}) {
    language.to(locale);
    settle();
    const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
    for (const QString& label : {texts.runTime(), texts.ipOrganization()}) {
      const brisel::StyledText* shown = nullptr;
      for (const brisel::StyledText* text : brisel::childrenOfType<brisel::StyledText>(card))
        if (text->isVisible() && text->text() == label) shown = text;
      ASSERT_NE(shown, nullptr) << locale << " " << label.toStdString();
      EXPECT_GE(shown->width(), shown->sizeHint().width()) << locale << " " << label.toStdString() << " is cut";
    }
  }
}

// Without the core nothing probes, so no address can come: the card shows its empty state at
// rest (no skeletons, a still badge) and probes once the core is there.
TEST_F(CurrentOutboundCardTest, WithoutTheCoreTheCardRestsInItsEmptyStateUntilTheCoreComes) {
  fixture.container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::disconnected);
  answerProbe(traceAnswer("203.0.113.7", "NL"));
  show();
  EXPECT_TRUE(card->reading().unavailable);
  EXPECT_FALSE(card->reading().spinning);
  EXPECT_EQ(card->addressText(), "—");
  EXPECT_EQ(card->chipTexts(), QStringList{"Unknown type"});
  EXPECT_EQ(card->organizationShown(), "—");
  for (const brisel::SkeletonPill* pill : brisel::childrenOfType<brisel::SkeletonPill>(card))
    EXPECT_FALSE(pill->isVisible() && pill->isPulsing()) << "no pulse for a value that cannot come";
  settle(300ms);
  EXPECT_EQ(card->badgeTurns(), 0);
  EXPECT_EQ(probes(), 0u);

  fixture.container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
  ASSERT_TRUE(settleUntil([&] { return card->addressText() == "203.0.113.7"; }));
  EXPECT_FALSE(card->reading().unavailable);
}

// A core lost while its probe is on its way: that answer cannot come either, so the card comes
// to rest in its empty state rather than turning and shimmering for good.
TEST_F(CurrentOutboundCardTest, ACoreLostWhileProbingLeavesTheCardAtRest) {
  fixture.core().hold(CoreMethod::probeOutboundIp);
  show();
  ASSERT_EQ(card->reading().phase, ProbePhase::probing);
  ASSERT_TRUE(card->reading().spinning);
  fixture.container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::disconnected);
  settle();
  EXPECT_TRUE(card->reading().unavailable);
  EXPECT_FALSE(card->reading().spinning);
  EXPECT_EQ(card->addressText(), "—");
  EXPECT_EQ(card->organizationShown(), "—");
  settle(1600ms);
  const double rested = card->badgeTurns();
  settle(500ms);
  EXPECT_EQ(card->badgeTurns(), rested) << "the badge stops";
  // The held probe ends before the test does, as the core's own end would end it.
  fixture.core().release(CoreMethod::probeOutboundIp);
  settle();
}

// The pills that pulse on the card now.
int pulsingPills(const CurrentOutboundCard& card) {
  int pulsing = 0;
  for (const brisel::SkeletonPill* pill : brisel::childrenOfType<brisel::SkeletonPill>(&card))
    if (pill->isVisible() && pill->isPulsing()) ++pulsing;
  return pulsing;
}

// While the core's first route answer is on its way the address waits in its skeleton; once
// the watch has failed nothing is asked for until a retry gets through, so the card rests in
// its empty state, and probes when one does.
TEST_F(CurrentOutboundCardTest, AFailedRouteWatchLeavesTheCardAtRestUntilARetryGetsThrough) {
  answerProbe(traceAnswer("203.0.113.7", "NL"));
  fixture.core().hold(CoreMethod::routeWatch);
  show();
  settle(300ms);
  ASSERT_EQ(fixture.core().waiting(CoreMethod::routeWatch), 1u);
  EXPECT_FALSE(card->reading().unavailable) << "the first answer is pending";
  EXPECT_EQ(card->addressText(), "");
  EXPECT_EQ(pulsingPills(*card), 4) << "the address, two chips and the organisation wait";

  const auto refused = std::make_exception_ptr(std::runtime_error("route watch refused"));
  ASSERT_TRUE(fixture.core().releaseOne(CoreMethod::routeWatch, refused));
  settle();
  EXPECT_TRUE(card->reading().unavailable);
  EXPECT_FALSE(card->reading().spinning);
  EXPECT_EQ(card->addressText(), "—");
  EXPECT_EQ(card->chipTexts(), QStringList{"Unknown type"});
  EXPECT_EQ(card->organizationShown(), "—");
  EXPECT_EQ(pulsingPills(*card), 0) << "nothing waits, so nothing pulses";
  EXPECT_EQ(probes(), 0u);

  // The retry a second later fails too: the card stays at rest, with no flash of a skeleton.
  advance(1s);
  ASSERT_TRUE(fixture.core().releaseOne(CoreMethod::routeWatch, refused));
  settle();
  EXPECT_EQ(card->addressText(), "—");
  EXPECT_EQ(pulsingPills(*card), 0);

  fixture.core().release(CoreMethod::routeWatch);
  advance(2s);
  ASSERT_TRUE(settleUntil([&] { return card->addressText() == "203.0.113.7"; }));
  EXPECT_FALSE(card->reading().unavailable);
  EXPECT_EQ(probes(), 1u);
}

// A failed lookup without an earlier address: the card says so, the badge rests and a real
// tap on it asks again, keeping nothing stale on screen.
TEST_F(CurrentOutboundCardTest, AFailedProbeSaysSoAndATapOnTheBadgeRetries) {
  answerProbe(kFailedAnswer);
  show();
  EXPECT_EQ(card->reading().phase, ProbePhase::failed);
  EXPECT_TRUE(card->reading().failedWithoutResult);
  EXPECT_EQ(card->addressText(), "Check failed");
  EXPECT_EQ(card->chipTexts(), QStringList{"Tap the icon to retry"});
  EXPECT_EQ(card->organizationShown(), "—");
  EXPECT_EQ(card->badgeTurns(), 0);

  answerProbe(traceAnswer("198.51.100.4", "DE"));
  quality = IpQuality{.type = IpType::residential, .organization = "Example Net", .isVpn = true};
  clickBadge();
  EXPECT_EQ(probes(), 2u);
  ASSERT_TRUE(settleUntil([&] { return card->reading().quality.has_value(); }));
  EXPECT_EQ(card->addressText(), "198.51.100.4");
  EXPECT_EQ(card->chipTexts(), (QStringList{"Residential", "Quality Good"}));
  EXPECT_EQ(card->organizationShown(), "Example Net");
}

// A failed quality lookup leaves the type unknown and the owner empty; the retry runs the
// lookup again, which now answers.
TEST_F(CurrentOutboundCardTest, ARetryRunsAFailedQualityLookupAgain) {
  answerProbe(traceAnswer("203.0.113.7", "NL"));
  show();
  ASSERT_TRUE(settleUntil([&] { return !card->reading().qualityLoading; }));
  EXPECT_EQ(card->chipTexts(), QStringList{"Unknown type"});
  EXPECT_EQ(card->organizationShown(), "—");
  EXPECT_EQ(lookups, 1);
  quality = IpQuality{.type = IpType::mobile, .organization = "", .asn = 64500, .isTor = true};
  advance(providers::OutboundIpProbe::kCooldown);
  clickBadge();
  ASSERT_TRUE(settleUntil([&] { return card->reading().quality.has_value(); }));
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(card->chipTexts(), (QStringList{"Mobile network", "Quality Risky"}));
  EXPECT_EQ(card->organizationShown(), "AS64500");
}

// Starting the proxy moves the route: the old address goes at once, a failure in the first
// 5 s still shows as probing, and only then as failed. The run time counts meanwhile, and
// stopping puts the chip, the cell and the backdrop back.
TEST_F(CurrentOutboundCardTest, AfterTheStartAFailureIsHeldAsProbingAndNoStaleAddressShows) {
  answerProbe(traceAnswer("192.0.2.1", "US"));
  show();
  EXPECT_EQ(card->addressText(), "192.0.2.1");
  EXPECT_EQ(card->statusText(), "Not running");
  EXPECT_EQ(card->runTimeShown(), "—");

  answerProbe(kFailedAnswer);
  setRunTime(3'723'000);
  EXPECT_EQ(card->statusText(), "Running");
  EXPECT_EQ(card->runTimeShown(), "01:02:03");
  EXPECT_NE(card->addressText(), "192.0.2.1") << "measured on the direct route";
  advance(300ms);
  EXPECT_GE(probes(), 2u);
  EXPECT_EQ(fixture.container().read(providers::outboundIpProbeProvider).entryFor("").phase, ProbePhase::failed);
  EXPECT_EQ(card->reading().phase, ProbePhase::probing);
  EXPECT_TRUE(card->reading().spinning);
  EXPECT_EQ(card->addressText(), "");
  advance(5s);
  EXPECT_EQ(card->addressText(), "Check failed");

  setRunTime(3'600'000'000);
  EXPECT_EQ(card->runTimeShown(), "999:59:59");
  settle(500ms);
  ASSERT_NEAR(card->backdropValue(), 1, 1e-9);
  setRunTime(std::nullopt);
  EXPECT_EQ(card->statusText(), "Not running");
  EXPECT_EQ(card->runTimeShown(), "—");
  // A fifth of the way, ease-out-back has covered about 70 %; it then overshoots and settles.
  settle(96ms);
  EXPECT_GT(card->backdropValue(), 0.05);
  EXPECT_LT(card->backdropValue(), 0.6);
  settle(500ms);
  EXPECT_EQ(card->backdropValue(), 0);
}

// Hiding the address shows stars in its place and nothing else changes.
TEST_F(CurrentOutboundCardTest, HideIpReplacesTheAddressWithStars) {
  answerProbe(traceAnswer("203.0.113.7", "NL"));
  show();
  const auto hide = [&](bool on) {
    fixture.container().read(providers::appSettingProvider.notifier())->updateState([on](models::AppSettingProps props) {
      props.hideIp = on;
      return props;
    });
    settle();
  };
  hide(true);
  EXPECT_EQ(card->addressText(), "*****");
  EXPECT_EQ(card->reading().result->ip, "203.0.113.7");
  hide(false);
  EXPECT_EQ(card->addressText(), "203.0.113.7");
}

// The toggle moves into the card at the density's size and follows the run state.
TEST_F(CurrentOutboundCardTest, HoldsTheStartToggleAtTheDensitysSize) {
  answerProbe(kFailedAnswer);
  for (const auto& [density, size] : {std::pair{DashboardDensity::standard, 88.0}, std::pair{DashboardDensity::compact, 84.0},
                                      std::pair{DashboardDensity::mobile, 104.0}}) {
    root.reset();
    show(density);
    ASSERT_NE(card->startToggle(), nullptr);
    EXPECT_EQ(card->startToggle()->size(), size);
    EXPECT_TRUE(card->startToggle()->props().enabled);
  }
  setRunTime(1000);
  EXPECT_TRUE(card->startToggle()->props().running);
}

TEST(IpQualityReading, LevelLabelsAndOrganisation) {
  struct Case {
    IpQuality quality;
    models::IpQualityLevel level;
    std::optional<QString> organization;
  };
  using models::IpQualityLevel;
  const Case cases[] = {
      {{.type = IpType::residential, .organization = "Home ISP"}, IpQualityLevel::good, "Home ISP"},
      {{.type = IpType::mobile, .isProxy = true, .isVpn = true}, IpQualityLevel::good, std::nullopt},
      {{.type = IpType::business, .organization = "", .asn = 13335}, IpQualityLevel::good, "AS13335"},
      {{.type = IpType::hosting, .asn = 1}, IpQualityLevel::normal, "AS1"},
      {{.type = IpType::residential, .isTor = true}, IpQualityLevel::risky, std::nullopt},
      {{.type = IpType::hosting, .isAbuser = true}, IpQualityLevel::risky, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality.toString());
    EXPECT_EQ(ipQualityLevelOf(c.quality), c.level);
    EXPECT_EQ(ipOrganizationText(c.quality), c.organization);
  }
}

}  // namespace current_outbound_card_test
}  // namespace korvel::screens
