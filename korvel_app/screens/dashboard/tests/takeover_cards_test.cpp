// The takeover tiles and card and the intranet address card over the fixture's settings,
// driven with real clicks on their switches, rows and copy button.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>

#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/tests/language_switch.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/takeover_cards.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/icons/glyphs.h"

namespace korvel::screens {
namespace takeover_cards_test {

// A desktop without system proxy settings to change: a host without the system proxy queue.
container::Override desktopWithoutProxySettings() {
  return providers::desktopHostProvider.overrideWithBuild(
      [](container::Ref) { return std::make_shared<const providers::DesktopHost>(); });
}

class TakeoverCardsTest : public cards_fixture::DashboardCardsTest {
 protected:
  using DashboardCardsTest::DashboardCardsTest;

  models::PatchClashConfig patch() { return fixture.container().read(providers::patchClashConfigProvider); }
  bool systemProxy() { return fixture.container().read(providers::networkSettingProvider).systemProxy; }
  void setPatch(std::function<void(models::PatchClashConfig&)> change) {
    fixture.container().read(providers::patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig p) {
      change(p);
      return p;
    });
    settle();
  }
  void clickSwitch(DashboardSwitchRow* row) {
    click(row->dashboardSwitch()->kitSwitch());
    settle();
  }
  // A click on the row's block, left of the switch.
  void clickRow(DashboardSwitchRow* row) {
    click(row->block(), QPoint(row->block()->width() / 2, row->block()->height() / 2));
    settle();
  }
  static QString subtitleOf(DashboardSwitchRow* row) { return row->subtitle(); }
};

// Each tile writes its own setting from its switch and from a tap on the row; its subtitle
// follows the setting.
TEST_F(TakeoverCardsTest, TilesWriteTheirSettingsFromSwitchAndRow) {
  setPatch([](models::PatchClashConfig& p) { p.mixedPort = 7890; });
  auto* proxy = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 96, 280, 72));
  auto* tun = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::tun, true), QRect(316, 96, 280, 72));
  ASSERT_TRUE(systemProxy());
  DashboardSwitchRow* const first = proxy->row();
  EXPECT_EQ(subtitleOf(proxy->row()), "Port 7890");
  clickSwitch(proxy->row());
  EXPECT_FALSE(systemProxy());
  EXPECT_EQ(subtitleOf(proxy->row()), "Disabled");
  clickRow(proxy->row());
  EXPECT_TRUE(systemProxy());
  EXPECT_EQ(proxy->row(), first) << "the row follows its setting in place, so its switch slides";

  EXPECT_EQ(subtitleOf(tun->row()), "Disabled");
  clickSwitch(tun->row());
  EXPECT_TRUE(patch().tun.enable);
  EXPECT_EQ(subtitleOf(tun->row()), "Enabled");
  clickRow(tun->row());
  EXPECT_FALSE(patch().tun.enable);
}

// The VPN switch of other platforms: the tile writes the setting from its switch and row, and
// the card flips it from a tap anywhere, its badge turning to the cookie while on.
TEST_F(TakeoverCardsTest, TheVpnTileAndCardWriteTheVpnSetting) {
  auto& container = fixture.container();
  const auto vpn = [&] { return container.read(providers::vpnSettingProvider).enable; };
  auto* tile = place(new VpnTile(container), QRect(16, 96, 208, 72));
  auto* card = place(new VpnCard(container), QRect(16, 200, 400, 80));
  ASSERT_TRUE(vpn());
  EXPECT_EQ(subtitleOf(tile->row()), "Enabled");
  EXPECT_EQ(card->badge()->props().polygon, &brisel::MaterialShapes::cookie6Sided());
  clickSwitch(tile->row());
  EXPECT_FALSE(vpn());
  EXPECT_EQ(subtitleOf(tile->row()), "Disabled");
  EXPECT_EQ(card->badge()->props().polygon, &brisel::MaterialShapes::circle());
  EXPECT_FALSE(card->dashboardSwitch()->kitSwitch()->value());
  click(card, QPoint(card->width() / 2, card->height() / 2));
  settle();
  EXPECT_TRUE(vpn());
  click(card->dashboardSwitch()->kitSwitch());
  settle();
  EXPECT_FALSE(vpn());
}

// Where TUN's rights cannot be had the switch says so and a click turns nothing on; one that
// is on can still be turned off.
TEST_F(TakeoverCardsTest, WithoutTunRightsTheSwitchSaysSoAndDoesNotTurnOn) {
  auto* card = place(new NetworkTakeoverCard(fixture.container(), false), QRect(16, 96, 420, 200));
  DashboardSwitchRow* tun = card->row(TakeoverSwitch::tun);
  EXPECT_EQ(subtitleOf(tun), l10n::currentAppLocalizations().tunNeedsRoot());
  EXPECT_FALSE(tun->dashboardSwitch()->kitSwitch()->isEnabledSwitch());
  clickSwitch(tun);
  clickRow(card->row(TakeoverSwitch::tun));
  EXPECT_FALSE(patch().tun.enable);

  setPatch([](models::PatchClashConfig& p) { p.tun.enable = true; });
  clickSwitch(card->row(TakeoverSwitch::tun));
  EXPECT_FALSE(patch().tun.enable);
}

class TakeoverWithoutProxySettingsTest : public TakeoverCardsTest {
 protected:
  TakeoverWithoutProxySettingsTest() : TakeoverCardsTest({desktopWithoutProxySettings()}) {}
};

// A desktop without system proxy settings: the tile shows off and still with its reason, a
// click changes nothing, and the stored setting stays.
TEST_F(TakeoverWithoutProxySettingsTest, TheSystemProxyTileIsOffAndStill) {
  auto* tile = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 96, 280, 72));
  ASSERT_TRUE(settleUntil([&] { return subtitleOf(tile->row()) == l10n::currentAppLocalizations().systemProxyUnsupported(); }));
  ASSERT_TRUE(systemProxy());
  EXPECT_FALSE(tile->row()->dashboardSwitch()->kitSwitch()->value());
  EXPECT_FALSE(tile->row()->dashboardSwitch()->kitSwitch()->isEnabledSwitch());
  clickSwitch(tile->row());
  clickRow(tile->row());
  EXPECT_TRUE(systemProxy());
  EXPECT_FALSE(tile->row()->dashboardSwitch()->kitSwitch()->value());
}

// The fit rule: a row too narrow for either title drops its badge and starts its title at
// the layout's title inset; the compact tiles show no subtitle.
TEST_F(TakeoverCardsTest, ANarrowRowDropsItsBadgeAndCompactTilesHaveNoSubtitle) {
  const TakeoverRowLayout standard = takeoverTileLayout(DashboardDensity::standard);
  // 12 + 16 + 40 + 24 + 52 = 144 beside the title.
  EXPECT_TRUE(takeoverLabelsFit(244, standard, {90, 100}));
  EXPECT_FALSE(takeoverLabelsFit(243, standard, {90, 100}));
  EXPECT_EQ(takeoverTileLayout(DashboardDensity::mobile).titleStart, 22);
  EXPECT_EQ(takeoverTileLayout(DashboardDensity::compact).radius, 32);
  EXPECT_EQ(intranetSwitchLayout(DashboardDensity::compact).iconSize, 32);

  auto* wide = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 96, 300, 72));
  auto* narrow = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 196, 200, 72));
  EXPECT_TRUE(wide->fits());
  EXPECT_NE(wide->row()->badge(), nullptr);
  EXPECT_FALSE(narrow->fits());
  EXPECT_EQ(narrow->row()->badge(), nullptr);
  auto* compact = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 296, 300, 64),
                        DashboardDensity::compact);
  EXPECT_EQ(subtitleOf(compact->row()), "");
  // Narrowed later, the tile drops its badge then.
  wide->resize(200, 72);
  settle();
  EXPECT_FALSE(wide->fits());
  EXPECT_EQ(wide->row()->badge(), nullptr);
}

// A title too long for its line takes a second one where the tile is tall enough for it, broken
// at its space and offered whole; a title that fits, or a tile too low, keeps one line.
TEST_F(TakeoverCardsTest, ATitleTooLongForItsLineTakesASecondOneWhereTheTileHoldsIt) {
  const QString systemProxy = l10n::currentAppLocalizations().systemProxy();
  const auto titleOf = [&](NetworkTakeoverTile* tile) -> brisel::StyledText* {
    // StyledText has no meta-object of its own: find it among the widgets by its C++ type.
    for (auto* child : tile->row()->findChildren<QWidget*>())
      if (auto* text = dynamic_cast<brisel::StyledText*>(child); text && text->text() == systemProxy) return text;
    return nullptr;
  };
  const auto linesOf = [&](NetworkTakeoverTile* tile) {
    brisel::StyledText* title = titleOf(tile);
    return title->heightForWidth(title->width()) > title->sizeHint().height() ? 2 : 1;
  };
  auto* wide = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 96, 300, 56),
                     DashboardDensity::compact);
  // "System" and "proxy" each fit beside the switch, not both.
  auto* narrow = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 196, 175, 56),
                       DashboardDensity::compact);
  auto* low = place(new NetworkTakeoverTile(fixture.container(), TakeoverSwitch::systemProxy), QRect(16, 296, 175, 30),
                    DashboardDensity::compact);
  const int line = titleOf(wide)->sizeHint().height();
  EXPECT_EQ(wide->row()->height(), wide->row()->sizeHint().height());
  EXPECT_EQ(linesOf(wide), 1);
  EXPECT_EQ(titleOf(wide)->parentWidget()->toolTip(), "");

  // The row grows only by what its texts lack for the second line: here the switch's own height
  // holds both lines.
  EXPECT_EQ(narrow->row()->height(), narrow->row()->heightAt(narrow->row()->width()));
  EXPECT_LT(narrow->row()->heightAt(narrow->row()->width()), narrow->row()->sizeHint().height() + line);
  EXPECT_EQ(linesOf(narrow), 2);
  EXPECT_GE(titleOf(narrow)->height(), 2 * line);
  EXPECT_EQ(titleOf(narrow)->parentWidget()->toolTip(), "");

  EXPECT_LE(low->row()->height(), 30);
  EXPECT_EQ(linesOf(low), 1);
  EXPECT_EQ(titleOf(low)->parentWidget()->toolTip(), titleOf(low)->text());

  // Widened, the title goes back to its line.
  narrow->resize(300, 56);
  settle();
  EXPECT_EQ(linesOf(narrow), 1);
  EXPECT_EQ(narrow->row()->height(), narrow->row()->sizeHint().height());
}

// A header's title too long for its line asks for two lines' height, and takes them when given.
TEST_F(TakeoverCardsTest, AHeaderTitleTooLongForItsLineTakesASecondOneWhenGivenItsHeight) {
  auto* header = new DashboardCardHeader({.glyph = brisel::glyphs::chevron(), .title = "Service status", .chevron = true});
  place(header, QRect(16, 96, 300, 24), DashboardDensity::compact);
  const int natural = header->sizeHint().height();
  EXPECT_EQ(header->heightAt(300), natural);
  const int tall = header->heightAt(110);
  EXPECT_GT(tall, natural);
  header->resize(110, natural);
  settle();
  EXPECT_EQ(header->toolTip(), "Service status");
  header->resize(110, tall);
  settle();
  EXPECT_EQ(header->title()->heightForWidth(header->title()->width()), tall);
  EXPECT_EQ(header->toolTip(), "");
  // A word longer than its line is not broken inside: the title keeps one line, cut.
  auto* word = new DashboardCardHeader({.glyph = brisel::glyphs::chevron(), .title = "Überlangestitelwort"});
  place(word, QRect(16, 196, 90, 24), DashboardDensity::compact);
  EXPECT_EQ(word->heightAt(90), word->sizeHint().height());
  // Chinese is written without spaces and breaks between its characters: a title too long for
  // its line takes the second one as the Latin one does, not an ellipsis.
  auto* chinese = new DashboardCardHeader(
      {.glyph = brisel::glyphs::chevron(), .title = QStringLiteral("允许局域网连接"), .chevron = true});
  place(chinese, QRect(16, 396, 300, 24), DashboardDensity::compact);
  const int oneLine = chinese->sizeHint().height();
  int narrowed = 300;
  while (narrowed > 40 && chinese->heightAt(narrowed) == oneLine) --narrowed;
  ASSERT_GT(chinese->heightAt(narrowed), oneLine) << "no width gives the title a second line";
  chinese->resize(narrowed, chinese->heightAt(narrowed));
  settle();
  EXPECT_EQ(chinese->title()->heightForWidth(chinese->title()->width()), chinese->heightAt(narrowed));
  EXPECT_EQ(chinese->toolTip(), "");
  // Beside an extra it keeps its line while the extra shows, and may wrap while it is hidden.
  auto* chip = new QWidget;
  chip->resize(30, 16);
  auto* beside = new DashboardCardHeader({.glyph = brisel::glyphs::chevron(), .title = "Service status", .extras = {chip}});
  place(beside, QRect(16, 296, 110, 24), DashboardDensity::compact);
  EXPECT_EQ(beside->heightAt(110), beside->sizeHint().height());
  chip->hide();
  EXPECT_GT(beside->heightAt(110), beside->sizeHint().height());
}

// The address line and the copy button through the address's states; a real click copies
// the address, with the port only while LAN is allowed, and says so in a banner.
TEST_F(TakeoverCardsTest, TheIntranetCardCopiesTheAddressAndThePortOnlyWithLan) {
  auto& container = fixture.container();
  setPatch([](models::PatchClashConfig& p) { p.mixedPort = 7890; });
  // Before the interfaces were read: the dashboard's fixture gives an address.
  container.read(providers::localIpProvider.notifier())->setValue(std::nullopt);
  auto* card = place(new IntranetIpCard(container), QRect(16, 96, 320, 200));
  EXPECT_NE(dynamic_cast<brisel::SkeletonText*>(card->addressLine()), nullptr);
  EXPECT_FALSE(card->copyButton()->isActive());

  container.read(providers::localIpProvider.notifier())->setValue("");
  settle();
  auto* none = dynamic_cast<brisel::StyledText*>(card->addressLine());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), "No network");
  EXPECT_FALSE(card->copyButton()->isActive());

  container.read(providers::localIpProvider.notifier())->setValue("192.168.1.20");
  settle();
  auto* shown = dynamic_cast<DashboardFitText*>(card->addressLine());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->text(), "192.168.1.20");
  EXPECT_EQ(subtitleOf(card->switchRow()), "Disabled");
  QGuiApplication::clipboard()->clear();
  click(card->copyButton());
  settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "192.168.1.20");
  const auto banners = root->bannerHost().bannerWidgets();
  ASSERT_EQ(banners.size(), 1u);

  DashboardSwitchRow* const lan = card->switchRow();
  clickSwitch(card->switchRow());
  EXPECT_TRUE(patch().allowLan);
  EXPECT_EQ(card->switchRow(), lan) << "the row follows its setting in place";
  EXPECT_EQ(subtitleOf(card->switchRow()), "Port 7890");
  EXPECT_EQ(dynamic_cast<DashboardFitText*>(card->addressLine())->text(), "192.168.1.20") << "the port is not shown";
  click(card->copyButton());
  settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "192.168.1.20:7890");
}

// A text made with the scheme's muted colour is made again when the theme changes.
TEST_F(TakeoverCardsTest, NoNetworkTakesTheMutedColourOfTheThemeInForce) {
  fixture.container().read(providers::localIpProvider.notifier())->setValue("");
  auto* card = place(new IntranetIpCard(fixture.container()), QRect(16, 96, 320, 200));
  const brisel::ThemeDataPtr dark = brisel::ThemeData::create({.brightness = brisel::Brightness::dark});
  auto* before = dynamic_cast<brisel::StyledText*>(card->addressLine());
  ASSERT_NE(before, nullptr);
  ASSERT_NE(before->shownStyle().color, dark->colorScheme().onSurfaceVariant);
  root->setThemes(dark, dark, brisel::ThemeMode::dark);
  settle();
  auto* after = dynamic_cast<brisel::StyledText*>(card->addressLine());
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->shownStyle().color, dark->colorScheme().onSurfaceVariant);
}

// A text changed in place by a change of language takes its own width, not the width of the
// text it replaced ("No net…" after Chinese, "Aucun ré…" after English).
TEST_F(TakeoverCardsTest, NoNetworkTakesTheWidthOfEachLanguagesText) {
  fixture.container().read(providers::localIpProvider.notifier())->setValue("");
  auto* card = place(new IntranetIpCard(fixture.container()), QRect(16, 96, 320, 200));
  auto* none = dynamic_cast<brisel::StyledText*>(card->addressLine());
  ASSERT_NE(none, nullptr);
  LanguageSwitch language(*root);
  for (const char* locale : {"zh_CN", "en", "fr", "ru", "es", "ko", "ja"}) {
    SCOPED_TRACE(locale);
    language.to(locale);
    settle();
    ASSERT_EQ(card->addressLine(), none) << "the text changes in place";
    EXPECT_EQ(none->text(), l10n::currentAppLocalizations().noNetwork());
    EXPECT_GE(none->width(), none->sizeHint().width()) << none->text().toStdString();
  }
}

}  // namespace takeover_cards_test
}  // namespace korvel::screens
