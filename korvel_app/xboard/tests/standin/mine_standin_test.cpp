// The account tab over the real facade and a stand-in panel: signing out with the mouse.
#include <filesystem>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTest>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/prefs_subscription_cache.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"
#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "korvel_app/xboard/tests/standin/sync_fixture.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard::minestandin {
namespace {

using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

struct MineStandIn : testing::EncryptedSyncTest {
  korvel::testing::TempDir dir;
  std::filesystem::path root = std::filesystem::path(dir.path().toStdString());
  std::shared_ptr<testing::FakeProfileHost> host = std::make_shared<testing::FakeProfileHost>(root / "profiles");
  std::shared_ptr<XboardDatabase> database =
      std::make_shared<XboardDatabase>([d = root.string()] { return d; });
  QString prefsPath = dir.filePath("prefs.json");
  prefs::PrefsStore store{prefsPath};
  std::shared_ptr<PrefsSubscriptionCache> cache = std::make_shared<PrefsSubscriptionCache>(store);
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  std::string token;
  std::unique_ptr<container::ProviderContainer> container;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  MineTab* tab = nullptr;

  void SetUp() override {
    EncryptedSyncTest::SetUp();
    token = runUntilComplete(sdk->getToken()).value_or("");
    ASSERT_FALSE(token.empty());
    runUntilComplete(tokens->writeToken(token));
    // The sync on the stand-in's subscription endpoint, onto profile files of this test.
    SubscriptionSyncHooks hooks;
    hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> {
      std::vector<std::int64_t> ids;
      for (const auto& [id, p] : host->rows) ids.push_back(id);
      co_return ids;
    };
    service = makeService(std::make_shared<MarletProfileSyncPort>(host), database, std::move(hooks));
    container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{
            xbSubscriptionCacheProvider.overrideWithBuild(
                [this](container::Ref) -> std::shared_ptr<PrefsSubscriptionCache> { return cache; }),
            subscriptionServiceProvider.overrideWithBuild(
                [this](container::Ref) -> std::shared_ptr<XboardSubscriptionService> { return service; }),
        },
        nullptr, &clock);
    container->read(xboardSdkProvider.notifier())
        ->set(std::shared_ptr<panelkit::XBoardSDK>(std::shared_ptr<void>(), sdk.get()));
    container->read(injectedTokenStorageProvider.notifier())->set(tokens);
    const std::shared_ptr<AuthStateNotifier> session = container->read(authStateProvider.notifier())->session();
    session->bindSdkSessions(*sdk);
    ASSERT_TRUE(runUntilComplete(session->establish()));
    container->read(bootstrapReadyProvider.notifier())->set(true);
    frames.frames.setReducedMotion(true);
  }
  void TearDown() override {
    window.reset();
    for (int i = 0; i < 5; ++i) step();
    container.reset();
    service->dispose();
    service.reset();
    runUntilComplete(database->close());
    EncryptedSyncTest::TearDown();
  }
  void step() { xbtest::stepClockAndFrames(clock, frames); }
  bool waitFor(const std::function<bool()>& done) { return xbtest::stepUntil(clock, frames, done); }
  void click(QWidget* target) {
    ASSERT_TRUE(target);
    xbtest::clickAt(*window, target->mapTo(window.get(), target->rect().center()));
    for (int i = 0; i < 4; ++i) step();
  }
  XbConfirmContent* confirmation() {
    for (QWidget* child : window->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<XbConfirmContent*>(child); found && found->isVisible()) return found;
    return nullptr;
  }
  bool cached() const { return store.contains(kSubscriptionCachePrefix + userIdHash(token)); }
  std::vector<std::int64_t> indexed(const std::string& ownerKey) {
    return runUntilComplete(database->profileIdsFor(ownerKey));
  }
};

TEST_F(MineStandIn, SigningOutWithTheMouseLeavesTheGuestTabAndNoTokenBehind) {
  // The signed-in account's profile synced from the stand-in, and another owner's profile beside it.
  ASSERT_EQ(syncNow(), XbSyncOutcome::ok);
  ASSERT_EQ(host->rows.size(), 1u);
  const std::int64_t mine = host->rows.begin()->first;
  const std::string signedIn = owner();
  ASSERT_EQ(indexed(signedIn), std::vector<std::int64_t>{mine});
  const std::int64_t theirs = mine + 100;
  const std::string other = userIdHash(std::string("another account's token"));
  models::Profile foreign = host->rows.at(mine);
  foreign.id = theirs;
  host->rows[theirs] = foreign;
  runUntilComplete(database->insertProfileIndex(theirs, other));

  window = std::make_unique<QWidget>();
  window->setAttribute(Qt::WA_DontShowOnScreen);
  new brisel::Theme(window.get(), brisel::ThemeData::create({}));
  tab = new MineTab(*container, {.active = true, .supportConfigured = false});
  navigator = new brisel::Navigator(new XbBrandTheme(kXbDefaultBrand, tab), window.get());
  window->resize(560, 1100);
  navigator->setGeometry(window->rect());
  window->show();
  ASSERT_TRUE(waitFor([&] { return tab->body() == MineTab::Body::card; }));
  EXPECT_EQ(tab->accountCard()->props().display.email, kEmail);
  ASSERT_TRUE(waitFor([&] { return cached(); }));
  ASSERT_TRUE(host->rows.contains(mine));

  click(tab->row(QStringLiteral("退出登录")));
  XbConfirmContent* confirm = confirmation();
  ASSERT_TRUE(confirm);
  click(confirm->confirmButton());
  ASSERT_TRUE(waitFor([&] { return tab->body() == MineTab::Body::guest; }));
  EXPECT_EQ(container->read(authStateProvider), AuthState::unauthenticated);
  EXPECT_FALSE(tab->row(QStringLiteral("退出登录")));
  EXPECT_FALSE(cached());
  EXPECT_EQ(runUntilComplete(sdk->getToken()).value_or(""), "");
  // Neither the token nor anything keyed by it in the clear lies in the preferences file.
  QFile file(prefsPath);
  const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  EXPECT_FALSE(written.contains(QByteArray::fromStdString(token)));
  QWidget* progress = window->findChild<QWidget*>(QStringLiteral("mine-signing-out"));
  EXPECT_FALSE(progress && xbSheetHolds(progress));
  // The signed-out account's profile, its file and index row are gone; the other owner's stay.
  ASSERT_TRUE(waitFor([&] { return !host->rows.contains(mine); }));
  EXPECT_FALSE(std::filesystem::exists(host->profilePath(mine)));
  EXPECT_TRUE(indexed(signedIn).empty());
  EXPECT_TRUE(host->rows.contains(theirs));
  EXPECT_EQ(indexed(other), std::vector<std::int64_t>{theirs});
  EXPECT_NE(host->current, std::optional<std::int64_t>(mine));
}

}  // namespace
}  // namespace korvel::xboard::minestandin
