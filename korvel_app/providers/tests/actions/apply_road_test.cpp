// The whole road of an application, end to end: profile rows in a database, the setup state
// read from it, the real configuration build, the configuration file, "config.setup" on the
// stand-in core and the groups read back with "proxy.list". Only the places on disk, the core
// connection and the error presenter are the test's own.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/core/spill.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/yaml_read.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/profiles.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/records/json.h"

namespace korvel::providers {
namespace {

using core::CoreMethod;
using korvel::testing::processEventsUntil;
using models::GroupType;
using models::ProfileType;

// Every call the application makes, passed on to the stand-in core.
class RecordingHandler : public core::CoreHandlerInterface {
 public:
  explicit RecordingHandler(core::CoreHandlerInterface& inner) : _inner(inner) {}
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration> timeout) override {
    calls.emplace_back(method, arguments);
    return _inner.invoke(method, std::move(arguments), timeout);
  }
  std::size_t count(CoreMethod method) const {
    return std::count_if(calls.begin(), calls.end(), [method](const auto& call) { return call.first == method; });
  }
  // The arguments of the last call of `method`.
  Json last(CoreMethod method) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->first == method) return it->second.json();
    return nullptr;
  }

  std::vector<std::pair<CoreMethod, AnyValue>> calls;

 private:
  core::CoreHandlerInterface& _inner;
};

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// (name, type) of each group, in order.
using GroupList = std::vector<std::pair<std::string, GroupType>>;

GroupList groupsOfDocument(const Json& document) {
  GroupList groups;
  for (const Json& group : document.at("proxy-groups")) {
    groups.emplace_back(group.at("name").get<std::string>(), records::decodeValue<GroupType>(group.at("type")));
  }
  return groups;
}

class ApplyRoadTest : public database::testing::DbTest {
 protected:
  void SetUp() override {
    standIn.open();
    standIn.start();
    standIn.init();  // the core's home is the data directory, as in the application

    state.setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
    state.setErrorPresenter([this](const ErrorNotice& notice) {
      banners.push_back(notice.message);
      notices.push_back(notice);
    });
    auto environment = std::make_shared<ActionEnvironment>(*processActionEnvironment());
    environment->state = &state;
    environment->dataDir = [this] { return standIn.home.path(); };
    environment->fetchProfile = [this](models::Profile profile) { return downloadProfile(container(), profile); };
    state.setContainer(createAppContainer(
        makeInitialAppState(14, Brightness::light), models::defaultConfig(),
        {databaseBindingProvider.overrideWithBuild([this](container::Ref) { return DatabaseBinding{.db = &db()}; }),
         coreHandlerProvider.overrideWithBuild(
             [handler = recorder](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; })}));
    _keepSettings = container().listen(configProvider, [](const models::Config&) {});
  }
  void TearDown() override { standIn.close(); }

  container::ProviderContainer& container() { return state.container(); }

  // The configuration the core runs: the file of the base the application sent with the
  // overlay laid over it.
  Json runningConfiguration() {
    const Json sent = recorder->last(CoreMethod::configSetup).at("base");
    const models::SetupBase base{.path = sent.at("path").get<std::string>(),
                                 .overlay = sent.at("overlay").get<std::string>()};
    const std::string spilled = await(standIn.handler.buildProfile(base));
    return models::readYaml(await(core::readSpilledText(spilled, standIn.home.filePath("responses"))));
  }

  // Stores the profile and makes it current once the profile list shows it.
  void makeCurrent(const models::Profile& profile) {
    auto writing = db().insertOnConflictUpdate(db().profiles(), database::toCompanion(profile));
    await(std::move(writing));
    ASSERT_TRUE(processEventsUntil(
        [&] {
          for (const auto& p : container().read(profilesProvider))
            if (p.id == profile.id) return true;
          return false;
        },
        korvel::testing::kSafetyTimeout));
    container().read(currentProfileIdProvider.notifier())->setValue(profile.id);
  }

  bool apply(bool force) {
    return await(container().read(setupActionProvider.notifier())->applyProfile({.force = force}));
  }

  GroupList shownGroups() {
    GroupList groups;
    for (const auto& group : container().read(groupsProvider)) groups.emplace_back(group.name, group.type);
    return groups;
  }

  std::filesystem::path dataFile(const std::string& name) const {
    return std::filesystem::path(standIn.home.path().toStdString()) / name;
  }

  core::testing::StandInCore standIn;
  std::shared_ptr<RecordingHandler> recorder = std::make_shared<RecordingHandler>(standIn.handler);
  std::vector<std::string> banners;
  std::vector<ErrorNotice> notices;
  // Owns the container, which goes first.
  GlobalState state;

 private:
  Subscription _keepSettings;
};

// A real published profile reaches the core through its base (the file stays with the core,
// the generated overlay is laid over it) and its groups come back in the document's order.
TEST_F(ApplyRoadTest, ARealProfileIsAppliedAndItsGroupsComeBackFromTheCore) {
  const std::filesystem::path source =
      std::filesystem::path(KORVEL_FIXTURES_DIR) / "clash-configs" / "metacubex-docs-example-text.yaml";
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "no shared fixtures at " << source;
  const std::string text = fileText(source);
  standIn.writeFile(QStringLiteral("profiles/7.yaml"), QByteArray::fromStdString(text));
  makeCurrent(profile(7, ProfileType::file));

  ASSERT_TRUE(apply(true));
  EXPECT_TRUE(banners.empty()) << banners.front();
  EXPECT_EQ(recorder->count(CoreMethod::profileBase), 1u);
  EXPECT_EQ(recorder->count(CoreMethod::configSetup), 1u);
  // The document stays the core's: no whole configuration is written.
  EXPECT_FALSE(std::filesystem::exists(dataFile("config.yaml")));
  EXPECT_TRUE(std::filesystem::is_directory(dataFile("profiles/providers/7/proxies")));
  const GroupList expected = groupsOfDocument(models::readYaml(text));
  ASSERT_EQ(expected.size(), 20u);
  GroupList shown = shownGroups();
  // The core adds its GLOBAL group after the configured ones.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().first, "GLOBAL");
  shown.pop_back();
  EXPECT_EQ(shown, expected);
  const std::optional<std::string> md5 = state.appliedConfigMd5;
  ASSERT_TRUE(md5 && md5->size() == 32u);
  ASSERT_TRUE(state.appliedConfigCounts);
  // The counts are those of the configuration the core runs, which keeps the profile's rules.
  const Json document = models::readYaml(text);
  const Json running = runningConfiguration();
  EXPECT_EQ(groupsOfDocument(running), expected);
  EXPECT_EQ(running.at("rules"), document.at("rules"));
  EXPECT_EQ(running.at("proxies"), document.at("proxies"));
  EXPECT_EQ(*state.appliedConfigCounts, (AppliedConfigCounts{.groups = 20, .proxies = 1, .rules = 18}));

  // Nothing changed: the build runs again, the core is not set up again.
  ASSERT_TRUE(apply(false));
  EXPECT_EQ(recorder->count(CoreMethod::profileBase), 2u);
  EXPECT_EQ(recorder->count(CoreMethod::configSetup), 1u);
  EXPECT_EQ(state.appliedConfigMd5, md5);
  EXPECT_TRUE(banners.empty());
}

// A current subscription without its document, whose download is refused, gives one error,
// under the profile's name; the core is not asked to read a file that is not there.
TEST_F(ApplyRoadTest, ASubscriptionWithoutItsFileGivesOneErrorNamingIt) {
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/sub.yaml";
  closed.close();
  models::Profile missing = profile(8, ProfileType::url);
  missing.label = "Work";
  missing.url = refusedUrl;
  makeCurrent(missing);
  EXPECT_FALSE(apply(true));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Work");
  EXPECT_EQ(notices[0].message.find("cannot read"), std::string::npos) << notices[0].message;
  EXPECT_EQ(recorder->count(CoreMethod::profileBase), 0u);
  EXPECT_EQ(recorder->count(CoreMethod::configSetup), 0u);
}

// A custom profile is all database rows: its whole configuration is written to config.yaml,
// which the core reads; an unchanged profile is neither written nor set up again, a changed
// one is.
TEST_F(ApplyRoadTest, ACustomProfileIsWrittenAppliedAndSkippedWhileUnchanged) {
  const auto proxy = [](std::int64_t id, const std::string& name, const std::string& type) {
    return models::CustomProxy{.id = id,
                               .definition = records::decodeValue<Map<std::string, AnyValue>>(
                                   Json{{"name", name}, {"type", type}, {"server", name + ".example.test"},
                                        {"port", 8388}, {"cipher", "aes-128-gcm"}, {"password", "pw " + name}}),
                               .order = "a" + std::to_string(id)};
  };
  const List<models::CustomProxy> proxies{proxy(1, "hk", "ss"), proxy(2, "jp", "ss"), proxy(3, "us", "ss"),
                                          proxy(4, "unused", "ss")};
  const List<models::ProxyGroup> groups{
      models::ProxyGroup{.profileId = 5, .id = 11, .name = "Proxy", .type = GroupType::Selector,
                         .proxies = List<std::string>{"Auto", "hk", "DIRECT"}},
      models::ProxyGroup{.profileId = 5, .id = 12, .name = "Auto", .type = GroupType::URLTest,
                         .proxies = List<std::string>{"hk", "jp", "us"}, .interval = 300,
                         .url = std::string("https://www.gstatic.com/generate_204")}};
  const List<models::Rule> rules{
      models::Rule{.id = 21, .profileId = 5, .ruleAction = models::RuleAction::DOMAIN_SUFFIX, .content = "example.org",
                   .ruleTarget = "Proxy"},
      models::Rule{.id = 22, .profileId = 5, .ruleAction = models::RuleAction::IP_CIDR, .content = "10.0.0.0/8",
                   .ruleTarget = "DIRECT", .noResolve = true},
      models::Rule{.id = 23, .profileId = 5, .ruleAction = models::RuleAction::MATCH, .ruleTarget = "Auto"}};
  makeCurrent(profile(5, ProfileType::custom));
  await(db().batch([&](database::Batch& b) {
    db().customProxiesDao().putAll(b, proxies);
    db().proxyGroupsDao().putAll(b, groups);
    db().rulesDao().putAll(b, rules, {});
  }));

  ASSERT_TRUE(apply(true));
  EXPECT_TRUE(banners.empty()) << banners.front();
  EXPECT_EQ(recorder->count(CoreMethod::configSetup), 1u);
  ASSERT_TRUE(std::filesystem::exists(dataFile("config.yaml")));
  const Json written = models::readYaml(fileText(dataFile("config.yaml")));
  std::vector<std::string> proxyNames;
  for (const Json& entry : written.at("proxies")) proxyNames.push_back(entry.at("name").get<std::string>());
  // Only the proxies that a group uses.
  EXPECT_EQ(proxyNames, (std::vector<std::string>{"hk", "jp", "us"}));
  EXPECT_EQ(groupsOfDocument(written), (GroupList{{"Proxy", GroupType::Selector}, {"Auto", GroupType::URLTest}}));
  const std::vector<std::string> writtenRules = written.at("rules").get<std::vector<std::string>>();
  for (const char* line : {"DOMAIN-SUFFIX,example.org,Proxy", "IP-CIDR,10.0.0.0/8,DIRECT,no-resolve", "MATCH,Auto"}) {
    EXPECT_NE(std::find(writtenRules.begin(), writtenRules.end(), line), writtenRules.end()) << line;
  }
  GroupList shown = shownGroups();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().first, "GLOBAL");
  shown.pop_back();
  EXPECT_EQ(shown, groupsOfDocument(written));
  EXPECT_FALSE(recorder->last(CoreMethod::configSetup).contains("base"));
  EXPECT_EQ(*state.appliedConfigCounts, (AppliedConfigCounts{.groups = 2, .proxies = 3, .rules = 3}));

  const auto written1 = std::filesystem::last_write_time(dataFile("config.yaml"));
  const std::optional<std::string> md5 = state.appliedConfigMd5;
  ASSERT_TRUE(apply(false));
  EXPECT_EQ(recorder->count(CoreMethod::configSetup), 1u);
  EXPECT_EQ(std::filesystem::last_write_time(dataFile("config.yaml")), written1);
  EXPECT_EQ(state.appliedConfigMd5, md5);

  // A new rule changes the document: written and set up again without force.
  await(insertRule(24, 5, models::RuleAction::DOMAIN, "added.example", "DIRECT"));
  ASSERT_TRUE(apply(false));
  EXPECT_EQ(recorder->count(CoreMethod::configSetup), 2u);
  EXPECT_NE(state.appliedConfigMd5, md5);
  EXPECT_NE(fileText(dataFile("config.yaml")).find("DOMAIN,added.example,DIRECT"), std::string::npos);
  EXPECT_TRUE(banners.empty());
}

}  // namespace
}  // namespace korvel::providers
