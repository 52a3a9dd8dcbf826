// The profiles action over the whole road: subscriptions served from loopback, checked by the
// stand-in core over its socket, stored in a database on a temporary file, with the secret
// keys in a store in memory.

#include "korvel_app/providers/actions/profiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "korvel_app/core/tests/desktop/age_tool.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/database.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/yaml_read.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/profile_secrets.h"
#include "platform/base/describe_error.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::providers {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::ScriptedHttpServer;
using namespace std::chrono_literals;

const QString kFixtures = QStringLiteral(KORVEL_FIXTURES_DIR "/clash-configs/");

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

class ProfilesActionTest : public core::testing::StandInCoreFixture {
 protected:
  void SetUp() override {
    StandInCoreFixture::SetUp();
    start();
    init();
    const std::string file = dbDir.filePath("database.sqlite").toStdString();
    db = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));

    auto environment = std::make_shared<ActionEnvironment>();
    environment->state = &state;
    environment->debouncer = &debouncer;
    environment->dataDir = [this] { return dataDir.path(); };
    environment->assetsDir = [this] { return dataDir.path(); };
    environment->request = &request;
    environment->fileWrites = {.clock = &clock};
    environment->popToFirstRoute = [this] { ++poppedRoutes; };
    environment->askAgeSecretKey = [this]() -> QCoro::Task<std::optional<std::string>> {
      prompts.push_back("Encrypted profile");
      co_return typedKey;
    };
    environment->inputText = [this](TextInputRequest request) -> QCoro::Task<std::optional<std::string>> {
      prompts.push_back(request.title);
      lastRequest = request;
      if (request.validator) validatorAnswers.push_back(request.validator("  ").value_or("accepted"));
      co_return typedKey;
    };
    auto core = std::shared_ptr<core::CoreHandlerInterface>(&handler, [](core::CoreHandlerInterface*) {});
    state.setErrorPresenter([this](const ErrorNotice& notice) { notices.push_back(notice.message); });
    state.setContainer(createAppContainer(
        makeInitialAppState(14, Brightness::light), models::defaultConfig(),
        {coreHandlerProvider.overrideWithBuild([core](container::Ref) { return core; }),
         actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; }),
         databaseBindingProvider.overrideWithBuild([this](container::Ref) {
           return DatabaseBinding{.db = db.get(), .showErrorBanner = {}, .secrets = &secrets};
         })},
        &clock));
    _keepProfiles = container().listen(profilesProvider, [](const List<models::Profile>&) {});
    _keepSettings = container().listen(configProvider, [](const models::Config&) {});
    processEventsUntil([] { return false; }, 20ms);
  }

  void TearDown() override {
    _keepProfiles.cancel();
    _keepSettings.cancel();
    settle();
    runUntilComplete(db->close());
    StandInCoreFixture::TearDown();
  }

  container::ProviderContainer& container() { return state.container(); }
  std::shared_ptr<ProfilesAction> action() { return container().read(profilesActionProvider.notifier()); }
  List<models::Profile> profiles() { return container().read(profilesProvider); }
  std::optional<std::int64_t> currentId() { return container().read(currentProfileIdProvider); }

  // Every database write and its read-back done.
  void settle() {
    for (int i = 0; i < 3; ++i) {
      runUntilComplete(db->customSelect("SELECT 1", {}, {}).get());
      processEventsUntil([] { return false; }, 5ms);
    }
  }

  std::string profilePath(std::int64_t id) const {
    return models::profileFilePath(dataDir.path().toStdString(), id);
  }
  QByteArray profileFile(std::int64_t id) const { return readFile(QString::fromStdString(profilePath(id))); }
  QStringList profilesFolder() const { return QDir(dataDir.filePath("profiles")).entryList(QDir::Files); }
  std::vector<std::vector<std::string>> row(std::int64_t id) const {
    return database::testing::queryFile(dbDir.filePath("database.sqlite").toStdString(),
                                        "SELECT * FROM profiles WHERE id = " + std::to_string(id));
  }
  std::string column(std::int64_t id, const std::string& name) const {
    const auto rows = database::testing::queryFile(dbDir.filePath("database.sqlite").toStdString(),
                                                   "SELECT " + name + " FROM profiles WHERE id = " + std::to_string(id));
    return rows.empty() ? "<none>" : rows[0][0];
  }
  // The profile whose URL is `url`.
  std::optional<models::Profile> byUrl(const std::string& url) {
    for (const auto& p : profiles())
      if (p.url == url) return p;
    return std::nullopt;
  }
  Json document(std::int64_t id) const { return models::readYaml(profileFile(id).toStdString()); }

  korvel::testing::TempDir dataDir;
  korvel::testing::TempDir dbDir;
  std::unique_ptr<database::Database> db;
  securestore::MemorySecureStore secrets;
  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  common::Request request;
  ScriptedHttpServer server;
  int poppedRoutes = 0;
  std::vector<std::string> prompts;
  std::vector<std::string> validatorAnswers;
  std::optional<std::string> typedKey;
  std::optional<TextInputRequest> lastRequest;
  std::vector<std::string> notices;
  GlobalState state;

 private:
  Subscription _keepProfiles;
  Subscription _keepSettings;
};

TEST_F(ProfilesActionTest, RealSubscriptionsGoThroughTheWholeRoad) {
  if (!QDir(kFixtures).exists()) GTEST_SKIP() << "no shared fixtures at " << kFixtures.toStdString();
  const QStringList names = QDir(kFixtures).entryList({"*.yaml"}, QDir::Files, QDir::Name);
  ASSERT_FALSE(names.isEmpty());
  for (const QString& name : names) {
    const QByteArray encoded = QUrl::toPercentEncoding(QStringLiteral("订阅 ") + name);
    server.serve("/" + name, {.headers = {{"Content-Disposition", "attachment; filename=x.yaml; filename*=UTF-8''" + encoded},
                                          {"subscription-userinfo", "upload=10; download=20; total=300; expire=0"}},
                              .body = readFile(kFixtures + name)});
  }
  // What the core itself says of each document: some of the examples name proxies they do not
  // define, and the core refuses those.
  std::map<QString, std::optional<std::string>> verdicts;
  for (const QString& name : names)
    verdicts[name] = runUntilComplete(handler.validateConfig((kFixtures + name).toStdString()));
  QStringList accepted;
  for (const QString& name : names) {
    notices.clear();
    runUntilComplete(action()->addProfileFromUrl(server.url("/" + name)));
    settle();
    const auto profile = byUrl(server.url("/" + name));
    if (verdicts[name]) {
      EXPECT_FALSE(profile) << name.toStdString();
      EXPECT_EQ(notices, std::vector<std::string>{*verdicts[name]}) << name.toStdString();
      continue;
    }
    accepted.push_back(name);
    ASSERT_TRUE(profile) << name.toStdString() << ::testing::PrintToString(notices);
    EXPECT_EQ(profile->type, models::ProfileType::url);
    EXPECT_EQ(profile->label, (QStringLiteral("订阅 ") + name).toStdString());
    EXPECT_EQ(profile->subscriptionInfo, (models::SubscriptionInfo{.upload = 10, .download = 20, .total = 300}));
    EXPECT_TRUE(profile->lastUpdateDate);
    EXPECT_EQ(profileFile(profile->id), readFile(kFixtures + name)) << name.toStdString();
    EXPECT_EQ(column(profile->id, "label"), profile->label);
    EXPECT_EQ(column(profile->id, "age_secret_key"), "NULL");
  }
  ASSERT_FALSE(accepted.isEmpty());
  EXPECT_EQ(profiles().size(), static_cast<std::size_t>(accepted.size()));
  EXPECT_EQ(profilesFolder().size(), accepted.size());
  // The first one added became current; the page shows the profiles.
  EXPECT_EQ(currentId(), byUrl(server.url("/" + accepted.front()))->id);
  EXPECT_EQ(container().read(currentPageLabelProvider), models::PageLabel::profiles);
  EXPECT_EQ(poppedRoutes, names.size());
}

TEST_F(ProfilesActionTest, ABase64ListOfShareLinksBecomesAProxiesDocument) {
  const QByteArray links = "trojan://pw@t.example.com:443#t\nss://YWVzLTEyOC1nY206dGVzdA==@s.example.com:8888#s\n";
  server.serve("/links", {.body = links.toBase64()});
  runUntilComplete(action()->addProfileFromUrl(server.url("/links")));
  settle();
  ASSERT_EQ(profiles().size(), 1u) << ::testing::PrintToString(notices);
  const Json stored = document(profiles()[0].id);
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored.size(), 1u);
  ASSERT_EQ(stored.at("proxies").size(), 2u);
  EXPECT_EQ(stored.at("proxies")[0].at("name"), "t");
  EXPECT_EQ(stored.at("proxies")[1].at("server"), "s.example.com");
  EXPECT_EQ(profiles()[0].label, "127.0.0.1") << "a link without a name is named by its host";
}

TEST_F(ProfilesActionTest, AnAgeArmouredProfileAsksForTheKeyOnceAndKeepsItSecret) {
  const core::testing::AgeKey key = core::testing::newAgeKey();
  const QByteArray secret = key.secret;
  ASSERT_FALSE(secret.isEmpty());
  const QByteArray plain = "proxies:\n  - {name: hk, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, "
                           "password: pw}\n";
  const QByteArray armoured = core::testing::encrypt(plain, {key.recipient}, true);
  ASSERT_TRUE(armoured.startsWith("-----BEGIN AGE ENCRYPTED FILE-----"));
  server.serve("/secret", {.body = armoured});

  // Dismissed: the first failure is reported and nothing is stored.
  runUntilComplete(action()->addProfileFromUrl(server.url("/secret")));
  settle();
  EXPECT_EQ(prompts, std::vector<std::string>{"Encrypted profile"});
  EXPECT_TRUE(profiles().empty());
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_EQ(profilesFolder(), QStringList());

  // The right key: asked once, the decrypted document stored, the key kept in secure storage.
  typedKey = "  " + secret.toStdString() + "  ";
  runUntilComplete(action()->addProfileFromUrl(server.url("/secret")));
  settle();
  EXPECT_EQ(prompts.size(), 2u);
  ASSERT_EQ(profiles().size(), 1u) << ::testing::PrintToString(notices);
  const models::Profile added = profiles()[0];
  EXPECT_EQ(profileFile(added.id), plain);
  EXPECT_EQ(added.ageSecretKey->reveal(), secret.toStdString());
  EXPECT_EQ(column(added.id, "age_secret_key"), "NULL");
  EXPECT_EQ(secrets.contents().at(ProfileSecrets::entryName(added.id)), secret.toStdString());

  // Updating uses the stored key without asking.
  runUntilComplete(action()->updateProfile(profiles()[0]));
  EXPECT_EQ(prompts.size(), 2u);
  EXPECT_EQ(profileFile(added.id), plain);
}

TEST_F(ProfilesActionTest, AFailedUpdateLeavesTheFileAndTheRowByteIdentical) {
  server.serve("/sub", {.body = "proxies:\n  - {name: a, type: ss, server: 1.2.3.4, port: 1, cipher: aes-128-gcm, "
                                "password: x}\nproxy-groups:\n  - {name: G, type: select, proxies: [a]}\n"
                                "rules: [MATCH,G]\n"});
  runUntilComplete(action()->addProfileFromUrl(server.url("/sub")));
  settle();
  ASSERT_EQ(profiles().size(), 1u) << ::testing::PrintToString(notices);
  const models::Profile stored = profiles()[0];
  const QByteArray fileBefore = profileFile(stored.id);
  const auto rowBefore = row(stored.id);

  struct Case {
    const char* what;
    ScriptedHttpServer::Reply reply;
    // What the user is told, where the case has its own sentence.
    const char* told = nullptr;
  };
  const Case cases[] = {
      {"an invalid profile", {.body = "proxies: 5\nproxy-groups: {a: 1}\n"}},
      {"a connection dropped in the body", {.body = QByteArray(200 * 1024, '#'), .cutAfter = 1000}},
      {"an error status", {.status = 404, .body = "gone"}},
      {"an empty document", {.body = ""}, "The link returned an empty document"},
      {"blanks and a comment", {.body = "\n  # emptied\n"}, "The link returned an empty document"},
  };
  for (const auto& c : cases) {
    server.serve("/sub", c.reply);
    try {
      runUntilComplete(action()->updateProfile(stored, true));
      ADD_FAILURE() << c.what << ": stored";
    } catch (const std::exception& e) {
      if (c.told) {
        EXPECT_STREQ(e.what(), c.told) << c.what;
      }
    }
    settle();
    EXPECT_EQ(profileFile(stored.id), fileBefore) << c.what;
    EXPECT_EQ(row(stored.id), rowBefore) << c.what;
    EXPECT_EQ(profilesFolder(), QStringList{QString::number(stored.id) + ".yaml"}) << c.what;
    EXPECT_TRUE(container().read(updatingKeysProvider).empty()) << c.what;
  }
}

TEST_F(ProfilesActionTest, TheAutomaticRunUpdatesOnlyDueProfilesAndGoesOnAfterAFailure) {
  const QByteArray body = "proxies:\n  - {name: a, type: ss, server: 1.2.3.4, port: 1, cipher: aes-128-gcm, "
                          "password: x}\nproxy-groups:\n  - {name: G, type: select, proxies: [a]}\nrules: [MATCH,G]\n";
  struct Case {
    const char* path;
    bool autoUpdate;
    std::optional<std::chrono::hours> updatedAgo;
    bool due;
  };
  const Case cases[] = {
      {"/off", false, std::chrono::hours(48), false},
      {"/recent", true, std::chrono::hours(1), false},
      {"/failing", true, std::chrono::hours(48), true},
      {"/cut", true, std::chrono::hours(48), true},
      {"/never", true, std::nullopt, true},
  };
  for (const auto& c : cases) {
    server.serve(c.path, {.body = body});
    runUntilComplete(action()->addProfileFromUrl(server.url(c.path)));
    settle();
    auto profile = *byUrl(server.url(c.path));
    profile.autoUpdate = c.autoUpdate;
    profile.autoUpdateDuration = std::chrono::hours(24);
    profile.lastUpdateDate = c.updatedAgo ? std::optional(DateTime::now().add(-*c.updatedAgo)) : std::nullopt;
    container().read(profilesProvider.notifier())->put(profile);
    settle();
  }
  server.serve("/failing", {.status = 404, .body = "gone"});
  server.serve("/cut", {.body = body, .cutAfter = body.size() / 2});
  const std::size_t before = server.requested().size();
  const std::optional<DateTime> failedStamp = byUrl(server.url("/failing"))->lastUpdateDate;
  const std::optional<DateTime> cutStamp = byUrl(server.url("/cut"))->lastUpdateDate;

  runUntilComplete(action()->autoUpdateProfiles());
  settle();

  const std::vector<QString> requested(server.requested().begin() + before, server.requested().end());
  EXPECT_EQ(requested, (std::vector<QString>{"/failing", "/cut", "/never"}));
  EXPECT_TRUE(byUrl(server.url("/never"))->lastUpdateDate);
  // Only a stored update stamps a profile: a refused or a cut download leaves it as it was.
  EXPECT_EQ(byUrl(server.url("/failing"))->lastUpdateDate, failedStamp);
  EXPECT_EQ(byUrl(server.url("/cut"))->lastUpdateDate, cutStamp);
}

TEST_F(ProfilesActionTest, ShareLinksGetUniqueNames) {
  runUntilComplete(action()->addProfileFromUrl("trojan://pw@a.example.com:443#hk"));
  settle();
  ASSERT_EQ(profiles().size(), 1u) << ::testing::PrintToString(notices);
  EXPECT_EQ(profiles()[0].type, models::ProfileType::file);
  EXPECT_EQ(profiles()[0].label, "hk");
  EXPECT_EQ(document(profiles()[0].id).at("proxies")[0].at("name"), "hk");

  const auto proxies = runUntilComplete(action()->addShareLinksProfile(
      models::Profile::create(),
      {"trojan://pw@a.example.com:443#hk", "trojan://pw@b.example.com:443#hk", "trojan://pw@c.example.com:443#DIRECT",
       "trojan://pw@d.example.com:443#-12", "trojan://pw@e.example.com:443#%20"}));
  const Json names = document(proxies.id).at("proxies");
  std::vector<std::string> got;
  for (const auto& proxy : names) got.push_back(proxy.at("name").get<std::string>());
  EXPECT_EQ(got, (std::vector<std::string>{"hk", "hk-01", "DIRECT-01", "d.example.com", "e.example.com"}));
  EXPECT_EQ(proxies.label, "hk and others (5 proxies)");

  // A link that gives no proxy fails with its text.
  try {
    runUntilComplete(action()->addShareLinksProfile(models::Profile::create(),
                                                    {"trojan://pw@a.example.com:443#hk", "vmess://broken"}));
    FAIL() << "must fail";
  } catch (const common::MessageException& e) {
    EXPECT_STREQ(e.what(), "No proxy could be read from vmess://broken");
  }
}

TEST_F(ProfilesActionTest, PastedLinksLoadAtMostFourAtOnce) {
  std::vector<std::string> texts;
  for (int i = 0; i < 6; ++i) {
    const QString path = QStringLiteral("/sub%1").arg(i);
    server.serve(path, {.body = "proxies:\n  - {name: p" + QByteArray::number(i) +
                                ", type: ss, server: 1.2.3.4, port: 1, cipher: aes-128-gcm, password: x}\n"});
    texts.push_back(server.url(path));
    if (i == 1) texts.push_back("trojan://pw@a.example.com:443#hk");
    if (i == 3) texts.push_back("trojan://pw@b.example.com:443#hk");
  }
  texts.push_back(server.url("/missing"));
  server.hold();
  auto running = action()->addProfilesFromLinks(texts);
  ASSERT_TRUE(processEventsUntil([&] { return server.inFlight() == 4; }, 10s));
  processEventsUntil([] { return false; }, 50ms);
  EXPECT_EQ(server.inFlight(), 4);
  server.release();
  runUntilComplete(std::move(running));
  settle();
  EXPECT_EQ(server.maxInFlight(), 4);
  // Six subscriptions and one profile for both share links, in the order pasted.
  ASSERT_EQ(profiles().size(), 7u) << ::testing::PrintToString(notices);
  EXPECT_EQ(profiles()[2].type, models::ProfileType::file);
  EXPECT_EQ(profiles()[2].label, "hk and others (2 proxies)");
  EXPECT_EQ(profiles()[0].url, texts[0]);
  EXPECT_EQ(profiles()[6].url, texts[7]);
  // The one failure is shown on its own, labelled with its link's host.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind(server.url("") + ": ", 0), 0u) << notices[0];
}

TEST_F(ProfilesActionTest, AFailedLinkIsNamedWithoutItsSecrets) {
  // A subscription token in the query, a password in the share link.
  runUntilComplete(action()->addProfilesFromLinks({server.url("/gone") + "?token=s3cret"}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind(server.url("") + ": ", 0), 0u) << notices[0];
  EXPECT_EQ(notices[0].find("s3cret"), std::string::npos) << notices[0];

  notices.clear();
  runUntilComplete(action()->addProfilesFromLinks({"trojan://pa55word@#My%20node"}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].rfind("trojan://…#My node: ", 0), 0u) << notices[0];
  EXPECT_EQ(notices[0].find("pa55word"), std::string::npos) << notices[0];
  EXPECT_TRUE(profiles().empty());
}

// A subscription link without a name whose token is in its path and in its query, added,
// updated, failing to update and failing to be added: no name, log line, logs view record,
// shown text or exception text ever holds a token, and the profile is named by its host.
TEST_F(ProfilesActionTest, ATokenBearingLinkIsNamedByItsHostAndReachesNoLogOrErrorText) {
  const std::string pathToken = "3f9c2a7d41b6e8050c1d";
  const std::string queryToken = "q7w8e9r0t1y2";
  const QString served = QString::fromStdString("/api/v1/client/subscribe/" + pathToken + "?token=" + queryToken);
  const std::string link = server.url(served);
  const std::string missing = server.url(QString::fromStdString("/s/" + pathToken)) + "?token=" + queryToken;
  const common::testing::LogCapture log;
  state.setBootstrapped();
  std::vector<std::string> errors;
  const auto failing = [&](QCoro::Task<> task) {
    try {
      runUntilComplete(std::move(task));
      errors.push_back("<no failure>");
    } catch (...) {
      // As the pages report a failed action: logged and shown.
      state.reportFailure(std::current_exception(), std::string("Update"), false);
      errors.push_back(describeError(std::current_exception()));
      try {
        std::rethrow_exception(std::current_exception());
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    }
  };

  server.serve(served, {.body = "proxies: []\n"});
  runUntilComplete(action()->addProfileFromUrl(link));
  settle();
  ASSERT_EQ(profiles().size(), 1u) << ::testing::PrintToString(notices);
  EXPECT_EQ(profiles()[0].label, "127.0.0.1");
  runUntilComplete(action()->updateProfile(profiles()[0], true));
  server.serve(served, {.status = 500, .body = "token " + QByteArray::fromStdString(pathToken)});
  failing(action()->updateProfiles());
  failing(action()->updateProfile(profiles()[0]));
  runUntilComplete(action()->addProfilesFromLinks({missing}));
  failing([&]() -> QCoro::Task<> {
    co_await downloadProfile(container(), models::Profile::create(std::nullopt, missing));
  }());
  settle();
  EXPECT_EQ(profiles()[0].label, "127.0.0.1");
  ASSERT_EQ(profiles().size(), 1u);

  // Three failed actions and the failed link, which is named by its host.
  ASSERT_EQ(notices.size(), 4u) << ::testing::PrintToString(notices);
  EXPECT_EQ(notices[2].rfind(server.url("") + ": ", 0), 0u) << notices[2];
  ASSERT_EQ(errors.size(), 6u) << ::testing::PrintToString(errors);
  std::vector<std::string> texts = notices;
  texts.insert(texts.end(), errors.begin(), errors.end());
  for (const auto& line : log.lines()) texts.push_back(line.text);
  const auto records = container().read(logsProvider);
  for (std::size_t i = 0; i < records.size(); ++i) texts.push_back(records[i].payload);
  EXPECT_GT(texts.size(), notices.size() + errors.size() + 2) << "the failures were logged";
  for (const auto& text : texts) {
    EXPECT_EQ(text.find(pathToken), std::string::npos) << text;
    EXPECT_EQ(text.find(queryToken), std::string::npos) << text;
  }
}

// A profile whose file is gone: the core names the path it could not read; the user is told
// the file was not found, and the log keeps the path.
TEST_F(ProfilesActionTest, AProfileWhoseFileIsGoneIsShownAsNotFoundAndLoggedWithItsPath) {
  server.serve("/sub", {.body = "proxies: []\n"});
  runUntilComplete(action()->addProfileFromUrl(server.url("/sub")));
  settle();
  ASSERT_EQ(profiles().size(), 1u) << ::testing::PrintToString(notices);
  const std::string path = profilePath(profiles()[0].id);
  ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
  const common::testing::LogCapture log;
  // As a page reports the core's failure to read the profile.
  try {
    runUntilComplete(handler.readConfig(path));
    ADD_FAILURE() << "the core read a file that is gone";
  } catch (...) {
    state.reportFailure(std::current_exception(), std::string("Preview"), true);
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "The file " + std::to_string(profiles()[0].id) + ".yaml was not found");
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.text.find(path) != std::string::npos; }))
      << ::testing::PrintToString(lines.empty() ? std::string() : lines.back().text);
}

TEST_F(ProfilesActionTest, DeletingFallsBackToTheFirstProfileOrStops) {
  for (int i = 0; i < 3; ++i) server.serve(QStringLiteral("/s%1").arg(i), {.body = "proxies: []\n"});
  for (int i = 0; i < 3; ++i) runUntilComplete(action()->addProfileFromUrl(server.url(QStringLiteral("/s%1").arg(i))));
  settle();
  ASSERT_EQ(profiles().size(), 3u) << ::testing::PrintToString(notices);
  const auto first = profiles()[0].id;
  const auto second = profiles()[1].id;
  const auto third = profiles()[2].id;
  container().read(currentProfileIdProvider.notifier())->setValue(second);

  runUntilComplete(action()->deleteProfile(third));
  EXPECT_EQ(currentId(), second);
  runUntilComplete(action()->deleteProfile(second));
  EXPECT_EQ(currentId(), first);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(profilePath(second))));
  runUntilComplete(action()->deleteProfile(first));
  settle();
  EXPECT_EQ(currentId(), std::nullopt);
  EXPECT_TRUE(profiles().empty());
  EXPECT_EQ(profilesFolder(), QStringList());
  EXPECT_EQ(database::testing::queryFile(dbDir.filePath("database.sqlite").toStdString(),
                                         "SELECT count(*) FROM profiles")[0][0],
            "0");
}

TEST_F(ProfilesActionTest, AnUpdateKeepsEditsMadeMeanwhileAndAProfileDeletedMeanwhileLeavesNothing) {
  server.serve("/sub", {.headers = {{"content-disposition", "attachment; filename=served.yaml"}}, .body = "proxies: []\n"});
  runUntilComplete(action()->addProfileFromUrl(server.url("/sub")));
  settle();
  ASSERT_EQ(profiles().size(), 1u) << ::testing::PrintToString(notices);
  const models::Profile stored = profiles()[0];
  EXPECT_EQ(stored.label, "served.yaml");

  server.hold();
  auto updating = action()->updateProfile(stored, true);
  ASSERT_TRUE(processEventsUntil([&] { return server.inFlight() == 1; }, 10s));
  EXPECT_TRUE(container().read(updatingKeysProvider).contains(stored.updatingKey()));
  models::Profile renamed = profiles()[0];
  renamed.label = "Mine";
  container().read(profilesProvider.notifier())->put(renamed);
  server.serve("/sub", {.headers = {{"subscription-userinfo", "total=7"}}, .body = "proxies: []\nrules: []\n"});
  server.release();
  runUntilComplete(std::move(updating));
  settle();
  EXPECT_EQ(profiles()[0].label, "Mine");
  EXPECT_EQ(profiles()[0].subscriptionInfo->total, 7);
  EXPECT_EQ(profileFile(stored.id), "proxies: []\nrules: []\n");
  EXPECT_TRUE(container().read(updatingKeysProvider).empty());

  server.hold();
  updating = action()->updateProfile(profiles()[0]);
  ASSERT_TRUE(processEventsUntil([&] { return server.inFlight() == 1; }, 10s));
  runUntilComplete(container().read(profilesProvider.notifier())->remove(stored.id));
  server.release();
  runUntilComplete(std::move(updating));
  settle();
  EXPECT_TRUE(profiles().empty());
  EXPECT_EQ(profilesFolder(), QStringList());
}

TEST_F(ProfilesActionTest, TheRenameDialogStoresOnlyAChangedName) {
  server.serve("/sub", {.body = "proxies: []\n"});
  runUntilComplete(action()->addProfileFromUrl(server.url("/sub")));
  settle();
  ASSERT_EQ(profiles().size(), 1u);
  const models::Profile stored = profiles()[0];
  const auto rowBefore = row(stored.id);
  struct Case {
    std::optional<std::string> typed;
    std::string label;
  };
  // A link without a name is named by its host.
  ASSERT_EQ(stored.label, "127.0.0.1");
  const Case cases[] = {{std::nullopt, stored.label}, {stored.label, stored.label}, {"x", "x"}, {"  Home  ", "Home"}};
  for (const auto& c : cases) {
    typedKey = c.typed;
    validatorAnswers.clear();
    runUntilComplete(showProfileRenameDialog(container(), profiles()[0], true));
    settle();
    EXPECT_EQ(profiles()[0].label, c.label) << c.typed.value_or("dismissed");
    EXPECT_EQ(column(stored.id, "label"), c.label);
    EXPECT_EQ(validatorAnswers, std::vector<std::string>{"accepted"});  // blanks are a name
    if (c.label == stored.label) {
      EXPECT_EQ(row(stored.id), rowBefore);
    }
  }
  ASSERT_TRUE(lastRequest);
  EXPECT_EQ(lastRequest->title, "Rename");
  EXPECT_EQ(lastRequest->label, "Name");
  EXPECT_EQ(lastRequest->maxLength, 64);
  EXPECT_TRUE(lastRequest->selectAll);
  EXPECT_EQ(lastRequest->validator(""), "Please enter the profile name");
}

TEST_F(ProfilesActionTest, ProfilesUsingAProviderInListOrder) {
  server.serve("/sub", {.body = "proxies: []\n"});
  runUntilComplete(action()->addProfileFromUrl(server.url("/sub")));
  settle();
  auto clash = container().read(clashProvidersActionProvider.notifier());
  EXPECT_TRUE(runUntilComplete(clash->profilesUsingProvider(models::ProviderKind::proxy, "nobody")).empty());
  models::ProxyGroup group;
  group.profileId = profiles()[0].id;
  group.id = 77;
  group.name = "G";
  group.use = List<std::string>{"127.0.0.1"};
  runUntilComplete(db->insertOnConflictUpdate(db->proxyGroups(), database::toCompanion(group)));
  const auto users = runUntilComplete(clash->profilesUsingProvider(models::ProviderKind::proxy, "127.0.0.1"));
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].id, profiles()[0].id);
}

}  // namespace
}  // namespace korvel::providers
