// The stand-in core's outward methods called in-process, where what they keep after answering
// can be seen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "outside/core/profile.h"
#include "outside/core/remote.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"

namespace korvel::outside {
namespace {

using korvel::testing::LoopbackHttpServer;
using korvel::testing::processEventsUntil;
using namespace std::chrono_literals;

// Once a probe has answered, nothing of the call is kept: not its requests, the ones it cut
// short, nor the reply that the server gave it.
TEST(StandInRemoteCallTest, AProbeKeepsNothingOnceItHasAnswered) {
  LoopbackHttpServer server;
  server.routes["/ip"] = {.body = "ip=127.0.0.1\nloc=ZZ\n"};
  server.routes["/silent"] = {.kind = LoopbackHttpServer::Kind::silent};
  const QString refused = QStringLiteral("http://127.0.0.1:%1/ip").arg(korvel::testing::closedLoopbackPort());
  struct Case {
    const char* what;
    QStringList urls;
    bool answered;
  };
  const Case cases[] = {
      {"the one source answers", {server.url("/ip")}, true},
      {"one answers while the other is cut short", {server.url("/silent"), server.url("/ip")}, true},
      {"no source answers", {server.url("/missing"), refused}, false},
  };
  Profile profile = Profile::fromDocument({});
  profile.restoreSelections({}, nullptr);
  const QString home;
  const QJsonObject settings;
  const CoreView core{&home, &profile, &settings, [](const QString&, const QJsonValue&) {}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> held = token;
    std::optional<RemoteAnswer> answer;
    const QJsonObject args{{"proxy-name", ""}, {"urls", QJsonArray::fromStringList(c.urls)}, {"timeout", 60'000}};
    ASSERT_TRUE(handleRemote(QStringLiteral("probe.outboundIp"), args, core,
                             [&answer, token](RemoteAnswer given) { answer = std::move(given); }));
    token.reset();
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }, 30s));
    EXPECT_EQ(answer->errorCode.has_value(), !c.answered) << answer->errorMessage.toStdString();
    // The network replies go at the next deferred deletion; with them, the last copy of the reply.
    EXPECT_TRUE(processEventsUntil(
        [&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return held.expired();
        },
        10s));
  }
  // Qt's network thread keeps the last connections' objects until their manager goes: it goes
  // here, while the loop still delivers what that thread posts back, not after the loop at exit.
  for (auto* manager : QCoreApplication::instance()->findChildren<QNetworkAccessManager*>(Qt::FindDirectChildrenOnly)) {
    delete manager;
  }
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The route's version moves where the configuration or a group's choice changes, and a watching
// application hears of it then; at rest nothing runs for the watch.
TEST(StandInRouteTest, TheWatchHearsOfChangesWhereTheyAreMadeAndRunsNothingAtRest) {
  const auto documentWith = [](QStringList members) {
    return QJsonObject{
        {"proxies", QJsonArray{QJsonObject{{"name", "hk"}, {"type", "ss"}, {"server", "127.0.0.1"}, {"port", 8388},
                                           {"cipher", "aes-128-gcm"}, {"password", "pw"}}}},
        {"proxy-groups", QJsonArray{QJsonObject{{"name", "Select"}, {"type", "select"},
                                                {"proxies", QJsonArray::fromStringList(members)}}}},
        {"rules", QJsonArray{"MATCH,Select"}}};
  };
  Profile profile = Profile::fromDocument(documentWith({"hk", "DIRECT"}));
  profile.restoreSelections({}, nullptr);
  const QString home;
  const QJsonObject settings;
  std::vector<qint64> heard;
  const CoreView core{&home, &profile, &settings, [&heard](const QString& type, const QJsonValue& data) {
                        if (type == QLatin1String("routeChanged"))
                          heard.push_back(data.toObject().value("route-version").toInteger());
                      }};
  const auto watch = [&](bool on) {
    std::optional<RemoteAnswer> answer;
    EXPECT_TRUE(handleRemote(QStringLiteral("route.watch"), {{"watch", on}}, core,
                             [&answer](RemoteAnswer given) { answer = std::move(given); }));
    return answer->result.toObject().value("route-version").toInteger();
  };
  const auto activeTimers = [] {
    const auto timers = QCoreApplication::instance()->findChildren<QTimer*>();
    return std::count_if(timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
  };
  const auto timersBefore = activeTimers();
  const qint64 start = watch(true);
  EXPECT_EQ(activeTimers(), timersBefore) << "the watch keeps a timer running";

  const auto select = [&](const char* proxy) {
    bool changed = false;
    EXPECT_FALSE(profile.select("Select", proxy, changed));
  };
  const auto apply = [&](const QJsonObject& document) {
    Profile next = Profile::fromDocument(document);
    next.restoreSelections({}, &profile);
    profile = std::move(next);
  };
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<qint64> heard;  // after the change, since the start
  };
  const Case cases[] = {
      {"the choice it has already", [&] { select("hk"); }, {}},
      {"another choice", [&] { select("DIRECT"); }, {start + 1}},
      {"the same configuration again", [&] { apply(documentWith({"hk", "DIRECT"})); }, {start + 1}},
      {"another configuration", [&] { apply(documentWith({"DIRECT", "hk"})); }, {start + 1, start + 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    routeMayHaveChanged(core);
    EXPECT_EQ(heard, c.heard);
  }
  EXPECT_EQ(watch(true), start + 2);
  // Unwatched, a change is not told; the version still moves for the next answer.
  EXPECT_EQ(watch(false), start + 2);
  select("hk");
  routeMayHaveChanged(core);
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_EQ(watch(false), start + 3);
}

}  // namespace
}  // namespace korvel::outside
