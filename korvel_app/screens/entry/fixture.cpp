#include <QApplication>
#include <QDir>
#include <algorithm>
#include <stdexcept>

#include "brisel_ui/app/app.h"
#include "brisel_ui/overlays/banner.h"
#include "korvel_app/common/request.h"

#include "korvel_app/common/debounce.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/serial_tasks.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/interface_seams.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/settings/general/port_form.h"
#include "korvel_app/screens/settings/user_agents/user_agents_view.h"
#include "korvel_app/screens/settings/on_demand/on_demand_view.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens::entry {

namespace {

// The kit root the fixture's pages are shown in: the first visible one.
// The desktop's system proxy: one with settings to change, which nothing here touches.
class FixtureProxyDesktop final : public providers::SystemProxyService {
 public:
  QCoro::Task<bool> set(std::int64_t, List<std::string>) override { co_return true; }
  QCoro::Task<bool> clear() override { co_return true; }
  QCoro::Task<bool> hasBackEnd() override { co_return true; }
};

QWidget* fixtureKitRoot() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* root = dynamic_cast<brisel::BriselApp*>(widget); root && root->isVisible()) return root;
  return nullptr;
}

}  // namespace

struct ScreensFixture::Private {
  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  korvel::testing::TempDir dataDir;
  List<models::Profile> profiles;
  // Downloads of the profile actions: the fixture's own helper, not the process's.
  common::Request request;
  Subscription keepSettings;
  // The IP-quality cache and lookup: never the process's database or the network.
  korvel::testing::TempDir qualitiesDir;
  database::Database qualities{database::databaseExecutor([dir = qualitiesDir.path()] {
    return QDir(dir).filePath(QStringLiteral("ip_qualities.sqlite")).toStdString();
  })};
  providers::IpQualityLookup qualityLookup;
  // The stored lists (rule providers, scripts, ...) that pages read from the database.
  korvel::testing::TempDir databaseDir;
  database::Database db{database::databaseExecutor([dir = databaseDir.path()] {
    return QDir(dir).filePath(QStringLiteral("database.sqlite")).toStdString();
  })};
  // The port row opens the port form over this fixture's state while it lives.
  std::optional<PortFormRegistration> portForm;
  std::optional<UserAgentsRegistration> userAgents;
  std::optional<OnDemandRegistration> onDemand;
  securestore::MemorySecureStore secrets;
  FixtureProxyDesktop proxyDesktop;
  std::shared_ptr<providers::ActionEnvironment> environment;
};

ScreensFixture::ScreensFixture(std::vector<container::Override> extra, bool safeMode)
    : _d(std::make_unique<Private>()), _core(std::make_shared<core::testing::FakeCoreHandler>()) {
  _core->answer(core::CoreMethod::proxyList, R"({"proxies": {}, "all": []})");
  _core->answer(core::CoreMethod::providerList, "[]");
  _core->answer(core::CoreMethod::coreInitialized, "true");
  _core->answer(core::CoreMethod::trafficCurrent, R"({"up": 0, "down": 0})");
  _core->answer(core::CoreMethod::trafficTotal, R"({"up": 0, "down": 0})");

  auto environment = std::make_shared<providers::ActionEnvironment>();
  environment->state = &_state;
  environment->debouncer = &_d->debouncer;
  environment->dataDir = [this] { return _d->dataDir.path(); };
  environment->assetsDir = [this] { return _d->dataDir.path(); };
  environment->tempDir = [this] { return _d->dataDir.path(); };
  environment->runAfterFrame = [](std::function<void()> callback) { callback(); };
  environment->fileWrites = {.clock = &_d->clock};
  environment->request = &_d->request;
  environment->secrets = &_d->secrets;
  // A page that changes the profile (its editor, as it closes) applies it as the application
  // does; an environment without the build failed each apply on an empty callable.
  providers::wireSetupBuild(*environment);
  _d->environment = environment;
  wireInterfaceSeams(*environment, &fixtureKitRoot);

  const auto brings = [&extra](const container::ProviderBase& provider) {
    return std::any_of(extra.begin(), extra.end(),
                       [&provider](const container::Override& o) { return o.meta() == provider.meta(); });
  };
  std::vector<container::Override> overrides{
      providers::actionEnvironmentProvider.overrideWithBuild(
          [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> { return environment; }),
      providers::safeModeProvider.overrideWithBuild([safeMode](container::Ref) { return safeMode; }),
      providers::profilesProvider.overrideWithBuild(
          [this](container::Ref, providers::Profiles&) { return _d->profiles; }),
      providers::ipQualityDatabaseProvider.overrideWithBuild([this](container::Ref) { return &_d->qualities; }),
      providers::ipQualityLookupProvider.overrideWithBuild([this](container::Ref) -> providers::IpQualityLookup {
        return [this](std::string ip, http::CancelToken cancel) -> QCoro::Task<models::IpQuality> {
          if (!_d->qualityLookup) throw providers::IpQualityLookupException({});
          return _d->qualityLookup(std::move(ip), std::move(cancel));
        };
      })};
  // The fixture's own core and database, unless the caller brings one (a stand-in core).
  if (!brings(providers::coreHandlerProvider)) {
    overrides.push_back(providers::coreHandlerProvider.overrideWithBuild(
        [handler = _core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }));
  }
  // The pages stand on a desktop whose system proxy has settings; the process's host has no
  // system proxy queue.
  if (!brings(providers::desktopHostProvider)) {
    overrides.push_back(providers::desktopHostProvider.overrideWithBuild([this](container::Ref) {
      auto host = std::make_shared<providers::DesktopHost>(*providers::processDesktopHost());
      host->systemProxyQueue = std::make_shared<providers::SystemProxyQueue>(_d->proxyDesktop);
      return std::shared_ptr<const providers::DesktopHost>(host);
    }));
  }
  if (!brings(providers::databaseBindingProvider)) {
    overrides.push_back(providers::databaseBindingProvider.overrideWithBuild(
        [this](container::Ref) { return providers::DatabaseBinding{.db = &_d->db}; }));
  }
  overrides.insert(overrides.end(), extra.begin(), extra.end());
  _state.setContainer(providers::createAppContainer(
      providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(), std::move(overrides),
      &_d->clock));
  // Failures show as error banners on the page's root.
  _state.setErrorPresenter([](const providers::ErrorNotice& notice) {
    if (auto* root = dynamic_cast<brisel::BriselApp*>(fixtureKitRoot()))
      root->bannerHost().showBanner(QString::fromStdString(notice.message), brisel::BannerLevel::error, {},
                                    notice.remake ? [remake = notice.remake] { return QString::fromStdString(remake()); }
                                                  : std::function<QString()>());
  });
  _d->keepSettings = container().listen(providers::configProvider, [](const models::Config&) {});
  _d->portForm.emplace(container());
  _d->userAgents.emplace();
  _d->onDemand.emplace();
}

namespace {

// Lets what is queued on `db` deliver, and what those deliveries queue in turn, while the state
// they resume into still stands: a statement left waiting when its database goes never resumes,
// and its caller's frame would outlive the run.
void settleDatabase(database::DatabaseAccess& db) {
  const std::shared_ptr<database::QueryExecutor> executor = db.executor();
  if (!executor || !executor->started()) return;
  for (int round = 0; round < 3; ++round) {
    korvel::testing::TaskProbe<void> queued(executor->run<void>([](database::Connection&) {}));
    if (!korvel::testing::processEventsUntil([&] { return queued.done(); }, std::chrono::seconds(10))) return;
  }
}

}  // namespace

ScreensFixture::~ScreensFixture() {
  settleDatabase(_d->db);
  settleDatabase(_d->qualities);
}

database::Database& ScreensFixture::database() { return _d->db; }

korvel::testing::ManualClock& ScreensFixture::clock() { return _d->clock; }

securestore::MemorySecureStore& ScreensFixture::secrets() { return _d->secrets; }

void ScreensFixture::setPreferences(common::Preferences* preferences) { _d->environment->preferences = preferences; }

void ScreensFixture::setIpQualityLookup(providers::IpQualityLookup lookup) { _d->qualityLookup = std::move(lookup); }

void ScreensFixture::setProfiles(List<models::Profile> profiles, std::optional<std::int64_t> currentId) {
  _d->profiles = profiles;
  container().read(providers::profilesProvider.notifier())->setState(std::move(profiles));
  if (currentId) container().read(providers::currentProfileIdProvider.notifier())->setValue(*currentId);
}

}  // namespace korvel::screens::entry
