// The proxy card's layout per card type, the tooltip of a cut type text, and "Add to local
// proxies" from its menu, opened and picked with the keyboard, into a database file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/proxies/proxy_card.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens::proxies {
namespace {

using namespace std::chrono_literals;
using models::ProxyCardType;

class ProxyCardTest : public ::testing::Test {
 protected:
  ProxyCardTest()
      : db(std::make_unique<database::Database>(database::databaseExecutor(
            [path = dir.filePath(QStringLiteral("database.sqlite")).toStdString()] { return path; }))),
        holder(std::in_place, std::vector<container::Override>{providers::databaseBindingProvider.overrideWithBuild(
                                  [this](container::Ref) { return providers::DatabaseBinding{.db = db.get()}; })}),
        fixture(*holder) {
    brisel::FrameClock::instance().setReducedMotion(true);
    entry::seedProxies(fixture);
    fixture.state().setInfoPresenter([this](const std::string& text, const auto&) { infos.push_back(text); });
    root = entry::makeEntryRoot(fixture, entry::EntryPage::dashboardPainters, false);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(entry::kPageSize);
    root->show();
    QApplication::setActiveWindow(root.get());
  }
  ~ProxyCardTest() override {
    root.reset();
    korvel::testing::processEventsUntil([] { return false; }, 50ms);
    holder.reset();
    korvel::testing::runUntilComplete(db->close());
    brisel::FrameClock::instance().setReducedMotion(false);
  }

  ProxyCard* card(const models::Proxy& proxy, ProxyCardType type, int width = 240, int height = 90) {
    auto* card = new ProxyCard(fixture.container(), root->home());
    card->bind({.groupName = "🚀 Proxy", .proxy = proxy, .groupType = models::GroupType::Selector, .cardType = type});
    card->setGeometry(10, 10, width, height);
    card->show();
    settle([] { return true; });
    return card;
  }
  void settle(const std::function<bool()>& done) {
    korvel::testing::processEventsUntil(done, 3s);
    QCoreApplication::processEvents();
  }
  QStringList menuLabels(ProxyCard* card) const {
    QStringList labels;
    for (const auto& entry : card->contextMenu()->entries()) labels << entry.label;
    return labels;
  }

  korvel::testing::TempDir dir;
  std::unique_ptr<database::Database> db;
  std::optional<entry::ScreensFixture> holder;
  entry::ScreensFixture& fixture;
  std::unique_ptr<brisel::BriselApp> root;
  std::vector<std::string> infos;
};

TEST_F(ProxyCardTest, TheNameAndTheDescriptionRowFollowTheCardType) {
  const models::Proxy proxy{.name = "🇭🇰 Hong Kong premium line 01 with a long name", .type = "Shadowsocks"};
  struct Case {
    ProxyCardType type;
    int titleLines;
    bool stacked;  // the description above the delay
  };
  double oneLine = 0;
  for (const Case& c : std::vector<Case>{{ProxyCardType::compact, 1, false},
                                         {ProxyCardType::standard, 2, false},
                                         {ProxyCardType::loose, 2, true}}) {
    SCOPED_TRACE(int(c.type));
    ProxyCard* shown = card(proxy, c.type);
    EXPECT_EQ(shown->titleLines().size(), std::size_t(c.titleLines));
    if (c.titleLines == 1) oneLine = shown->titleBox().height();
    else EXPECT_NEAR(shown->titleBox().height(), 2 * oneLine, 1);
    EXPECT_EQ(shown->titleBox().topLeft(), shown->contentBox().topLeft());
    EXPECT_EQ(shown->secondText(), QStringLiteral("Shadowsocks"));
    const QRect delay = shown->delayText()->geometry();
    const QRect second = shown->secondBox();
    if (c.stacked) {
      EXPECT_EQ(delay.y(), second.bottom() + 1 + 6);
      EXPECT_EQ(second.width(), shown->contentBox().width());
      EXPECT_DOUBLE_EQ(shown->delayText()->contentRect().left(), 0);
    } else {
      EXPECT_EQ(delay.y(), second.y());
      EXPECT_EQ(delay.height(), second.height());
      EXPECT_LT(second.right(), delay.x());
      EXPECT_NEAR(shown->delayText()->contentRect().right(), delay.width(), 0.5);
      EXPECT_EQ(delay.right(), shown->contentBox().right());
    }
    // The card is one pressable widget that paints its texts and its delay.
    const QList<QWidget*> parts = shown->findChildren<QWidget*>();
    EXPECT_EQ(std::count_if(parts.begin(), parts.end(), [shown](QWidget* w) { return w->isVisibleTo(shown); }), 0);
    EXPECT_EQ(shown->card()->accessibleName(), QString::fromStdString(proxy.name));
    delete shown;
  }
}

TEST_F(ProxyCardTest, ACutTypeTextOffersItselfWholeAsItsTooltip) {
  const QString longType = QStringLiteral("Shadowsocks with an obfuscating plugin over WebSocket");
  ProxyCard* narrow = card({.name = "a", .type = longType.toStdString()}, ProxyCardType::standard, 160);
  EXPECT_TRUE(narrow->isSecondCut());
  EXPECT_EQ(narrow->typeTooltip(), longType);
  ProxyCard* wide = card({.name = "b", .type = "Vless"}, ProxyCardType::standard, 300);
  EXPECT_FALSE(wide->isSecondCut());
  EXPECT_EQ(wide->typeTooltip(), QString());
  // A card given a type that fits lets go of the tooltip it had.
  narrow->bind({.groupName = "🚀 Proxy", .proxy = {.name = "a", .type = "Vless"},
                .groupType = models::GroupType::Selector, .cardType = ProxyCardType::standard});
  EXPECT_EQ(narrow->typeTooltip(), QString());
}

TEST_F(ProxyCardTest, OnlyPlainProxiesMayBeCopiedAndInCustomProfilesOnlyThoseOfProviders) {
  struct Case {
    models::Proxy proxy;
    bool custom;
    bool offered;
  };
  for (const Case& c : std::vector<Case>{
           {{.name = "hk", .type = "Shadowsocks"}, false, true},
           {{.name = "DIRECT", .type = "Direct"}, false, false},
           {{.name = "REJECT", .type = "Reject"}, false, false},
           {{.name = "⚡ Auto", .type = "URLTest"}, false, false},
           {{.name = "hk", .type = "Shadowsocks"}, true, false},
           {{.name = "hk", .type = "Shadowsocks", .providerName = "remote"}, true, true},
       }) {
    SCOPED_TRACE(c.proxy.name + (c.custom ? " in a custom profile" : ""));
    EXPECT_EQ(mayAddToLocalProxies(c.proxy, c.custom), c.offered);
  }
  ProxyCard* direct = card({.name = "DIRECT", .type = "Direct"}, ProxyCardType::standard);
  EXPECT_EQ(menuLabels(direct), QStringList{"Select"});
  ProxyCard* plain = card({.name = "🇯🇵 Tokyo 01", .type = "Trojan"}, ProxyCardType::standard);
  EXPECT_EQ(menuLabels(plain), (QStringList{"Select", "Add to local proxies"}));
}

TEST_F(ProxyCardTest, TheMenuCopiesTheProxyOnceAndNamesItWhenItIsThereAlready) {
  fixture.core().answer(core::CoreMethod::proxyDefinition,
                        R"({"name":"🇯🇵 Tokyo 01","type":"trojan","server":"jp.example.net","port":443,"password":"x"})");
  ProxyCard* shown = card({.name = "🇯🇵 Tokyo 01", .type = "Trojan"}, ProxyCardType::standard);
  const auto pickAdd = [&] {
    shown->card()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(shown->card(), Qt::Key_Menu);
    brisel::PopupMenu* menu = nullptr;
    settle([&] {
      menu = nullptr;
      if (brisel::AnchoredPopup* popup = shown->contextMenu()->menu())
        for (QWidget* w : popup->findChildren<QWidget*>())
          if (auto* found = dynamic_cast<brisel::PopupMenu*>(w)) menu = found;
      return menu && !menu->platter();
    });
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  };
  pickAdd();
  settle([&] { return !infos.empty(); });
  EXPECT_EQ(infos, std::vector<std::string>{"Added 🇯🇵 Tokyo 01 to local proxies"});
  const auto stored = korvel::testing::runUntilComplete(db->customProxiesDao().selectAll().get());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name(), "🇯🇵 Tokyo 01");
  EXPECT_TRUE(stored[0].order.has_value());
  settle([&] { return shown->contextMenu()->menu() == nullptr; });
  pickAdd();
  settle([&] { return infos.size() == 2; });
  EXPECT_EQ(infos.back(), "🇯🇵 Tokyo 01 is already in local proxies");
  EXPECT_EQ(korvel::testing::runUntilComplete(db->customProxiesDao().selectAll().get()).size(), 1u);
}

}  // namespace
}  // namespace korvel::screens::proxies
