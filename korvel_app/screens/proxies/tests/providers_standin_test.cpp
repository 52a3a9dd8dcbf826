// The external providers of an applied profile, end to end: a profile with a proxy provider and
// a rule provider served on loopback is applied to the stand-in core, which fetches both; the
// provider's proxies stand in the groups; the section syncs one provider, updates all and
// previews the rule set, with real clicks.

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "brisel_ui/lists/list_header.h"
#include "codeloom/controller.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/screens/editor/editor_page.h"
#include "korvel_app/screens/proxies/providers.h"
#include "korvel_app/screens/proxies/tests/providers_fixture.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/lists/list_row_separator.h"

namespace korvel::screens::testing {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

class ProvidersStandInTest : public ProvidersFixture {
 protected:
  void SetUp() override {
    ProvidersFixture::SetUp();
    startOnStandIn(standIn);
  }
  void TearDown() override {
    delete sliver;
    standIn.close();
    ProvidersFixture::TearDown();
  }

  void applyFileProfile(std::int64_t id, const QString& yaml) {
    standIn.writeFile(QStringLiteral("profiles/%1.yaml").arg(id), yaml.toUtf8());
    models::Profile profile;
    profile.id = id;
    profile.type = models::ProfileType::file;
    profile.label = "providers";
    profile.autoUpdateDuration = std::chrono::hours(24);
    auto writing = _db->insertOnConflictUpdate(_db->profiles(), database::toCompanion(profile));
    runUntilComplete(std::move(writing));
    ASSERT_TRUE(processEventsUntil(
        [&] {
          for (const auto& p : container().read(providers::profilesProvider))
            if (p.id == id) return true;
          return false;
        },
        korvel::testing::kSafetyTimeout));
    container().read(providers::currentProfileIdProvider.notifier())->setValue(id);
    ASSERT_TRUE(runUntilComplete(container().read(providers::setupActionProvider.notifier())->applyProfile({.force = true})))
        << (notices.empty() ? std::string() : notices.front().message);
  }

  std::vector<std::string> membersOf(const std::string& group) {
    for (const auto& g : container().read(providers::groupsProvider)) {
      if (g.name != group) continue;
      std::vector<std::string> names;
      for (const auto& proxy : g.all) names.push_back(proxy.name);
      return names;
    }
    return {};
  }

  const models::ExternalProvider* listed(const std::string& name) {
    for (const auto& provider : container().read(providers::providersProvider))
      if (provider.name == name) return &provider;
    return nullptr;
  }

  ProviderItem* rowOf(const std::string& name) {
    for (ProviderItem* item : sliver->items())
      if (item->provider().name == name) return item;
    return nullptr;
  }

  core::testing::StandInCore standIn;
  korvel::testing::LoopbackHttpServer server;
  ExternalProvidersSliver* sliver = nullptr;
};

TEST_F(ProvidersStandInTest, AProfileWithProvidersIsAppliedUpdatedAndItsRuleSetPreviewed) {
  server.routes["/sub"] = {.body = "proxies:\n  - {name: hk, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, "
                                   "password: x}\n  - {name: jp, type: ss, server: 127.0.0.1, port: 2, cipher: "
                                   "aes-128-gcm, password: x}\n",
                           .headers = "subscription-userinfo: upload=1024; download=1024; total=8192; expire=0\r\n"};
  server.routes["/ads"] = {.body = "ads.example\ntracker.example\n"};
  applyFileProfile(7, QStringLiteral(R"(proxy-providers:
  sub: {type: http, url: "%1", path: ./providers/sub.yaml}
rule-providers:
  ads: {type: http, url: "%2", behavior: domain, format: text, path: ./providers/ads.txt}
proxy-groups:
  - {name: Proxy, type: select, proxies: [DIRECT], use: [sub]}
rules:
  - RULE-SET,ads,REJECT
  - MATCH,Proxy
)")
                          .arg(server.url("/sub"), server.url("/ads")));
  if (HasFatalFailure()) return;
  EXPECT_EQ(server.requests, 2) << "the setup fetches both providers";
  EXPECT_EQ(membersOf("Proxy"), (std::vector<std::string>{"DIRECT", "hk", "jp"}));
  ASSERT_TRUE(listed("sub") && listed("ads"));
  EXPECT_EQ(listed("sub")->count, 2);
  EXPECT_EQ(listed("ads")->count, 2);

  sliver = new ExternalProvidersSliver(container(), nullptr, root.home());
  sliver->setProviders(container().read(providers::providersProvider));
  sliver->setGeometry(0, 0, 520, sliver->heightForWidth(520));
  sliver->show();
  ProviderItem* sub = rowOf("sub");
  ProviderItem* ads = rowOf("ads");
  ASSERT_TRUE(sub && ads);
  ASSERT_TRUE(processEventsUntil([&] { return ads->fileKind() == detail::ProviderFile::text; }, 2s));

  // Sync one: the source serves a third proxy, which reaches the group.
  server.routes["/sub"].body += "  - {name: sg, type: ss, server: 127.0.0.1, port: 3, cipher: aes-128-gcm, password: x}\n";
  ASSERT_TRUE(pickMenuEntry(sub->menuRegion(), QStringLiteral("Sync")));
  ASSERT_TRUE(processEventsUntil([&] { return listed("sub") && listed("sub")->count == 3; }, 10s));
  EXPECT_EQ(server.requests, 3);
  sliver->setProviders(container().read(providers::providersProvider));
  ASSERT_TRUE(processEventsUntil([&] { return membersOf("Proxy").size() == 4; }, 10s)) << "the groups are reloaded";
  EXPECT_TRUE(sub->item()->meter()) << "the source reported its usage";

  // Update all: both are fetched again, and nothing failed.
  server.routes["/ads"].body += "more.example\n";
  QTest::mouseClick(sliver->header()->buttons().front(), Qt::LeftButton);
  ASSERT_TRUE(processEventsUntil([&] { return server.requests == 5 && !sliver->isUpdatingAll(); }, 10s));
  ASSERT_TRUE(processEventsUntil([&] { return listed("ads")->count == 3; }, 10s));
  EXPECT_TRUE(notices.empty()) << notices.front().message;

  // The rule set's row opens its viewer: the file as the core keeps it, read-only.
  sliver->setProviders(container().read(providers::providersProvider));
  ASSERT_TRUE(processEventsUntil([&] { return ads->item()->hasTap(); }, 2s));
  clickCentre(ads->item()->decoration());
  EditorPage* viewer = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        viewer = dynamic_cast<EditorPage*>(root.navigator().currentPage());
        return viewer && viewer->controller();
      },
      10s));
  EXPECT_TRUE(viewer->readOnly());
  EXPECT_EQ(viewer->titleText(), QStringLiteral("ads"));
  EXPECT_EQ(viewer->controller()->text(), QStringLiteral("ads.example\ntracker.example\nmore.example\n"));
}

}  // namespace
}  // namespace korvel::screens::testing
