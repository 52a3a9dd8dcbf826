// The network settings page in the kit root over a real container, driven with clicks and
// keys: what each row stores, what its dialog refuses, and which rows the page shows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/list_row_separator.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/serial_tasks.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/entry_dialog.h"
#include "korvel_app/screens/components/form/list_edit_view.h"
#include "korvel_app/screens/components/tests/config_row_driver.h"
#include "korvel_app/screens/settings/network/network_items.h"
#include "korvel_app/screens/settings/network/network_view.h"
#include "korvel_app/screens/settings/tun/tun_settings.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

// Stands in for the desktop's system proxy: only whether it has settings to change matters.
class FakeProxyDesktop final : public providers::SystemProxyService {
 public:
  QCoro::Task<bool> set(std::int64_t, List<std::string>) override { co_return true; }
  QCoro::Task<bool> clear() override { co_return true; }
  QCoro::Task<bool> hasBackEnd() override { co_return present; }
  bool present = true;
};

// Made before the kit root and gone after it, as the rows' watchers need.
struct NetworkContainerHolder {
  NetworkContainerHolder()
      : queue(std::make_shared<providers::SystemProxyQueue>(desktop)),
        container({providers::desktopHostProvider.overrideWithBuild([this](container::Ref) {
          auto host = std::make_shared<providers::DesktopHost>();
          host->systemProxyQueue = queue;
          return std::shared_ptr<const providers::DesktopHost>(host);
        })}) {}
  FakeProxyDesktop desktop;
  std::shared_ptr<providers::SystemProxyQueue> queue;
  container::ProviderContainer container;
};

class NetworkViewTest : public NetworkContainerHolder, public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    // Tall enough that the whole page stands without scrolling.
    root.resize(1000, 1500);
    page = new QWidget;
    new QVBoxLayout(page);
    root.setHome(page);
    settle();
  }

  static void settle() { processEventsUntil([] { return false; }, 30ms); }
  template <class W>
  W* place(W* widget) {
    static_cast<QVBoxLayout*>(page->layout())->addWidget(widget);
    settle();
    return widget;
  }
  NetworkListView* placeView() {
    auto* view = place(new NetworkListView(container));
    return view;
  }
  template <class W>
  W* find() const {
    for (QWidget* w : page->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<W*>(w); found && w->isVisible()) return found;
    return nullptr;
  }
  template <class W>
  W* shown() const {
    return shownBelow<W>(&root);
  }
  static std::vector<std::string> textsOf(detail::ConfigRowHost* item) { return configRowTexts(item); }
  static void clickTitle(detail::ConfigRowHost* item) {
    clickConfigRowTitle(item);
    settle();
  }
  brisel::InputDialog* openDialog(detail::ConfigRowHost* item) { return openConfigRowDialog(&root, item); }
  void submit(brisel::InputDialog* dialog, const QString& text) {
    submitInputDialog(dialog, text);
    settle();
  }
  bool closed(brisel::InputDialog* dialog) { return inputDialogClosed(&root, dialog); }
  // Picks choice `index` of an options row's menu.
  void choose(detail::ConfigRowHost* item, int index) {
    clickTitle(item);
    brisel::AnchoredPopup* popup = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (popup = item->row()->optionsAnchor()->popup()) != nullptr; }, 5s));
    auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
    settle();
    const std::optional<QRectF> at = menu->rowRect(0, index);
    ASSERT_TRUE(at);
    QTest::mouseClick(menu, Qt::LeftButton, {}, at->center().toPoint());
    settle();
  }
  static void clickSwitch(detail::ConfigRowHost* item) {
    brisel::Switch* toggle = item->row()->toggleSwitch();
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    settle();
  }
  static std::size_t rowCount(const NetworkOptionsSection* options) {
    return options->section()->items()->columnChildren().size();
  }

  models::PatchClashConfig patch() { return container.read(providers::patchClashConfigProvider); }
  models::NetworkProps network() { return container.read(providers::networkSettingProvider); }
  void setPatch(const std::function<void(models::PatchClashConfig&)>& change) {
    container.read(providers::patchClashConfigProvider.notifier())->updateState([&](models::PatchClashConfig p) {
      change(p);
      return p;
    });
    settle();
  }

  QWidget* page = nullptr;
};

TEST_F(NetworkViewTest, ThePageShowsItsSectionsInOrderAndTheOptionsHoldFourRows) {
  NetworkListView* view = placeView();
  const std::vector<QWidget*>& sections = view->sections();
  ASSERT_EQ(sections.size(), 4u);
  auto* options = dynamic_cast<NetworkOptionsSection*>(sections[1]);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(rowCount(options), 4u);
  EXPECT_EQ(options->section()->footer()->text()->text(), l10n::currentAppLocalizations().tunDesc());
  // A new configuration's TUN section: "Bypass private addresses" and the add row.
  auto* tun = dynamic_cast<TunSection*>(sections[2]);
  ASSERT_NE(tun, nullptr);
  EXPECT_EQ(tun->section()->items()->columnChildren().size(), 2u);
  EXPECT_NE(tun->addRow(), nullptr);
  auto* outbound = dynamic_cast<ListSection*>(sections[3]);
  ASSERT_NE(outbound, nullptr);
  EXPECT_EQ(outbound->items()->columnChildren().size(), 3u);
  for (std::size_t i = 1; i < sections.size(); ++i)
    EXPECT_LT(sections[i - 1]->mapTo(view, QPoint()).y(), sections[i]->mapTo(view, QPoint()).y()) << i;
}

TEST_F(NetworkViewTest, KeepAliveEntriesAreCheckedTrimmedAndStoredAsNumbers) {
  placeView();
  auto rows = brisel::childrenOfType<detail::NumberItem>(page);
  ASSERT_EQ(rows.size(), 2u);
  detail::NumberItem* idle = rows[0];
  EXPECT_EQ(textsOf(idle), (std::vector<std::string>{"TCP keep-alive idle", "15 seconds"}));

  brisel::InputDialog* dialog = openDialog(idle);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->field()->text(), QStringLiteral("15"));
  const QString range = QStringLiteral("TCP keep-alive idle must be between 0 and 4294967295");
  const std::pair<QString, QString> refused[] = {{QStringLiteral("abc"), QStringLiteral("TCP keep-alive idle must be a number")},
                                                 {QStringLiteral("-1"), range},
                                                 {QStringLiteral("4294967296"), range}};
  for (const auto& [text, message] : refused) {
    submit(dialog, text);
    EXPECT_FALSE(dialog->isClosed()) << text.toStdString();
    EXPECT_EQ(dialog->field()->errorText(), message) << text.toStdString();
  }
  EXPECT_EQ(patch().keepAliveIdle, 15) << "nothing refused is stored";

  const std::pair<QString, std::int64_t> accepted[] = {
      {QStringLiteral(" 45 "), 45}, {QStringLiteral("0"), 0}, {QStringLiteral("4294967295"), 4294967295}};
  for (const auto& [text, stored] : accepted) {
    submit(dialog, text);
    ASSERT_TRUE(closed(dialog)) << text.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return patch().keepAliveIdle == stored; }, 5s)) << text.toStdString();
    idle = brisel::childrenOfType<detail::NumberItem>(page)[0];
    dialog = openDialog(idle);
    ASSERT_NE(dialog, nullptr);
  }
  QTest::keyClick(dialog->route(), Qt::Key_Escape);
  ASSERT_TRUE(closed(dialog));
  EXPECT_EQ(patch().keepAliveIdle, 4294967295) << "a dismissed dialog keeps the value";
  EXPECT_EQ(patch().keepAliveInterval, 30);
}

TEST_F(NetworkViewTest, KeepAliveSubtitlesCountSecondsAndResetOffersTheDefaults) {
  placeView();
  setPatch([](models::PatchClashConfig& p) {
    p.keepAliveIdle = 1;
    p.keepAliveInterval = 0;
  });
  auto rows = brisel::childrenOfType<detail::NumberItem>(page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(textsOf(rows[0]), (std::vector<std::string>{"TCP keep-alive idle", "1 second"}));
  EXPECT_EQ(textsOf(rows[1]), (std::vector<std::string>{"TCP keep-alive interval", "0 seconds"}));

  setPatch([](models::PatchClashConfig& p) {
    p.keepAliveIdle = 99;
    p.keepAliveInterval = 99;
  });
  const std::pair<int, std::int64_t> resets[] = {{0, 15}, {1, 30}};
  for (const auto& [index, expected] : resets) {
    brisel::InputDialog* dialog = openDialog(brisel::childrenOfType<detail::NumberItem>(page)[std::size_t(index)]);
    ASSERT_NE(dialog, nullptr);
    auto* reset = dialog->findChild<QWidget*>(QStringLiteral("reset"));
    ASSERT_NE(reset, nullptr);
    ASSERT_TRUE(reset->isVisible()) << "offered while the value differs from the default";
    clickWhereUserWould(reset);
    ASSERT_TRUE(closed(dialog));
    const auto stored = [&] { return index == 0 ? patch().keepAliveIdle : patch().keepAliveInterval; };
    EXPECT_TRUE(processEventsUntil([&] { return stored() == expected; }, 5s)) << index;
  }
}

TEST_F(NetworkViewTest, BypassEntriesOfUpTo512CharactersThatTheDesktopCanTakeAreAccepted) {
  const QString longest(512, QLatin1Char('a'));
  const QString tooLong(513, QLatin1Char('b'));
  container.read(providers::networkSettingProvider.notifier())->updateState([&](models::NetworkProps props) {
    props.bypassDomain = List<std::string>{tooLong.toStdString()};
    return props;
  });
  placeView();
  auto* item = find<BypassDomainItem>();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(textsOf(item), (std::vector<std::string>{"Bypass domains", "1 item"}));
  clickTitle(item);
  form::ListEditView* view = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (view = shown<form::ListEditView>()) && view->list()->rowOf(0); }, 5s));
  settle();

  // The stored entry one over the limit is refused when it is confirmed.
  clickWhereUserWould(brisel::childOfType<brisel::SelectedDecorationListItem>(view->list()->rowOf(0)));
  EntryDialog* dialog = nullptr;
  ASSERT_TRUE(processEventsUntil([&] { return (dialog = shown<EntryDialog>()) != nullptr; }, 5s));
  settle();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Value must be at most 512 characters"));
  // At the limit it is taken.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), longest);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(processEventsUntil([&] { return view->values() == std::vector<QString>{longest}; }, 5s));

  // An entry the settings programs would read as an option is refused.
  clickWhereUserWould(view->addAction()->button());
  ASSERT_TRUE(processEventsUntil([&] { return (dialog = shown<EntryDialog>()) != nullptr; }, 5s));
  settle();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-host"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  settle();
  EXPECT_EQ(dialog->field()->errorText(), l10n::currentAppLocalizations().bypassDomainInvalid());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();

  view->handleSave();
  ASSERT_TRUE(processEventsUntil([&] { return network().bypassDomain == List<std::string>{longest.toStdString()}; }, 5s));
}

TEST_F(NetworkViewTest, TheInterfaceNameShowsOnlyForTheCustomModeAndIsStoredTrimmed) {
  setPatch([](models::PatchClashConfig& p) { p.interfaceName = "eth1"; });
  auto* options = dynamic_cast<NetworkOptionsSection*>(placeView()->sections()[1]);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(find<InterfaceNameItem>(), nullptr);

  choose(find<InterfaceNameModeItem>(), 2);
  ASSERT_TRUE(processEventsUntil([&] { return find<InterfaceNameItem>() != nullptr; }, 5s));
  EXPECT_EQ(patch().interfaceNameMode, models::InterfaceNameMode::custom);
  EXPECT_EQ(rowCount(options), 5u);
  auto* name = find<InterfaceNameItem>();
  EXPECT_GT(name->mapTo(page, QPoint()).y(), find<InterfaceNameModeItem>()->mapTo(page, QPoint()).y())
      << "right below its mode";

  brisel::InputDialog* dialog = openDialog(name);
  ASSERT_NE(dialog, nullptr);
  submit(dialog, QStringLiteral("   "));
  EXPECT_FALSE(dialog->isClosed());
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Interface name cannot be empty"));
  submit(dialog, QStringLiteral(" en0 "));
  ASSERT_TRUE(closed(dialog));
  ASSERT_TRUE(processEventsUntil([&] { return patch().interfaceName == "en0"; }, 5s));

  choose(find<InterfaceNameModeItem>(), 0);
  ASSERT_TRUE(processEventsUntil([&] { return find<InterfaceNameItem>() == nullptr; }, 5s));
  EXPECT_EQ(patch().interfaceNameMode, models::InterfaceNameMode::clear);
  EXPECT_EQ(rowCount(options), 4u);
  EXPECT_EQ(patch().interfaceName, "en0") << "the name stays stored";
}

TEST_F(NetworkViewTest, TurningTunOnAndOffKeepsItsStackDeviceAndRoutes) {
  setPatch([](models::PatchClashConfig& p) {
    p.tun.stack = models::TunStack::gvisor;
    p.tun.device = "utun9";
    p.tun.routeAddress = List<std::string>{"10.0.0.0/8"};
  });
  const models::Tun before = patch().tun;
  auto* item = place(new TUNItem(container, true));
  EXPECT_EQ(textsOf(item), std::vector<std::string>{"TUN"});
  clickSwitch(item);
  ASSERT_TRUE(patch().tun.enable);
  ASSERT_TRUE(processEventsUntil([&] { return item->row()->toggleSwitch()->value(); }, 5s));
  clickTitle(item);
  ASSERT_FALSE(patch().tun.enable);
  models::Tun after = patch().tun;
  EXPECT_EQ(after, before);
}

TEST_F(NetworkViewTest, WithoutTunRightsTheSwitchCannotTurnOnButCanTurnOff) {
  auto* item = place(new TUNItem(container, false));
  ASSERT_FALSE(item->row()->toggleSwitch()->isEnabledSwitch());
  clickSwitch(item);
  clickTitle(item);
  EXPECT_FALSE(patch().tun.enable);

  // On from elsewhere (an imported setting): the way back stays open.
  setPatch([](models::PatchClashConfig& p) { p.tun.enable = true; });
  ASSERT_TRUE(processEventsUntil([&] { return item->row()->toggleSwitch()->isEnabledSwitch(); }, 5s));
  clickSwitch(item);
  EXPECT_FALSE(patch().tun.enable);
  ASSERT_TRUE(processEventsUntil([&] { return !item->row()->toggleSwitch()->isEnabledSwitch(); }, 5s));
}

// A switch that cannot act shows off and disabled beside its reason; the stored setting stays
// for a desktop that has settings.
TEST_F(NetworkViewTest, ADesktopWithoutSystemProxySettingsSaysSoWithTheSwitchOffAndDisabled) {
  desktop.present = false;
  placeView();
  auto* item = find<SystemProxyItem>();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return textsOf(item).size() == 2; }, 5s));
  item = find<SystemProxyItem>();
  EXPECT_EQ(textsOf(item)[1], l10n::currentAppLocalizations().systemProxyUnavailable().toStdString());
  ASSERT_TRUE(network().systemProxy);
  EXPECT_FALSE(item->row()->toggleSwitch()->value());
  EXPECT_FALSE(item->row()->toggleSwitch()->isEnabledSwitch());
  clickSwitch(item);
  clickTitle(item);
  EXPECT_TRUE(network().systemProxy);
  EXPECT_FALSE(item->row()->toggleSwitch()->value());
}

TEST_F(NetworkViewTest, ADesktopWithSystemProxySettingsShowsTheSwitchAlone) {
  placeView();
  auto* item = find<SystemProxyItem>();
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(processEventsUntil([&] { return container.read(providers::systemProxyBackEndProvider).isData(); }, 5s));
  settle();
  EXPECT_EQ(textsOf(find<SystemProxyItem>()), std::vector<std::string>{"System proxy"});
}

}  // namespace
}  // namespace korvel::screens
