// The dialer page of a custom profile driven as a user drives it, over a database file: which
// proxies are rows and what they show, what the dialer choice offers, and what a pick, "None"
// or a dismissed sheet leaves in the profile's dialer rows.

#include "korvel_app/screens/custom/dialers/custom_proxy_dialers_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <map>
#include <nlohmann/json.hpp>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/routes/navigator_key.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/database/custom_proxies.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/groups.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/custom_issues_banner.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens::custom {
namespace dialers_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using Sheet = form::SelectionSheet<std::string>;
using Names = std::vector<std::string>;

constexpr std::int64_t kFirst = 1;
constexpr std::int64_t kSecond = 2;
// Custom proxies, in their global order.
constexpr std::int64_t kUs = 11;
constexpr std::int64_t kHk = 12;
constexpr std::int64_t kJp = 13;
constexpr std::int64_t kSpare = 14;

void settleDialers() {
  processEventsUntil([] { return false; }, 60ms);
}

models::CustomProxy customProxy(std::int64_t id, const char* name, const char* type) {
  return {.id = id, .definition = definitionOf(Json{{"name", name}, {"type", type}, {"server", "a.example"}})};
}

models::ProxyGroup group(std::int64_t profileId, std::int64_t id, const char* name, models::GroupType type,
                         Names members) {
  return {.profileId = profileId,
          .id = id,
          .name = name,
          .type = type,
          .proxies = List<std::string>(std::move(members)),
          .order = "a" + std::to_string(id)};
}

class CustomProxyDialersViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _wasReduced = brisel::FrameClock::instance().reducedMotion();
    brisel::FrameClock::instance().setReducedMotion(true);
    seed();
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.resize(1000, 720);
    root.setHome(new QWidget);
    root.setNavigatorKey(&brisel::rootNavigatorKey());
    root.show();
    QApplication::setActiveWindow(&root);
  }
  void TearDown() override {
    root.setHome(new QWidget);
    settleDialers();
    brisel::FrameClock::instance().setReducedMotion(_wasReduced);
  }

  // Both profiles list HK; US and JP only in the first, whose US dials through a group that
  // is gone. Spare is listed by no group but has a stored dialer.
  void seed() {
    database::Database& db = fixture.database();
    std::vector<models::Profile> profiles;
    for (std::int64_t id : {kFirst, kSecond}) {
      models::Profile profile = models::Profile::create("Custom " + std::to_string(id));
      profile.id = id;
      profile.type = models::ProfileType::custom;
      profiles.push_back(profile);
    }
    fixture.setProfiles(profiles);
    const models::CustomProxy proxies[] = {customProxy(kUs, "US", "ss"), customProxy(kHk, "HK", "vmess"),
                                           customProxy(kJp, "JP", "trojan"), customProxy(kSpare, "Spare", "ss")};
    int order = 0;
    for (const models::CustomProxy& proxy : proxies)
      runUntilComplete(db.customProxiesDao().upsertProxy("a" + std::to_string(order++), proxy));
    using models::GroupType;
    runUntilComplete(db.batch([&](database::Batch& b) {
      db.profilesDao().putAll(b, {database::toCompanion(profiles[0]), database::toCompanion(profiles[1])});
      db.proxyGroupsDao().putAll(b, {group(kFirst, 1, "Proxies", GroupType::Selector, {"HK", "JP"}),
                                     group(kFirst, 2, "Auto", GroupType::URLTest, {"JP", "US"}),
                                     group(kFirst, 3, "Chain", GroupType::Relay, {"HK", "Auto"}),
                                     group(kFirst, 4, "Streaming", GroupType::Fallback, {"US"}),
                                     group(kSecond, 5, "Main", GroupType::Selector, {"HK"}),
                                     group(kSecond, 6, "Backup", GroupType::LoadBalance, {"DIRECT"})});
    }));
    // HK dials through Auto, which lists JP: from JP, HK leads back.
    setStored(kFirst, kHk, "Auto");
    setStored(kFirst, kUs, "Gone");
    setStored(kFirst, kSpare, "Proxies");
    setStored(kSecond, kHk, "Backup");
  }
  void setStored(std::int64_t profileId, std::int64_t proxyId, const char* target) {
    runUntilComplete(fixture.database().proxyDialersDao().setDialer(profileId, proxyId, std::string(target)));
  }
  // The profile's dialer rows as stored: proxy id to target.
  std::map<std::int64_t, std::string> stored(std::int64_t profileId) {
    std::map<std::int64_t, std::string> out;
    for (const models::ProxyDialer& row :
         runUntilComplete(fixture.database().proxyDialersDao().dialersOfProfile(profileId).get()))
      out[row.proxyId] = row.target;
    return out;
  }

  CustomProxyDialersView* show(std::int64_t profileId) {
    auto* view = new CustomProxyDialersView(fixture.container(), profileId);
    root.setHome(view);
    EXPECT_TRUE(
        processEventsUntil([&] { return view->rows() && view->list()->liveRowCount() == view->rows()->size(); }, 3s));
    settleDialers();
    return view;
  }
  static std::vector<std::int64_t> rowIds(CustomProxyDialersView* view) {
    std::vector<std::int64_t> ids;
    if (view->rows())
      for (const models::CustomProxy& proxy : *view->rows()) ids.push_back(proxy.id);
    return ids;
  }
  // What the row shows: title, subtitle ("" for none), the issue button's text ("" for none).
  struct Shown {
    QString title;
    QString subtitle;
    QString issues;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend void PrintTo(const Shown& shown, std::ostream* os) {
      *os << '{' << shown.title.toStdString() << " | " << shown.subtitle.toStdString() << " | "
          << shown.issues.toStdString() << '}';
    }
  };
  static Shown shownBy(detail::ProxyDialerItem* item) {
    Shown shown;
    if (!item) return shown;
    auto* title = brisel::childOfType<brisel::TooltipLabel>(item->decoration());
    shown.title = title ? title->text() : QString();
    for (auto* text : brisel::childrenOfType<brisel::StyledText>(item->decoration())) shown.subtitle = text->text();
    if (auto* button = brisel::childOfType<form::CustomIssueButton>(item->decoration()))
      shown.issues = button->message();
    return shown;
  }

  Sheet* openSheetOf(CustomProxyDialersView* view, std::int64_t proxyId) {
    detail::ProxyDialerItem* item = view->rowOf(proxyId);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    clickWhereUserWould(item->decoration());
    Sheet* sheet = nullptr;
    processEventsUntil(
        [&] {
          sheet = brisel::childOfType<Sheet>(&root);
          return sheet && sheet->isVisible() && sheet->list()->viewport()->height() > 0;
        },
        3s);
    settleDialers();
    return sheet;
  }
  static std::vector<Names> sectionsOf(Sheet* sheet) {
    std::vector<Names> out;
    for (const auto& section : sheet->sections()) out.emplace_back(section.items.begin(), section.items.end());
    return out;
  }
  static QString textsOf(Sheet* sheet, std::size_t section, std::size_t item) {
    QStringList texts;
    if (QWidget* row = sheet->rowOf({section, item}))
      for (auto* text : brisel::childrenOfType<EmojiText>(row)) texts << text->text();
    return texts.join(u'|');
  }
  void pick(Sheet* sheet, const std::string& item) {
    ASSERT_NE(sheet, nullptr);
    for (std::size_t s = 0; s < sheet->sections().size(); ++s)
      for (std::size_t i = 0; i < sheet->sections()[s].items.size(); ++i)
        if (sheet->sections()[s].items[i] == item) {
          QWidget* row = sheet->rowOf({s, i});
          ASSERT_NE(row, nullptr) << item;
          clickWhereUserWould(row);
          ASSERT_TRUE(processEventsUntil([&] { return brisel::childOfType<brisel::SideSheet>(&root) == nullptr; }, 3s));
          settleDialers();
          return;
        }
    ADD_FAILURE() << "no choice " << item;
  }
  // A click on the barrier beside the panel.
  void dismiss() {
    auto* side = brisel::childOfType<brisel::SideSheet>(&root);
    ASSERT_NE(side, nullptr);
    QTest::mouseClick(side, Qt::LeftButton, {}, QPoint(20, side->height() / 2));
    ASSERT_TRUE(processEventsUntil([&] { return brisel::childOfType<brisel::SideSheet>(&root) == nullptr; }, 3s));
    settleDialers();
  }

  entry::ScreensFixture fixture;
  brisel::BriselApp root{nullptr, nullptr};

 private:
  bool _wasReduced = false;
};

TEST_F(CustomProxyDialersViewTest, RowsAreTheListedProxiesInTheGlobalOrderWithTargetAndIssues) {
  CustomProxyDialersView* view = show(kFirst);
  // Spare has a stored dialer but no group lists it.
  EXPECT_EQ(rowIds(view), (std::vector<std::int64_t>{kUs, kHk, kJp}));
  EXPECT_EQ(shownBy(view->rowOf(kHk)), (Shown{"HK", "Auto", ""}));
  EXPECT_EQ(shownBy(view->rowOf(kJp)), (Shown{"JP", "", ""}));
  const Shown us = shownBy(view->rowOf(kUs));
  EXPECT_EQ(us.subtitle, "Gone");
  EXPECT_TRUE(us.issues.contains("Gone")) << us.issues.toStdString();
  EXPECT_NE(view->rowOf(kUs)->decoration()->card().shownFill(), view->rowOf(kHk)->decoration()->card().shownFill())
      << "the row with issues has the error look";

  // A group that starts listing Spare makes it a row, in its global place.
  fixture.container()
      .read(providers::proxyGroupsProvider(kFirst).notifier())
      ->put(group(kFirst, 4, "Streaming", models::GroupType::Fallback, {"US", "Spare"}));
  ASSERT_TRUE(processEventsUntil([&] { return rowIds(view).size() == 4; }, 3s));
  EXPECT_EQ(rowIds(view), (std::vector<std::int64_t>{kUs, kHk, kJp, kSpare}));
}

TEST_F(CustomProxyDialersViewTest, AProfileWithoutListedProxiesShowsTheEmptyState) {
  fixture.container()
      .read(providers::proxyGroupsProvider(kSecond).notifier())
      ->replaceAll({group(kSecond, 5, "Main", models::GroupType::Selector, {"DIRECT"})});
  auto* view = new CustomProxyDialersView(fixture.container(), kSecond);
  root.setHome(view);
  ASSERT_TRUE(processEventsUntil([&] { return view->status()->slot() == brisel::NullStatusSlot::empty; }, 3s));
  EXPECT_TRUE(view->rows()->empty());
}

TEST_F(CustomProxyDialersViewTest, TheChoicesAreNoneAndWhatDoesNotLeadBack) {
  CustomProxyDialersView* view = show(kFirst);
  struct Case {
    std::int64_t proxy;
    Names proxies;
    Names groups;
    std::optional<form::SelectionPlace> current;
  };
  const Case cases[] = {
      // Itself, HK (through Auto) and every group that reaches JP lead back; no group lists Spare.
      {kJp, {"US"}, {"Streaming"}, form::SelectionPlace{0, 0}},
      {kHk, {"US", "JP"}, {"Auto", "Streaming"}, form::SelectionPlace{2, 0}},
      // Every group reaches US, and HK through Auto; its target is gone, so nothing is checked.
      {kUs, {"JP"}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    Sheet* sheet = openSheetOf(view, c.proxy);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->scaffold()->options().title, QStringLiteral("Dialer proxy"));
    EXPECT_EQ(sectionsOf(sheet), (std::vector<Names>{{""}, c.proxies, c.groups}));
    EXPECT_EQ(sheet->located(), c.current);
    dismiss();
  }

  // Labels and subtitles: "None" alone, a proxy with its type, a group with its type.
  Sheet* sheet = openSheetOf(view, kJp);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(textsOf(sheet, 0, 0), "None");
  EXPECT_EQ(textsOf(sheet, 1, 0), "US|ss");
  EXPECT_EQ(textsOf(sheet, 2, 0), "Streaming|Fallback");
  dismiss();
}

TEST_F(CustomProxyDialersViewTest, APickWritesTheProfilesRowNoneDeletesItAndDismissingKeepsIt) {
  CustomProxyDialersView* view = show(kFirst);
  const std::map<std::int64_t, std::string> second = stored(kSecond);

  ASSERT_NE(openSheetOf(view, kHk), nullptr);
  dismiss();
  EXPECT_EQ(stored(kFirst).at(kHk), "Auto");
  EXPECT_EQ(shownBy(view->rowOf(kHk)).subtitle, "Auto");

  pick(openSheetOf(view, kJp), "US");
  ASSERT_TRUE(processEventsUntil([&] { return stored(kFirst).contains(kJp); }, 3s));
  EXPECT_EQ(stored(kFirst).at(kJp), "US");
  EXPECT_EQ(shownBy(view->rowOf(kJp)).subtitle, "US");

  pick(openSheetOf(view, kHk), "");
  ASSERT_TRUE(processEventsUntil([&] { return !stored(kFirst).contains(kHk); }, 3s));
  EXPECT_EQ(shownBy(view->rowOf(kHk)), (Shown{"HK", "", ""}));
  // The same proxy keeps its own target in the other profile.
  EXPECT_EQ(stored(kSecond), second);
  EXPECT_EQ(stored(kFirst).at(kSpare), "Proxies") << "an unlisted proxy's row is left alone";
}

TEST_F(CustomProxyDialersViewTest, TwoProfilesSendTheSameProxyThroughTheirOwnTargets) {
  auto* first = new CustomProxyDialersView(fixture.container(), kFirst);
  auto* second = new CustomProxyDialersView(fixture.container(), kSecond);
  auto* home = new QWidget;
  auto* layout = new QHBoxLayout(home);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(first);
  layout->addWidget(second);
  root.setHome(home);
  ASSERT_TRUE(processEventsUntil([&] { return first->rowOf(kHk) && second->rowOf(kHk); }, 3s));
  settleDialers();
  EXPECT_EQ(shownBy(first->rowOf(kHk)).subtitle, "Auto");
  EXPECT_EQ(shownBy(second->rowOf(kHk)).subtitle, "Backup");
  EXPECT_EQ(rowIds(second), (std::vector<std::int64_t>{kHk}));

  // In the second profile HK may dial through the first profile's proxies only if listed there.
  Sheet* sheet = openSheetOf(second, kHk);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sectionsOf(sheet), (std::vector<Names>{{""}, {}, {"Backup"}}));
  // The same target again: still the one row of (profile, proxy).
  pick(sheet, "Backup");
  settleDialers();
  EXPECT_EQ(stored(kSecond), (std::map<std::int64_t, std::string>{{kHk, "Backup"}}));
  EXPECT_EQ(stored(kFirst).at(kHk), "Auto");
}

TEST_F(CustomProxyDialersViewTest, ARowFollowsOnlyItsOwnTargetAndIssues) {
  CustomProxyDialersView* view = show(kFirst);
  brisel::DecorationListItem* jp = view->rowOf(kJp)->decoration();
  brisel::DecorationListItem* us = view->rowOf(kUs)->decoration();
  const brisel::Color plain = jp->card().shownFill();
  auto& dialers = *fixture.container().read(providers::proxyDialersProvider(kFirst).notifier());

  // Another proxy's target changes: HK's row follows, JP's and US's are not built again.
  dialers.setDialer(kHk, "Streaming");
  ASSERT_TRUE(processEventsUntil([&] { return shownBy(view->rowOf(kHk)).subtitle == "Streaming"; }, 3s));
  settleDialers();
  EXPECT_EQ(view->rowOf(kJp)->decoration(), jp);
  EXPECT_EQ(view->rowOf(kUs)->decoration(), us);
  brisel::DecorationListItem* hk = view->rowOf(kHk)->decoration();

  // US's target exists now: the issue button and the error look go together.
  dialers.setDialer(kUs, "JP");
  ASSERT_TRUE(processEventsUntil([&] { return shownBy(view->rowOf(kUs)).issues.isEmpty(); }, 3s));
  EXPECT_EQ(shownBy(view->rowOf(kUs)).subtitle, "JP");
  EXPECT_EQ(view->rowOf(kUs)->decoration()->card().shownFill(), plain);
  settleDialers();
  EXPECT_EQ(view->rowOf(kHk)->decoration(), hk);
}

}  // namespace dialers_test
}  // namespace korvel::screens::custom
