// The stand-in core's outward methods called in-process, where what they keep after answering
// can be seen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <chrono>
#include <memory>
#include <optional>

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

}  // namespace
}  // namespace korvel::outside
