// The profiles card and the profile detail sheet over the fixture: what the card shows for
// each kind of profile and density, the wave's colours and end dot, the counts as the card and
// the sheet write them, and where a tap on the card leads.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <chrono>
#include <string>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/tests/language_switch.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/custom_profile_pages.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"
#include "korvel_app/screens/dashboard/profile_detail_sheet.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/profiles_card.h"
#include "korvel_app/screens/profiles/profiles_view.h"
#include "korvel_app/screens/proxies/providers.h"

namespace korvel::screens {
namespace profiles_card_test {

using namespace std::chrono_literals;
using models::Profile;
using models::ProfileType;

constexpr std::int64_t kGB = 1024LL * 1024 * 1024;

Profile profileOf(std::int64_t id, ProfileType type, std::string label, std::optional<models::SubscriptionInfo> info = {}) {
  Profile profile;
  profile.id = id;
  profile.type = type;
  profile.label = std::move(label);
  profile.subscriptionInfo = info;
  return profile;
}

std::int64_t secondsFromNow(std::chrono::seconds offset) {
  return QDateTime::currentDateTime().toSecsSinceEpoch() + offset.count();
}

TEST(ProfileReadings, DaysLeftUsageAndShownCounts) {
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(profileDaysLeft(now.addDays(7).addSecs(3600), now), 7);
  EXPECT_EQ(profileDaysLeft(now.addDays(8).addSecs(-60), now), 7) << "whole days, truncated";
  EXPECT_EQ(profileDaysLeft(now.addSecs(-60), now), 0) << "a past expiry counts none";

  EXPECT_EQ(profileUsageOf(profileOf(1, ProfileType::url, "a", models::SubscriptionInfo{.upload = 5, .total = 0})),
            std::nullopt);
  EXPECT_EQ(profileUsageOf(profileOf(1, ProfileType::url, "a")), std::nullopt);
  const auto over = profileUsageOf(
      profileOf(1, ProfileType::url, "a", models::SubscriptionInfo{.upload = 6 * kGB, .download = 6 * kGB, .total = 10 * kGB}));
  ASSERT_TRUE(over);
  EXPECT_EQ(over->share, 1.0) << "more than the total is all of it";
  EXPECT_EQ(over->used, 12 * kGB);

  List<models::ExternalProvider> providers{
      models::ExternalProvider{.name = "subs", .type = "Proxy", .count = 40},
      models::ExternalProvider{.name = "ads", .type = "Rule", .count = 900},
  };
  EXPECT_EQ(shownConfigCountsOf({.groups = 3, .proxies = 10, .rules = 7}, providers),
            (ShownConfigCounts{.groups = 3, .proxies = 50, .rules = 7, .providers = 2}));
}

class ProfilesCardTest : public cards_fixture::DashboardCardsTest {
 protected:
  ProfilesCard* showCard(List<Profile> profiles, std::optional<std::int64_t> current, QRect geometry = QRect(16, 16, 320, 190),
                         DashboardDensity density = DashboardDensity::standard) {
    fixture.setProfiles(std::move(profiles), current);
    if (!current) fixture.container().read(providers::currentProfileIdProvider.notifier())->setState(std::nullopt);
    return place(new ProfilesCard(fixture.container()), geometry, density);
  }
  const brisel::ColorScheme& scheme() { return root->theme()->colorScheme(); }
  brisel::DashboardColors colors() { return brisel::DashboardColors::fromScheme(scheme()); }
  ProfileDetailSheet* openDetail(ProfilesCard* card) {
    click(card->detailButton());
    settle(400ms);
    return brisel::childOfType<ProfileDetailSheet>(root.get());
  }
};

// Within a week the days left warn; a day more is told in the secondary colour.
TEST_F(ProfilesCardTest, TheExpiryWarnsFromSevenDaysLeft) {
  struct Case {
    std::chrono::seconds offset;
    const char* text;
    bool warns;
  };
  for (const Case& c : std::vector<Case>{{7 * 24h + 1h, "7 days left", true},
                                         {8 * 24h + 1h, "8 days left", false},
                                         {1 * 24h + 1h, "1 day left", true},
                                         {-1h, "0 days left", true}}) {
    SCOPED_TRACE(c.text);
    auto* card = showCard({profileOf(1, ProfileType::url, "Work",
                                     models::SubscriptionInfo{.total = 100 * kGB, .expire = secondsFromNow(c.offset)})},
                          1);
    EXPECT_EQ(card->expiryText(), QString::fromLatin1(c.text));
    const QColor expected = c.warns ? colors().warning.toQColor() : scheme().onSurfaceVariant.toQColor();
    EXPECT_EQ(card->expiryColor(), expected);
    delete card;
  }
}

// Usage where the subscription has a total, the configuration's counts otherwise; a file
// profile says "Local" where the expiry would be.
TEST_F(ProfilesCardTest, UsageOrCountsByTheTotal) {
  fixture.state().appliedConfigCounts = common::ConfigCounts{.groups = 4, .proxies = 12, .rules = 30};
  auto* counted = showCard({profileOf(1, ProfileType::url, "Work", models::SubscriptionInfo{.upload = kGB, .total = 0})}, 1);
  EXPECT_EQ(counted->usageMeter(), nullptr);
  ASSERT_NE(counted->configStats(), nullptr);
  EXPECT_EQ(counted->configStats()->valueTexts(), (std::vector<QString>{"4", "12", "30"}));
  delete counted;

  auto* used = showCard(
      {profileOf(1, ProfileType::url, "Work", models::SubscriptionInfo{.upload = 5 * kGB, .download = 10 * kGB, .total = 10 * kGB})},
      1);
  EXPECT_EQ(used->configStats(), nullptr);
  ASSERT_NE(used->usageMeter(), nullptr);
  EXPECT_EQ(used->usageMeter()->percentText(), "100%");
  EXPECT_EQ(used->usageMeter()->amountText(), "15 GB / 10 GB");
  EXPECT_EQ(used->usageMeter()->wave()->painter().color, colors().warning);
  delete used;

  // 0.9 warns, 0.89 does not.
  for (const auto& [download, warns] : std::vector<std::pair<std::int64_t, bool>>{{90, true}, {89, false}}) {
    auto* card = showCard({profileOf(1, ProfileType::url, "Work", models::SubscriptionInfo{.download = download, .total = 100})}, 1);
    ASSERT_NE(card->usageMeter(), nullptr);
    EXPECT_EQ(card->usageMeter()->wave()->painter().color,
              warns ? colors().warning : scheme().primary)
        << download;
    delete card;
  }

  auto* local = showCard({profileOf(2, ProfileType::file, "Mine")}, 2);
  EXPECT_EQ(local->expiryText(), "Local");
  EXPECT_NE(local->configStats(), nullptr);
  EXPECT_EQ(local->syncButton(), nullptr) << "only subscriptions update";
}

// One profile: nothing to switch to. Two: the switch button opens the profiles page.
TEST_F(ProfilesCardTest, TheSwitchButtonNeedsAnotherProfile) {
  auto* one = showCard({profileOf(1, ProfileType::url, "Work")}, 1);
  EXPECT_EQ(one->switchButton(), nullptr);
  EXPECT_NE(one->syncButton(), nullptr);
  delete one;
  auto* two = showCard({profileOf(1, ProfileType::url, "Work"), profileOf(2, ProfileType::file, "Home")}, 1);
  ASSERT_NE(two->switchButton(), nullptr);
  click(two->switchButton());
  settle(400ms);
  ProfilesView* page = brisel::childOfType<ProfilesView>(root.get());
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->inSheet());
}

// Compact: no update line, the expiry at the end of the name line. Narrow: the time alone.
TEST_F(ProfilesCardTest, TheUpdateLineFollowsDensityAndWidth) {
  Profile profile = profileOf(1, ProfileType::url, "Work",
                              models::SubscriptionInfo{.total = 100 * kGB, .expire = secondsFromNow(30 * 24h + 1h)});
  profile.lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - 5 * 60 * 1000);
  auto* wide = showCard({profile}, 1, QRect(16, 16, 360, 190));
  EXPECT_TRUE(wide->showsUpdateLine());
  EXPECT_TRUE(wide->updateLineText().startsWith("Updated ")) << wide->updateLineText().toStdString();
  const QString relative = wide->updateLineText().mid(QStringLiteral("Updated ").size());
  delete wide;

  auto* narrow = showCard({profile}, 1, QRect(16, 16, 150, 190));
  EXPECT_EQ(narrow->updateLineText(), relative);
  delete narrow;

  auto* compact = showCard({profile}, 1, QRect(16, 16, 320, 160), DashboardDensity::compact);
  EXPECT_FALSE(compact->showsUpdateLine());
  EXPECT_EQ(compact->expiryText(), "30 days left");
}

// The days left hold a number that must not be cut away: in each language the compact card,
// as narrow as the dashboard makes it, shows the text whole and lets the name yield.
TEST_F(ProfilesCardTest, TheDaysLeftShowWholeInEachLanguage) {
  const auto show = [this] {
    return showCard({profileOf(1, ProfileType::url, "Work",
                               models::SubscriptionInfo{.total = 100 * kGB, .expire = secondsFromNow(100 * 24h + 1h)})},
                    1, QRect(16, 16, 228, 150), DashboardDensity::compact);
  };
  delete show();
  LanguageSwitch language(*root);
  for (const char* locale : {"en", "zh_CN", "fr", "es", "ru", "ja", "ko"}) {
    SCOPED_TRACE(locale);
    language.to(locale);
    auto* card = show();
    EXPECT_TRUE(card->expiryText().contains(QLatin1String("100"))) << card->expiryText().toStdString();
    EXPECT_TRUE(card->expiryShowsWhole()) << card->expiryText().toStdString();
    delete card;
  }
}

// Without a profile: "Add profile", no figures, and a tap opens the profiles page.
TEST_F(ProfilesCardTest, WithoutAProfileATapOpensTheProfilesPage) {
  auto* card = showCard({}, std::nullopt);
  EXPECT_EQ(card->nameText(), "Add profile");
  EXPECT_EQ(card->usageMeter(), nullptr);
  EXPECT_EQ(card->configStats(), nullptr);
  EXPECT_EQ(card->expiryText(), QString());
  click(card, QPoint(card->width() / 2, card->height() - 20));
  settle(400ms);
  ProfilesView* page = brisel::childOfType<ProfilesView>(root.get());
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->inSheet());
}

// A custom profile opens its editor; any other its detail sheet.
TEST_F(ProfilesCardTest, ACustomProfileOpensItsEditor) {
  std::vector<std::int64_t> built;
  setCustomProfileViewBuilder([&](container::ProviderContainer&, std::int64_t id, bool) {
    built.push_back(id);
    auto* editor = new QWidget;
    editor->setObjectName("custom editor");
    return editor;
  });
  auto* card = showCard({profileOf(5, ProfileType::custom, "Built")}, 5);
  EXPECT_EQ(card->expiryText(), "Custom");
  click(card->detailButton());
  settle(400ms);
  setCustomProfileViewBuilder({});
  EXPECT_EQ(built, (std::vector<std::int64_t>{5}));
  EXPECT_EQ(brisel::childOfType<ProfileDetailSheet>(root.get()), nullptr);
  auto* sheet = brisel::childOfType<brisel::SideSheet>(root.get());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->panelColor(), brisel::Color(0x00000000)) << "the editor brings its own surfaces";
}

// Past 99,999 the card writes the compact form and the sheet every digit.
TEST_F(ProfilesCardTest, LargeCountsAreCompactOnTheCardAndWholeInTheSheet) {
  fixture.state().appliedConfigCounts = common::ConfigCounts{.groups = 12, .proxies = 99'999, .rules = 123'456};
  fixture.container().read(providers::providersProvider.notifier())
      ->setState(List<models::ExternalProvider>{models::ExternalProvider{.name = "subs", .type = "Proxy", .count = 1}});
  Profile profile = profileOf(1, ProfileType::url, "Work");
  profile.extendType = models::ExtendType::script;
  auto* card = showCard({profile}, 1);
  ASSERT_NE(card->configStats(), nullptr);
  const std::vector<QString> shown = card->configStats()->valueTexts();
  EXPECT_EQ(shown[1], formatDashboardCount(100'000));
  EXPECT_EQ(shown[2], formatDashboardCount(123'456));
  EXPECT_NE(shown[2], "123,456");

  ProfileDetailSheet* sheet = openDetail(card);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->statsGrid()->valueTexts(), (std::vector<QString>{"12", "100000", "123456", "1"}));
  EXPECT_EQ(sheet->scaffold()->options().title, QStringLiteral("Work"));
  ASSERT_EQ(sheet->infoRows().size(), 2u);
  EXPECT_EQ(sheet->infoRows()[1], (std::pair<QString, QString>{"Extend mode", "Script"}));
  EXPECT_FALSE(sheet->showsSubscriptionInfo());
  EXPECT_TRUE(sheet->providersSlot()->isVisibleTo(sheet)) << "the core reports a provider";
  ASSERT_NE(sheet->providersSection(), nullptr);
  ASSERT_EQ(sheet->providersSection()->providers().size(), 1u);
  EXPECT_EQ(sheet->providersSection()->providers()[0].name, "subs");
}

// The sheet before any counts are known, then with the file unreadable: "-" only then.
TEST_F(ProfilesCardTest, TheSheetMarksCountsItCannotRead) {
  fixture.state().appliedConfigMd5 = "sheet-unreadable";
  fixture.setProfiles({profileOf(3, ProfileType::file, "Mine")}, 3);
  auto* sheet = new ProfileDetailSheet(fixture.container());
  place(sheet, QRect(0, 0, 420, 600));
  ASSERT_TRUE(settleUntil([&] { return sheet->counts().unavailable(); })) << "no config.yaml to read";
  EXPECT_EQ(sheet->statsGrid()->valueTexts(), std::vector<QString>(4, "-"));
  EXPECT_EQ(sheet->infoRows().size(), 2u) << "a file profile has an extend mode";
  EXPECT_FALSE(sheet->providersSlot()->isVisibleTo(sheet));
}

// While the subscription updates the card shows a spinner for its button and the sheet its
// Sync action busy; outside the mobile list the card itself takes no tap.
TEST_F(ProfilesCardTest, AnUpdatingProfileShowsBusyOnTheCardAndTheSheet) {
  auto* card = showCard({profileOf(1, ProfileType::url, "Work")}, 1);
  ASSERT_NE(card->syncButton(), nullptr);
  EXPECT_FALSE(card->syncButton()->updating());
  click(card, QPoint(card->width() / 2, card->height() - 20));
  settle(400ms);
  EXPECT_EQ(brisel::childOfType<ProfileDetailSheet>(root.get()), nullptr) << "the chevron opens it, not the card";

  ProfileDetailSheet* sheet = openDetail(card);
  ASSERT_NE(sheet, nullptr);
  auto keys = fixture.container().read(providers::updatingKeysProvider.notifier());
  const std::int64_t token = keys->begin("profile_1");
  settle();
  EXPECT_TRUE(card->syncButton()->updating());
  ASSERT_FALSE(sheet->scaffold()->options().actions.empty());
  EXPECT_TRUE(sheet->scaffold()->options().actions.front().isLoading);
  EXPECT_EQ(sheet->scaffold()->options().actions.front().tooltip, "Sync");
  keys->end("profile_1", token);
  settle();
  EXPECT_FALSE(card->syncButton()->updating());
  EXPECT_FALSE(sheet->scaffold()->options().actions.front().isLoading);
}

}  // namespace profiles_card_test
}  // namespace korvel::screens
