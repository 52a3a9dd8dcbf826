// The override pages over a real container, driven with clicks and keys: the empty state, the
// add sheet and the remove control, values written through a profile or through the patch,
// the footers, and the quick edit's keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/status/null_status.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/models/yaml_read.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/providers/tests/database_fixture.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/form/selection_sheet.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/settings/general/overrides/general_overrides.h"
#include "korvel_app/screens/settings/override/tests/override_page_fixture.h"
#include "korvel_app/screens/settings/ntp/ntp_view.h"
#include "korvel_app/screens/settings/tun/tun_settings.h"
#include "platform/async/detach.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using models::Ntp;
using models::NtpOverrideKey;
using models::PatchClashConfig;
using models::ProfileOverrides;
using models::ProfileTun;
using models::TunOverrideKey;

constexpr std::int64_t kProfile = 7;

// Profiles are written through the database, as in the application.
class OverrideViewTest : public screens::testing::OverridePageTest {
 protected:
  OverrideViewTest() : OverridePageTest(kProfile) {}

  static std::vector<QString> textsOf(QWidget* widget) {
    std::vector<QString> texts;
    if (!widget) return texts;
    for (EmojiText* text : brisel::childrenOfType<EmojiText>(widget))
      if (text->isVisible()) texts.push_back(text->text());
    return texts;
  }
  // A click in the middle of `widget`, received by whatever is there.
  static void click(QWidget* widget) {
    QPoint point = widget->rect().center();
    QWidget* target = widget;
    if (QWidget* child = widget->childAt(point)) {
      point = child->mapFrom(widget, point);
      target = child;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, point);
  }
  // Clicks the entry's remove control.
  void removeEntry(QWidget* entry) {
    ASSERT_NE(entry, nullptr);
    const std::vector<EntryButton*> buttons = brisel::childrenOfType<EntryButton>(entry);
    ASSERT_FALSE(buttons.empty());
    click(buttons.front()->button());
    settleUi();
  }
  // Opens the entry's input dialog, types `text` and presses Return.
  brisel::InputDialog* enter(QWidget* entry, const QString& text) {
    const std::vector<EmojiText*> texts = brisel::childrenOfType<EmojiText>(entry);
    QWidget* title = texts.back();
    QTest::mouseClick(title, Qt::LeftButton, {}, title->rect().center());
    brisel::InputDialog* dialog = nullptr;
    processEventsUntil(
        [&] { return (dialog = shown<brisel::InputDialog>()) && !dialog->isClosed() && dialog->route(); }, 5s);
    if (!dialog) return nullptr;
    QWidget* input = dialog->field()->input();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(input, text);
    QTest::keyClick(input, Qt::Key_Return);
    settleUi();
    return dialog;
  }
};

std::size_t indexOf(const std::vector<NtpOverrideKey>& keys, NtpOverrideKey key) {
  return std::size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
}

TEST_F(OverrideViewTest, AProfilePageStartsEmptyAndAnAddedEntryStartsFromTheDefaultWhateverTheModelHeld) {
  // The model holds other values than the defaults, but no key is added.
  ProfileOverrides seeded;
  seeded.ntp = seeded.ntp.with(&Ntp::port, std::int64_t(999));
  setOverrides(seeded);
  auto* view = new NtpView(container, kProfile);
  show(view);
  auto* status = brisel::childrenOfType<brisel::NullStatus>(view).front();
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(view->scaffold()->options().actions.size() == 1) << "only the quick edit while empty";

  async::detach(view->openAddSheet());
  chooseInAddSheet(QStringLiteral("Port"));
  EXPECT_EQ(overrides().ntpOverrideKeys, Set<NtpOverrideKey>{NtpOverrideKey::port});
  EXPECT_EQ(overrides().ntp.port, 123);
  const std::size_t port = indexOf(detail::ntpOverrideSpec(kProfile)->keys(), NtpOverrideKey::port);
  ASSERT_NE(view->entryOf(port), nullptr);
  EXPECT_FALSE(status->isVisible());
  const auto texts = textsOf(view->entryOf(port));
  EXPECT_NE(std::find(texts.begin(), texts.end(), QStringLiteral("123")), texts.end());

  // Removed and added again: the default, not the value it had.
  brisel::InputDialog* dialog = enter(view->entryOf(port), QStringLiteral("4123"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(overrides().ntp.port, 4123);
  removeEntry(view->entryOf(port));
  EXPECT_TRUE(overrides().ntpOverrideKeys.empty());
  EXPECT_EQ(overrides().ntp.port, 123);
  async::detach(view->openAddSheet());
  chooseInAddSheet(QStringLiteral("Port"));
  EXPECT_EQ(overrides().ntp.port, 123);
}

TEST_F(OverrideViewTest, NumberAndTextEntriesRefuseBadInputWithTheirFieldsMessages) {
  auto spec = detail::ntpOverrideSpec(kProfile);
  spec->add(container, NtpOverrideKey::port);
  spec->add(container, NtpOverrideKey::interval);
  spec->add(container, NtpOverrideKey::server);
  auto* view = new NtpView(container, kProfile);
  show(view);
  const auto keys = spec->keys();
  struct Case {
    NtpOverrideKey key;
    std::string text;
    std::string message;
  };
  const Case refused[] = {
      {NtpOverrideKey::port, "0", "Port must be between 1 and 65535"},
      {NtpOverrideKey::port, "port", "Port must be a number"},
      {NtpOverrideKey::interval, "0", "Sync interval (minutes) must be between 1 and 2147483647"},
      {NtpOverrideKey::server, "-bad.example.com", "Enter a domain or an IP address"},
      {NtpOverrideKey::server, std::string(64, 'a') + ".com", "Enter a domain or an IP address"},
  };
  for (const Case& c : refused) {
    brisel::InputDialog* dialog = enter(view->entryOf(indexOf(keys, c.key)), QString::fromStdString(c.text));
    ASSERT_NE(dialog, nullptr) << c.text;
    EXPECT_FALSE(dialog->isClosed()) << c.text;
    EXPECT_EQ(dialog->field()->errorText().value_or(QString()).toStdString(), c.message) << c.text;
    QTest::keyClick(dialog->route(), Qt::Key_Escape);
    processEventsUntil([&] { return !shown<brisel::InputDialog>(); }, 5s);
  }
  EXPECT_EQ(overrides().ntp, Ntp()) << "nothing refused is stored";
  enter(view->entryOf(indexOf(keys, NtpOverrideKey::port)), QStringLiteral("65535"));
  enter(view->entryOf(indexOf(keys, NtpOverrideKey::interval)), QStringLiteral("2147483647"));
  EXPECT_EQ(overrides().ntp.port, 65535);
  EXPECT_EQ(overrides().ntp.interval, 2147483647);
}

TEST_F(OverrideViewTest, AnEmptyValueRemovesAProfileEntryButIsStoredForAllProfiles) {
  auto spec = detail::ntpOverrideSpec(kProfile);
  spec->add(container, NtpOverrideKey::server);
  spec->add(container, NtpOverrideKey::port);
  auto* page = new ListColumn;
  auto* patchTun = new TunSection(container);
  page->addChild(patchTun);
  show(page);
  const auto tunKeys = detail::patchTunOverrideSpec()->keys();
  const std::size_t hijack =
      std::size_t(std::find(tunKeys.begin(), tunKeys.end(), TunOverrideKey::dnsHijack) - tunKeys.begin());
  detail::patchTunOverrideSpec()->add(container, TunOverrideKey::dnsHijack);
  settleUi();

  // Written through the framework's value sources, as the list page would hand them on.
  detail::patchTunOverrideSpec()
      ->valueSource(TunOverrideKey::dnsHijack)
      .write<List<std::string>>([](const ProfileTun& tun, const List<std::string>& list) {
        return tun.with(&ProfileTun::dnsHijack, list);
      })(container, {});
  EXPECT_TRUE(patch().tunOverrideKeys.contains(TunOverrideKey::dnsHijack));
  EXPECT_TRUE(patch().tunOverride.dnsHijack.empty());
  EXPECT_NE(patchTun->entryOf(hijack), nullptr);

  detail::profileTunOverrideSpec(kProfile)->add(container, TunOverrideKey::dnsHijack);
  detail::profileTunOverrideSpec(kProfile)
      ->valueSource(TunOverrideKey::dnsHijack)
      .write<List<std::string>>([](const ProfileTun& tun, const List<std::string>& list) {
        return tun.with(&ProfileTun::dnsHijack, list);
      })(container, {});
  EXPECT_FALSE(overrides().tunOverrideKeys.contains(TunOverrideKey::dnsHijack));
  EXPECT_EQ(overrides().tun.dnsHijack, ProfileTun().dnsHijack) << "back at the default";

  // A cleared server (which allows empty input) removes its entry; a cleared port too.
  auto* ntp = new NtpView(container, kProfile);
  show(ntp);
  const auto keys = spec->keys();
  enter(ntp->entryOf(indexOf(keys, NtpOverrideKey::server)), QString());
  EXPECT_EQ(overrides().ntpOverrideKeys, Set<NtpOverrideKey>{NtpOverrideKey::port});
  enter(ntp->entryOf(indexOf(keys, NtpOverrideKey::port)), QString());
  EXPECT_TRUE(overrides().ntpOverrideKeys.empty());
}

TEST_F(OverrideViewTest, ATunSectionOffersSevenKeysHidesItsAddRowWhenAllAreAddedAndFootsTheirDescriptions) {
  auto* section = new TunSection(container);
  auto* page = new ListColumn;
  page->addChild(section);
  show(page);
  const auto spec = detail::patchTunOverrideSpec();
  EXPECT_EQ(spec->keys(), (std::vector<TunOverrideKey>{
                              TunOverrideKey::mtu, TunOverrideKey::congestionController, TunOverrideKey::routeAddress,
                              TunOverrideKey::routeExcludeAddress, TunOverrideKey::dnsHijack,
                              TunOverrideKey::udpTimeout, TunOverrideKey::disableIcmpForwarding}));
  const auto& texts = l10n::currentAppLocalizations();
  ASSERT_NE(section->addRow(), nullptr);
  EXPECT_EQ(section->section()->footer()->text()->text(), texts.tunOverrideDesc());

  // The add row opens the sheet; the key starts at its default.
  click(section->addRow());
  chooseInAddSheet(QStringLiteral("MTU"));
  EXPECT_EQ(patch().tunOverrideKeys, Set<TunOverrideKey>{TunOverrideKey::mtu});
  EXPECT_EQ(patch().tunOverride.mtu, 9000);

  spec->add(container, TunOverrideKey::udpTimeout);
  spec->add(container, TunOverrideKey::congestionController);
  settleUi();
  EXPECT_EQ(section->section()->footer()->text()->text(),
            texts.tunOverrideDesc() + "\n" + texts.congestionControllerDesc() + "\n" + texts.udpTimeoutDesc());

  for (TunOverrideKey key : spec->keys()) spec->add(container, key);
  settleUi();
  EXPECT_EQ(section->addRow(), nullptr);

  // Keys that are not offered (imported data) do not count for the page.
  ProfileOverrides imported;
  imported.tunOverrideKeys = Set<TunOverrideKey>{TunOverrideKey::gso};
  setOverrides(imported);
  auto* view = new TunView(container, kProfile);
  page->addChild(view);
  view->setFixedSize(500, 500);
  settleUi();
  EXPECT_TRUE(brisel::childrenOfType<brisel::NullStatus>(view).front()->isVisible());
}

TEST_F(OverrideViewTest, IntegerListsCheckEachEntryAndNumbersCheckTheirRange) {
  const auto spec = detail::patchTunOverrideSpec();
  const auto& texts = l10n::currentAppLocalizations();
  const auto& uid =
      dynamic_cast<const ListOverrideField<TunOverrideKey, ProfileTun>&>(spec->fieldOf(TunOverrideKey::includeUid));
  const auto& port =
      dynamic_cast<const ListOverrideField<TunOverrideKey, ProfileTun>&>(spec->fieldOf(TunOverrideKey::excludeDstPort));
  EXPECT_EQ(uid.limits().maxLength, 10);
  EXPECT_EQ(port.limits().maxLength, 5);
  struct Case {
    const ListOverrideField<TunOverrideKey, ProfileTun>* field;
    const char* entry;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {&uid, "0", std::nullopt},
      {&uid, " 4294967295 ", std::nullopt},
      {&uid, "4294967296", "Included user IDs must be between 0 and 4294967295"},
      {&uid, "root", "Included user IDs must be a number"},
      {&port, "0", "Excluded destination ports must be between 1 and 65535"},
      {&port, "443", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<QString> message = c.field->limits().validator(QString::fromLatin1(c.entry), texts);
    EXPECT_EQ(message ? std::optional(message->toStdString()) : std::nullopt, c.message) << c.entry;
  }
  const ProfileTun written = uid.setter()(ProfileTun(), List<std::string>{" 0", "1000 "});
  EXPECT_EQ(written.includeUid, (List<std::int64_t>{0, 1000}));
  EXPECT_EQ(uid.getter()(written), (List<std::string>{"0", "1000"}));

  const auto& mtu =
      dynamic_cast<const NumberOverrideField<TunOverrideKey, ProfileTun>&>(spec->fieldOf(TunOverrideKey::mtu));
  EXPECT_EQ(mtu.limits().minimum, 1280);
  EXPECT_EQ(mtu.limits().maximum, 65535);
  const auto& udp =
      dynamic_cast<const NumberOverrideField<TunOverrideKey, ProfileTun>&>(spec->fieldOf(TunOverrideKey::udpTimeout));
  EXPECT_EQ(udp.limits().minimum, 1);
  EXPECT_EQ(udp.limits().maximum, 2147483647);
}

TEST_F(OverrideViewTest, AQuickEditKeepsHiddenKeysAndRemovesTheEntriesItsTextDropped) {
  auto* view = new NtpView(container, kProfile);
  show(view);
  auto spec = detail::ntpOverrideSpec(kProfile);
  for (NtpOverrideKey key : spec->keys()) spec->add(container, key);
  // An empty server cannot show in the text: it stays added.
  spec->valueSource(NtpOverrideKey::port).write<std::int64_t>([](const Ntp& n, const std::int64_t& v) {
    return n.with(&Ntp::port, v);
  })(container, 4123);
  ProfileOverrides cleared = overrides();
  cleared.ntp.server.clear();
  setOverrides(cleared);
  const detail::OverrideGroupOf<NtpOverrideKey, Ntp> group(spec);
  const QString initial = group.quickEditText(container);
  EXPECT_FALSE(initial.contains(QStringLiteral("server")));
  group.applyQuickEdit(container, initial, QStringLiteral("dialer-proxy: \"Auto\"\nport: 5123\n"));
  EXPECT_EQ(overrides().ntpOverrideKeys,
            (Set<NtpOverrideKey>{NtpOverrideKey::dialerProxy, NtpOverrideKey::port, NtpOverrideKey::server}));
  EXPECT_EQ(overrides().ntp.port, 5123);
  EXPECT_EQ(overrides().ntp.dialerProxy, "Auto");
  EXPECT_EQ(overrides().ntp.enable, Ntp().enable);
  EXPECT_EQ(overrides().ntp.interval, Ntp().interval);

  // Loose text is read through the relaxed rewrite; text that is no map of NTP keys stores
  // nothing.
  const ProfileOverrides before = overrides();
  EXPECT_THROW(group.applyQuickEdit(container, group.quickEditText(container), QStringLiteral("color: red\n")),
               std::exception);
  EXPECT_EQ(overrides(), before);
  group.applyQuickEdit(container, group.quickEditText(container), QStringLiteral("Port: 6123\n"));
  EXPECT_EQ(overrides().ntp.port, 6123);
}

TEST_F(OverrideViewTest, TheGeneralSectionAddsItsEntriesForAllProfilesAndChecksTheTestUrl) {
  auto* leading = new ListItem(QStringLiteral("Hosts"));
  auto* section = generalOverrideSection(container, {leading});
  auto* page = new ListColumn;
  page->addChild(section);
  show(page);
  const auto& texts = l10n::currentAppLocalizations();
  EXPECT_EQ(section->section()->footer()->text()->text(), texts.generalOverrideDesc());
  EXPECT_TRUE(leading->isVisible());

  const auto spec = detail::generalOverrideSpec();
  spec->add(container, models::GeneralOverrideKey::ipv6);
  settleUi();
  EXPECT_EQ(patch().generalOverrideKeys, Set<models::GeneralOverrideKey>{models::GeneralOverrideKey::ipv6});
  EXPECT_EQ(section->section()->footer()->text()->text(), texts.generalOverrideDesc() + "\n" + texts.ipv6Desc());
  EXPECT_TRUE(leading->isVisible()) << "the leading rows stay across a rebuild";
  removeEntry(section->entryOf(3));
  EXPECT_TRUE(patch().generalOverrideKeys.empty());
  EXPECT_FALSE(patch().ipv6);

  const std::pair<const char*, bool> urls[] = {{"ftp://files.example.com", true},
                                               {" https://cp.example.com/generate_204 ", true},
                                               {"cp.example.com", false},
                                               {"mailto:someone@example.com", false}};
  for (const auto& [url, valid] : urls) {
    const std::optional<QString> message = detail::validateTestUrl(QString::fromLatin1(url), texts);
    EXPECT_EQ(!message, valid) << url;
    if (message) {
      EXPECT_EQ(*message, QStringLiteral("Test URL must be a URL"));
    }
  }
}

TEST_F(OverrideViewTest, AConfigurationStoredBeforeGeneralEntriesExistedShowsItsStoredSettingsAsEntries) {
  // Written by a version that had no "general-override-keys".
  const auto stored = [](const char* json) { return PatchClashConfig::fromJson(Json::parse(json)); };
  for (const auto& [json, withUrl] :
       {std::pair{R"({"mixed-port": 7890, "ipv6": true, "unified-delay": false, "geodata-loader": "standard"})", false},
        std::pair{R"({"ipv6": false, "test-url": "https://cp.example.com/generate_204"})", true}}) {
    container.read(providers::patchClashConfigProvider.notifier())->updateState([&](const PatchClashConfig&) {
      return stored(json);
    });
    auto* section = generalOverrideSection(container, {});
    auto* page = new ListColumn;
    page->addChild(section);
    show(page);
    for (std::size_t key = 1; key < 5; ++key) EXPECT_NE(section->entryOf(key), nullptr) << json << key;
    EXPECT_EQ(section->entryOf(0) != nullptr, withUrl) << json;
    EXPECT_EQ(section->addRow() != nullptr, !withUrl) << json;
  }
  const PatchClashConfig first = stored(R"({"ipv6": true, "unified-delay": false, "geodata-loader": "standard"})");
  EXPECT_TRUE(first.ipv6);
  EXPECT_FALSE(first.unifiedDelay);
  EXPECT_EQ(first.geodataLoader, models::GeodataLoader::standard);
}

}  // namespace
}  // namespace korvel::screens
