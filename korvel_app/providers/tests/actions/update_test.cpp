#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvel_app/common/request.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/common.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

using korvel::testing::ScriptedHttpServer;
using models::UpdateDownload;
using models::UpdateDownloading;
using models::UpdateReady;

constexpr const char* kAsset = "Vornix-2.0.0-macos.dmg";

struct Banner {
  std::string text;
  brisel::BannerLevel level;
  std::function<void()> onTap;
};

// The update actions over a loopback feed, with the dialogs, banners and the browser faked.
class UpdateActionsTest : public ActionsTest {
 protected:
  UpdateActionsTest()
      : ActionsTest({desktopHostProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<const DesktopHost> {
          auto host = std::make_shared<DesktopHost>();
          host->openUrl = [this](std::string url) { opened.push_back(std::move(url)); };
          return host;
        })}),
        saved(common::setReleaseFeed({.apiRepository = server.url("/api/o/r"), .webRepository = server.url("/o/r")})) {
    state.setPackageInfo({.appName = "Vornix", .version = "1.2.3", .buildNumber = "1"});
    ActionEnvironment& environment = *editableEnvironment;
    environment.request = &request;
    environment.updateDir = [this] { return updateDir(); };
    environment.clearUpdateDownloads = [this] {
      ++clears;
      QDir(updateDir()).removeRecursively();
    };
    environment.offerUpdate = [this](UpdateOffer offer) -> QCoro::Task<std::optional<bool>> {
      offers.push_back(offer);
      co_return offerAnswer;
    };
    environment.confirm = [this](ConfirmRequest request) -> QCoro::Task<std::optional<bool>> {
      confirms.push_back(request);
      co_return confirmAnswer;
    };
    environment.showMessage = [this](std::string title, std::string message) -> QCoro::Task<void> {
      messages.push_back(title + ": " + message);
      co_return;
    };
    environment.showBanner = [this](std::string text, brisel::BannerLevel level, std::function<void()> onTap) {
      shownBanners.push_back({std::move(text), level, std::move(onTap)});
    };
    _keepDownload = container().listen(updateDownloadStateProvider, [this](const std::optional<UpdateDownload>& next) {
      if (next) published.push_back(*next);
    });
  }
  ~UpdateActionsTest() override {
    common::setReleaseFeed(saved);
    common::resolveSelfUpdateSuffix = savedSuffix;
  }

  QString updateDir() const { return cache.filePath(QStringLiteral("update")); }
  std::shared_ptr<CommonAction> actions() { return container().read(commonActionProvider.notifier()); }
  std::optional<UpdateDownload> download() { return container().read(updateDownloadStateProvider); }
  bool autoCheck() { return container().read(appSettingProvider).autoCheckUpdate; }
  void serveLatest(const char* tag) {
    server.serve("/api/o/r/releases/latest", {.body = QByteArray(R"({"tag_name": ")") + tag + R"(", "body": "- x"})"});
  }
  // The asset and its checksum; `served` is what the server hands out as the asset.
  void publish(const QByteArray& bytes, const QByteArray& served) {
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    server.serve("/o/r/releases/download/v2.0.0/SHA256SUMS", {.body = digest + "  " + kAsset + "\n"});
    server.serve(QStringLiteral("/o/r/releases/download/v2.0.0/%1").arg(kAsset), {.body = served});
  }

  ScriptedHttpServer server;
  common::ReleaseFeed saved;
  const std::function<std::optional<std::string>()> savedSuffix = common::resolveSelfUpdateSuffix;
  common::Request request;
  korvel::testing::TempDir cache;
  std::vector<UpdateOffer> offers;
  std::optional<bool> offerAnswer;
  std::vector<ConfirmRequest> confirms;
  std::optional<bool> confirmAnswer;
  std::vector<std::string> messages;
  std::vector<Banner> shownBanners;
  std::vector<std::string> opened;
  std::vector<UpdateDownload> published;
  int clears = 0;

 private:
  Subscription _keepDownload;
};

TEST_F(UpdateActionsTest, UpToDateIsToldOnlyToTheUserWhoAsked) {
  serveLatest("v1.2.3");
  finish(actions()->checkForUpdate());
  EXPECT_EQ(messages, (std::vector<std::string>{"Check for updates: The app is already up to date"}));
  EXPECT_FALSE(finish(actions()->autoCheckForUpdate()));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(offers.empty());
}

TEST_F(UpdateActionsTest, DecliningTheAutomaticOfferStopsTheStartUpChecks) {
  serveLatest("v2.0.0");
  offerAnswer = false;
  // The user's own check leaves the setting alone.
  finish(actions()->checkForUpdate());
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].tag, "v2.0.0");
  EXPECT_EQ(offers[0].body, "- x");
  EXPECT_EQ(offers[0].confirmText, "Download");
  EXPECT_EQ(offers[0].cancelText, std::nullopt);
  EXPECT_TRUE(autoCheck());

  // A dismissed automatic offer changes nothing; "Don't remind me again" turns the check off.
  offerAnswer = std::nullopt;
  EXPECT_TRUE(finish(actions()->autoCheckForUpdate()));
  EXPECT_EQ(offers.back().cancelText, "Don't remind me again");
  EXPECT_TRUE(autoCheck());
  offerAnswer = false;
  EXPECT_TRUE(finish(actions()->autoCheckForUpdate()));
  EXPECT_FALSE(autoCheck());
  const std::size_t asked = server.requested().size();
  EXPECT_FALSE(finish(actions()->autoCheckForUpdate()));
  EXPECT_EQ(server.requested().size(), asked);
}

TEST_F(UpdateActionsTest, ConfirmingWithoutAnInstallablePackageOpensTheReleasePage) {
  serveLatest("v2.0.0");
  offerAnswer = true;
  finish(actions()->checkForUpdate());
  EXPECT_EQ(opened, (std::vector<std::string>{server.url("/o/r/releases/latest")}));
  EXPECT_EQ(download(), std::nullopt);
}

TEST_F(UpdateActionsTest, AConfirmedPackageDownloadsVerifiedAndInstallingOpensTheReleasePage) {
  common::resolveSelfUpdateSuffix = [] { return std::optional<std::string>("macos.dmg"); };
  const QByteArray bytes(3 * 1024 * 1024 + 17, 'u');
  publish(bytes, bytes);
  serveLatest("v2.0.0");
  offerAnswer = true;
  // A leftover of an earlier download goes first.
  QDir().mkpath(updateDir());
  QFile leftover(updateDir() + QStringLiteral("/old.dmg"));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();

  finish(actions()->checkForUpdate());
  EXPECT_EQ(offers.at(0).confirmText, "Update");
  EXPECT_EQ(download(), (std::optional<UpdateDownload>(UpdateReady{.version = "v2.0.0"})));
  EXPECT_EQ(QDir(updateDir()).entryList(QDir::Files), QStringList{QString::fromLatin1(kAsset)});

  // Published from (0, 0) by steps of a hundredth of the total, and at the end.
  ASSERT_GE(published.size(), 3u);
  EXPECT_EQ(published.front(), UpdateDownload(UpdateDownloading{.version = "v2.0.0"}));
  const std::int64_t total = bytes.size();
  std::int64_t last = 0;
  for (std::size_t i = 1; i + 1 < published.size(); ++i) {
    const auto& step = std::get<UpdateDownloading>(published[i]);
    EXPECT_TRUE(step.received - last >= total / 100 || step.received == total) << step.received;
    last = step.received;
  }
  EXPECT_EQ(published[published.size() - 2], UpdateDownload(UpdateDownloading{.version = "v2.0.0", .received = total, .total = total}));

  ASSERT_EQ(shownBanners.size(), 2u);
  EXPECT_EQ(shownBanners[0].text, "Downloading the update. Follow its progress on the dashboard.");
  EXPECT_EQ(shownBanners[1].text, "The update has downloaded. Tap to install it.");
  EXPECT_EQ(shownBanners[1].level, brisel::BannerLevel::success);
  // This desktop installs nothing by itself: the tap opens the release page.
  ASSERT_TRUE(shownBanners[1].onTap);
  shownBanners[1].onTap();
  EXPECT_EQ(opened, (std::vector<std::string>{server.url("/o/r/releases/latest")}));
  // A second download waits while one is ready; discarding clears the state and the files.
  finish(actions()->downloadUpdate("v2.0.0", kAsset));
  EXPECT_EQ(shownBanners.size(), 2u);
  actions()->discardUpdate();
  EXPECT_EQ(download(), std::nullopt);
  EXPECT_FALSE(QDir(updateDir()).exists());
  actions()->installUpdate();
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(UpdateActionsTest, AnUnverifiedDownloadIsClearedAndOffersTheReleasePage) {
  QByteArray changed(64 * 1024, 'u');
  const QByteArray bytes = changed;
  changed[10] = 'v';
  publish(bytes, changed);
  confirmAnswer = true;
  finish(actions()->downloadUpdate("v2.0.0", kAsset));
  EXPECT_EQ(download(), std::nullopt);
  EXPECT_FALSE(QDir(updateDir()).exists());
  ASSERT_EQ(confirms.size(), 1u);
  EXPECT_EQ(confirms[0].title, "Update failed");
  EXPECT_EQ(confirms[0].message, "The downloaded update could not be verified.");
  EXPECT_EQ(confirms[0].confirmText, "Download");
  EXPECT_EQ(opened, (std::vector<std::string>{server.url("/o/r/releases/latest")}));
}

TEST_F(UpdateActionsTest, ACancelledDownloadEndsSilently) {
  publish("bytes", "bytes");
  server.hold();
  auto running = actions()->downloadUpdate("v2.0.0", kAsset);
  bool done = false;
  auto waiting = [](QCoro::Task<> task, bool& done) -> QCoro::Task<> {
    co_await std::move(task);
    done = true;
  }(std::move(running), done);
  settle([&] { return server.inFlight() == 1; });
  EXPECT_EQ(download(), (std::optional<UpdateDownload>(UpdateDownloading{.version = "v2.0.0"})));
  actions()->cancelUpdateDownload();
  settle([&] { return done; });
  server.release();
  EXPECT_EQ(download(), std::nullopt);
  EXPECT_TRUE(confirms.empty());
  EXPECT_GE(clears, 2);
}

TEST(UpdateProgress, StepsAreAHundredthOfTheTotalOrOneMebibyte) {
  struct Case {
    std::int64_t received, last, total;
    bool due;
  };
  constexpr std::int64_t kTotal = 52'428'800;  // 50 MiB: a step of 524,288
  for (const Case& c : std::vector<Case>{{524'287, 0, kTotal, false},
                                         {524'288, 0, kTotal, true},
                                         {13'107'200, 12'845'056, kTotal, false},
                                         {kTotal, kTotal - 1, kTotal, true},
                                         {1'048'575, 0, 0, false},
                                         {1'048'576, 0, 0, true},
                                         {3'000'000, 2'000'000, -1, false}}) {
    EXPECT_EQ(isUpdateProgressDue(c.received, c.last, c.total), c.due) << c.received << " of " << c.total;
  }
}

}  // namespace
}  // namespace korvel::providers::testing
