// The general settings page in the kit root, driven with clicks and keys: what each row stores,
// the generated credentials and controller secret, the rows that come and go with their
// switches, and a change that travels to the stand-in core as a live update.

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brisel_ui/controls/switch.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_anchor.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/text/form_fields.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/popup_value_text.h"
#include "korvel_app/screens/components/tests/standin_app_test.h"
#include "korvel_app/screens/settings/general/general_view.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace general_view_test {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

bool isAlphanumeric(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// What the rows of a page show, and the clicks and keys a user gives them.
class GeneralPageDriver {
 public:
  explicit GeneralPageDriver(QWidget* root) : _root(root) {}

  static void settle() { processEventsUntil([] { return false; }, 20ms); }

  // The visible texts of a row: its title, then its subtitle.
  static std::vector<QString> textsOf(detail::ConfigRowHost* item) {
    std::vector<QString> texts;
    if (!item || !item->row()) return texts;
    for (EmojiText* text : brisel::childrenOfType<EmojiText>(item->row()))
      if (text->isVisible()) texts.push_back(text->text());
    return texts;
  }
  // Every value-bound row of the page, top to bottom.
  std::vector<detail::ConfigRowHost*> rows(GeneralView* view) const {
    std::vector<detail::ConfigRowHost*> found = brisel::childrenOfType<detail::ConfigRowHost>(view);
    std::stable_sort(found.begin(), found.end(), [view](QWidget* a, QWidget* b) {
      return a->mapTo(view, QPoint()).y() < b->mapTo(view, QPoint()).y();
    });
    return found;
  }
  detail::ConfigRowHost* rowTitled(GeneralView* view, const QString& title) const {
    for (detail::ConfigRowHost* row : rows(view)) {
      const std::vector<QString> texts = textsOf(row);
      if (!texts.empty() && texts.front() == title) return row;
    }
    return nullptr;
  }
  // Scrolls the row into view, then clicks its title as a user would.
  void clickTitle(GeneralView* view, detail::ConfigRowHost* item) const {
    ASSERT_NE(item, nullptr);
    reveal(view, item);
    const std::vector<EmojiText*> texts = brisel::childrenOfType<EmojiText>(item->row());
    ASSERT_FALSE(texts.empty());
    clickWhereUserWould(item->row(), texts.front()->mapTo(item->row(), texts.front()->rect().center()));
  }
  void clickSwitch(GeneralView* view, detail::ConfigRowHost* item) const {
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->row()->toggleSwitch(), nullptr);
    reveal(view, item);
    clickWhereUserWould(item->row()->toggleSwitch());
    settle();
  }
  brisel::InputDialog* openDialog(GeneralView* view, detail::ConfigRowHost* item) const {
    clickTitle(view, item);
    brisel::InputDialog* dialog = nullptr;
    processEventsUntil([&] { return (dialog = shownDialog()) && !dialog->isClosed() && dialog->route(); }, 5s);
    return dialog;
  }
  static void submit(brisel::InputDialog* dialog, const QString& text) {
    submitInputDialog(dialog, text);
    settle();
  }
  bool dialogGone() const {
    return processEventsUntil([&] { return !shownDialog(); }, 5s);
  }
  // Opens the options row's menu and picks the entry `label`; the entries' labels, in order.
  std::vector<QString> choose(GeneralView* view, detail::ConfigRowHost* item, const QString& label) const {
    std::vector<QString> labels;
    clickTitle(view, item);
    brisel::AnchoredPopup* popup = nullptr;
    if (!processEventsUntil([&] { return (popup = item->row()->optionsAnchor()->popup()) != nullptr; }, 5s)) return labels;
    auto* menu = static_cast<brisel::PopupMenu*>(popup->content());
    settle();
    int index = -1;
    for (const brisel::PopupMenuItem& entry : menu->state().entries()) {
      if (entry.label == label) index = int(labels.size());
      labels.push_back(entry.label);
    }
    if (const std::optional<QRectF> rect = index < 0 ? std::nullopt : menu->rowRect(0, index))
      QTest::mouseClick(menu, Qt::LeftButton, {}, rect->center().toPoint());
    settle();
    return labels;
  }

 private:
  static void reveal(GeneralView* view, QWidget* widget) {
    if (auto* area = brisel::childOfType<QScrollArea>(view)) area->ensureWidgetVisible(widget, 0, 80);
    settle();
  }
  brisel::InputDialog* shownDialog() const {
    for (brisel::InputDialog* dialog : brisel::childrenOfType<brisel::InputDialog>(_root))
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }

  QWidget* _root;
};

class GeneralViewTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    view = new GeneralView(container);
    root.setHome(view);
    GeneralPageDriver::settle();
  }
  void TearDown() override {
    setConfigItemPages(std::move(_pagesBefore));
    KitRootTest::TearDown();
  }

  models::PatchClashConfig patch() { return container.read(providers::patchClashConfigProvider); }
  models::AuthenticationProps authentication() { return container.read(providers::networkSettingProvider).authentication; }
  template <class Item>
  Item* item() {
    return brisel::childOfType<Item>(view);
  }

  container::ProviderContainer container;
  GeneralView* view = nullptr;
  GeneralPageDriver driver{&root};

 private:
  ConfigItemPages _pagesBefore = setConfigItemPages({});
};

TEST_F(GeneralViewTest, TheSixSectionsHoldTheirRowsInOrder) {
  std::vector<QString> titles;
  for (detail::ConfigRowHost* row : driver.rows(view)) {
    const std::vector<QString> texts = GeneralPageDriver::textsOf(row);
    titles.push_back(texts.empty() ? QString() : texts.front());
  }
  const std::vector<QString> expected{
      "Auto launch", "Silent launch", "Auto run", "Minimize on exit",                               // startup
      "User-Agent", "Verify TLS certificates", "Auto check for updates",                            // requests
      "Port", "Allow LAN", "External controller", "Authentication",                                // inbound
      "Delay test timeout", "Find process", "Only count proxy traffic", "Auto close connections",  // connection
      "Hosts", "Append system DNS",                                                                 // core
      "Log level", "Logcat"};
  EXPECT_EQ(titles, expected);
  EXPECT_EQ(view->column()->columnChildren().size(), 6u);
  std::vector<QString> footers;
  for (ListFooter* footer : brisel::childrenOfType<ListFooter>(view)) footers.push_back(footer->text()->text());
  EXPECT_EQ(footers, (std::vector<QString>{"Auto run starts the proxy when the app opens.",
                                           "With TLS verification off, subscriptions and backups are open to "
                                           "man-in-the-middle attacks.",
                                           "The external controller lets you control the core on port 9090.",
                                           "Entries added here replace the setting of every profile; anything not "
                                           "added keeps the profile's own setting, or the core default when the "
                                           "profile has none.",
                                           "Turning off Logcat hides the logs entry."}))
      << "the connection section has none";
}

TEST_F(GeneralViewTest, TheControllerGetsAFreshSecretWhenOpenedWithoutOneAndLosesItWhenClosed) {
  EXPECT_EQ(item<ExternalControllerSecretItem>(), nullptr) << "closed by default: no secret row";
  driver.clickSwitch(view, item<ExternalControllerItem>());
  const std::string first = patch().secret.reveal();
  EXPECT_EQ(patch().externalController, models::ExternalControllerStatus::open);
  EXPECT_EQ(first.size(), 32u);
  EXPECT_TRUE(isAlphanumeric(first)) << first;

  ASSERT_TRUE(processEventsUntil([&] { return item<ExternalControllerSecretItem>() != nullptr; }, 5s));
  const std::vector<QString> shown = GeneralPageDriver::textsOf(item<ExternalControllerSecretItem>());
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], QStringLiteral("External controller secret"));
  EXPECT_FALSE(shown[1].contains(QString::fromStdString(first))) << "masked, not shown";

  driver.clickSwitch(view, item<ExternalControllerItem>());
  EXPECT_EQ(patch().externalController, models::ExternalControllerStatus::close);
  EXPECT_TRUE(patch().secret.empty());
  ASSERT_TRUE(processEventsUntil([&] { return item<ExternalControllerSecretItem>() == nullptr; }, 5s));

  driver.clickSwitch(view, item<ExternalControllerItem>());
  EXPECT_EQ(patch().secret.reveal().size(), 32u);
  EXPECT_NE(patch().secret.reveal(), first);

  // A secret typed in is kept through the dialog's trimming; an empty one is refused.
  ASSERT_TRUE(processEventsUntil([&] { return item<ExternalControllerSecretItem>() != nullptr; }, 5s));
  brisel::InputDialog* dialog = driver.openDialog(view, item<ExternalControllerSecretItem>());
  ASSERT_NE(dialog, nullptr);
  GeneralPageDriver::submit(dialog, QStringLiteral("   "));
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("External controller secret cannot be empty"));
  GeneralPageDriver::submit(dialog, QStringLiteral(" mine "));
  ASSERT_TRUE(driver.dialogGone());
  ASSERT_TRUE(processEventsUntil([&] { return patch().secret.reveal() == "mine"; }, 5s));
}

TEST_F(GeneralViewTest, AuthenticationSwitchedOnGeneratesMissingCredentialsAndKeepsExistingOnes) {
  EXPECT_EQ(item<AuthenticationAccountItem>(), nullptr);
  driver.clickSwitch(view, item<AuthenticationItem>());
  const models::AuthenticationProps generated = authentication();
  EXPECT_TRUE(generated.enable);
  EXPECT_EQ(generated.username.size(), 8u);
  EXPECT_EQ(generated.password.reveal().size(), 16u);
  EXPECT_TRUE(isAlphanumeric(generated.username) && isAlphanumeric(generated.password.reveal()));

  ASSERT_TRUE(processEventsUntil([&] { return item<AuthenticationPasswordItem>() != nullptr; }, 5s));
  ASSERT_NE(item<AuthenticationAccountItem>(), nullptr);
  EXPECT_EQ(GeneralPageDriver::textsOf(item<AuthenticationAccountItem>()),
            (std::vector<QString>{"Account", QString::fromStdString(generated.username)}));
  const std::vector<QString> password = GeneralPageDriver::textsOf(item<AuthenticationPasswordItem>());
  ASSERT_EQ(password.size(), 2u);
  EXPECT_FALSE(password[1].contains(QString::fromStdString(generated.password.reveal())));
  // The sections below make room for the new rows.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        QWidget* below = item<DelayTestTimeoutItem>();
        QWidget* last = item<AuthenticationPasswordItem>();
        return below->mapTo(view, QPoint()).y() >= last->mapTo(view, QPoint()).y() + last->height();
      },
      5s));

  // Off and on again: the credentials stay as they were.
  driver.clickSwitch(view, item<AuthenticationItem>());
  EXPECT_FALSE(authentication().enable);
  ASSERT_TRUE(processEventsUntil([&] { return item<AuthenticationAccountItem>() == nullptr; }, 5s));
  EXPECT_EQ(item<AuthenticationPasswordItem>(), nullptr);
  driver.clickSwitch(view, item<AuthenticationItem>());
  EXPECT_TRUE(authentication().enable);
  EXPECT_EQ(authentication().username, generated.username);
  EXPECT_EQ(authentication().password.reveal(), generated.password.reveal());
}

TEST_F(GeneralViewTest, TheAccountIsStoredWithoutColonsAndColonsAndSpacesAloneAreRefused) {
  container.read(providers::networkSettingProvider.notifier())->updateState([](models::NetworkProps props) {
    props.authentication.enable = true;
    props.authentication.username = "kept";
    props.authentication.password = std::string("secret");
    return props;
  });
  ASSERT_TRUE(processEventsUntil([&] { return item<AuthenticationAccountItem>() != nullptr; }, 5s));
  brisel::InputDialog* dialog = driver.openDialog(view, item<AuthenticationAccountItem>());
  ASSERT_NE(dialog, nullptr);
  GeneralPageDriver::submit(dialog, QStringLiteral(" : :: "));
  EXPECT_FALSE(dialog->isClosed());
  EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Account cannot be empty"));
  EXPECT_EQ(authentication().username, "kept");
  GeneralPageDriver::submit(dialog, QStringLiteral(" ad:mi:n "));
  ASSERT_TRUE(driver.dialogGone());
  ASSERT_TRUE(processEventsUntil([&] { return authentication().username == "admin"; }, 5s));
  EXPECT_EQ(authentication().password.reveal(), "secret");
}

TEST_F(GeneralViewTest, FindProcessStoresAlwaysOrOffAndTheLogLevelIsChosenFromItsFiveLevels) {
  detail::ConfigRowHost* find = driver.rowTitled(view, QStringLiteral("Find process"));
  driver.clickSwitch(view, find);
  EXPECT_EQ(patch().findProcessMode, models::FindProcessMode::always);
  ASSERT_TRUE(processEventsUntil([&] { return find->row()->toggleSwitch()->value(); }, 5s));
  driver.clickSwitch(view, find);
  EXPECT_EQ(patch().findProcessMode, models::FindProcessMode::off);

  auto* level = item<LogLevelItem>();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->row()->valueText()->text(), QStringLiteral("error"));
  EXPECT_EQ(driver.choose(view, level, QStringLiteral("warning")),
            (std::vector<QString>{"debug", "info", "warning", "error", "silent"}));
  ASSERT_TRUE(processEventsUntil([&] { return patch().logLevel == models::LogLevel::warning; }, 5s));
}

TEST_F(GeneralViewTest, TheUserAgentRowShowsTheGlobalAgentAndOpensOnlyARegisteredPage) {
  auto* ua = item<UaItem>();
  ASSERT_NE(ua, nullptr);
  EXPECT_EQ(GeneralPageDriver::textsOf(ua), (std::vector<QString>{"User-Agent", "Default"}));
  EXPECT_FALSE(ua->row()->hasTapHandler()) << "nothing registered: nothing to open";

  QPointer<QWidget> opened;
  setConfigItemPages({.userAgents = [&](container::ProviderContainer&) { return (opened = new QWidget).data(); }});
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig p) {
    p.globalUa = "korvel/1.0";
    return p;
  });
  ASSERT_TRUE(processEventsUntil([&] { const std::vector<QString> texts = GeneralPageDriver::textsOf(ua);
    return texts.size() == 2 && texts[1] == QStringLiteral("korvel/1.0"); }, 5s));
  driver.clickTitle(view, ua);
  ASSERT_TRUE(processEventsUntil([&] { return opened && opened->isVisible(); }, 5s));
}

// ---- the road to the core ----

class GeneralViewCoreTest : public StandInAppTest {
 protected:
  void TearDown() override {
    root.setHome(new QWidget);
    StandInAppTest::TearDown();
  }

  GeneralPageDriver driver{&root};
};

TEST_F(GeneralViewCoreTest, AllowLanAndTheLogLevelReachTheCoreAsOneLiveUpdate) {
  auto* view = new GeneralView(state.container());
  root.setHome(view);
  GeneralPageDriver::settle();

  driver.clickSwitch(view, driver.rowTitled(view, QStringLiteral("Allow LAN")));
  driver.choose(view, brisel::childOfType<LogLevelItem>(view), QStringLiteral("debug"));
  // The live settings road waits 600 ms after the last change.
  ASSERT_TRUE(processEventsUntil(
      [&] {
        clock.advance(100ms);
        return logs.has("settings updated: mode rule, log level debug");
      },
      20s))
      << "the stand-in core never took the update; calls " << recorder->calls.size()
      << (banners.empty() ? "" : ", banner: " + banners.front());
  // Long enough for a re-apply, had the change scheduled one.
  clock.advance(10s);
  processEventsUntil([] { return false; }, 50ms);

  EXPECT_TRUE(banners.empty()) << banners.front();
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, core::CoreMethod::configUpdate);
  EXPECT_EQ(recorder->calls[0].second.at("allow-lan"), true);
  EXPECT_EQ(recorder->calls[0].second.at("log-level"), "debug");
}

}  // namespace general_view_test
}  // namespace korvel::screens
