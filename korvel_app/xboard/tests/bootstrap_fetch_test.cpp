#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/services/bounded_response_reader.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "platform/http/http_error.h"
#include "platform/http/tests/test_servers.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::RawAnswer;
using korvel::testing::RawHttpServer;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;

DocumentKey fetchKey() { return testing::documentKey(0x31); }
std::string fetchSealed(std::string_view context, std::string_view plain) {
  return testing::toBase64(testing::sealedBytes(fetchKey(), context, plain, "nonce-bytes!"));
}

constexpr std::string_view kPlain =
    R"({"api_endpoints":["https://api.example.test"],"subscription_endpoints":["https://sub.example.test"],)"
    R"("next_bootstrap_urls":["https://next.example.test/d","http://plain.example.test/d"]})";

RawAnswer okAnswer(const std::string& body) {
  return {.head = QByteArray::fromStdString("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                            "\r\nConnection: close\r\n\r\n" + body)};
}
RawAnswer silentAnswer() { return {.end = RawAnswer::End::stayOpen}; }

std::string mirrorOf(const RawHttpServer& server) { return server.url("/doc").toString().toStdString(); }

struct FetchFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  ReleaseHttpClient release = createReleaseHttpClient(5s);
  std::vector<std::pair<std::string, std::string>> tags;
  BootstrapFetcher fetcher{BootstrapDecryptor(fetchKey()),
                           {.client = release.client.get(),
                            .clock = &clock,
                            .setTag = [this](std::string_view k, std::string_view v) { tags.emplace_back(k, v); },
                            .allowLoopbackHttp = true}};

  // Moves the manual clock once `server` has seen `requests` requests.
  void passAttempt(const RawHttpServer& server, int requests, std::chrono::seconds by = 5s) {
    ASSERT_TRUE(processEventsUntil([&] { return server.requests() >= requests; }, 10s));
    clock.advance(by);
  }
};

TEST_F(FetchFixture, ASilentMirrorIsAskedTwiceThenTheNextServesTheDocument) {
  RawHttpServer silent(silentAnswer());
  RawHttpServer wrongLabel(okAnswer(fetchSealed(kEncryptedSubscriptionContext, kPlain)));
  RawHttpServer good(okAnswer("cb(" + std::string(R"({"encrypted":")") + fetchSealed(kBootstrapContext, kPlain) + "\"})"));
  TaskProbe probe(fetcher.fetch({mirrorOf(silent), mirrorOf(wrongLabel), mirrorOf(good)}));
  passAttempt(silent, 1);
  passAttempt(silent, 2);
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  const BootstrapFetchResult result = probe.get();
  EXPECT_EQ(silent.requests(), 2);
  EXPECT_EQ(wrongLabel.requests(), 1);
  ASSERT_TRUE(result.payload);
  EXPECT_EQ(result.mirrorUrl, mirrorOf(good));
  EXPECT_EQ(result.parsePath, "jsonp_wrapped");
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.payload->apiEndpoints[0].url, "https://api.example.test");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"bootstrap.stage", "remote_fetched"}, {"bootstrap.envelope_source", "remote"}, {"bootstrap.parse_path", "jsonp_wrapped"}};
  EXPECT_EQ(tags, expected);
}

TEST_F(FetchFixture, ThirtySecondsOfSilenceGiveAnEmptyResult) {
  RawHttpServer a(silentAnswer()), b(silentAnswer()), c(silentAnswer()), d(silentAnswer());
  TaskProbe probe(fetcher.fetch({mirrorOf(a), mirrorOf(b), mirrorOf(c), mirrorOf(d)}));
  // 5 s an attempt, two an each mirror: the third mirror's first attempt is the last one.
  passAttempt(a, 1);
  passAttempt(a, 2);
  passAttempt(b, 1);
  passAttempt(b, 2);
  passAttempt(c, 1);
  passAttempt(c, 2);
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  const BootstrapFetchResult result = probe.get();
  EXPECT_FALSE(result.payload || result.failure || result.mirrorUrl);
  EXPECT_EQ(d.requests(), 0);
  EXPECT_TRUE(tags.empty());
}

TEST_F(FetchFixture, ACallerCancelEndsTheFetchWithNothing) {
  RawHttpServer silent(silentAnswer());
  RawHttpServer good(okAnswer(fetchSealed(kBootstrapContext, kPlain)));
  http::CancelToken caller;
  TaskProbe probe(fetcher.fetch({mirrorOf(silent), mirrorOf(good)}, caller));
  ASSERT_TRUE(processEventsUntil([&] { return silent.requests() == 1; }, 10s));
  caller.cancel();
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  EXPECT_FALSE(probe.get().payload);
  EXPECT_EQ(good.requests(), 0);
}

TEST_F(FetchFixture, TheLastFailureIsReportedAndMirrorsOutsideTheRulesAreNotAsked) {
  RawHttpServer wrongLabel(okAnswer(fetchSealed(kEncryptedSubscriptionContext, kPlain)));
  RawHttpServer notFound({.head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"});
  RawHttpServer plainRemote(okAnswer(fetchSealed(kBootstrapContext, kPlain)));
  std::string remote = mirrorOf(plainRemote);
  remote.replace(remote.find("127.0.0.1"), 9, "example.test");
  const BootstrapFetchResult result =
      runUntilComplete(fetcher.fetch({mirrorOf(wrongLabel), mirrorOf(notFound), remote, "ftp://127.0.0.1/x"}));
  EXPECT_FALSE(result.payload);
  EXPECT_EQ(result.failure, BootstrapDecryptFailure::decryptError);
  EXPECT_EQ(notFound.requests(), 1);
  const std::vector<std::pair<std::string, std::string>> expected{{"bootstrap.decryption_failure", "decrypt_error"}};
  EXPECT_EQ(tags, expected);
}

// ---- the bounded reader ----

TEST(ReadBounded, TheLimitItselfIsReadOneByteMoreFails) {
  const std::int64_t limit = kBootstrapBodyLimit;
  RawHttpServer exact(okAnswer(std::string(static_cast<std::size_t>(limit), 'a')));
  RawHttpServer over(okAnswer(std::string(static_cast<std::size_t>(limit) + 1, 'a')));
  http::HttpClient client;
  http::CancelToken token;
  EXPECT_EQ(runUntilComplete(readBounded(client, exact.url(), token, limit)).body.size(), limit);
  EXPECT_FALSE(token.isCancelled());
  http::CancelToken second;
  try {
    runUntilComplete(readBounded(client, over.url(), second, limit));
    ADD_FAILURE() << "no failure";
  } catch (const ResponseTooLargeException& e) {
    EXPECT_EQ(e.maxBytes(), limit);
    EXPECT_STREQ(e.what(), "Response exceeds 10485760 decoded bytes");
  }
  EXPECT_TRUE(second.isCancelled());
  // Whatever the status: the caller judges it.
  RawHttpServer gone({.head = "HTTP/1.1 410 Gone\r\nContent-Length: 2\r\n\r\nno"});
  EXPECT_EQ(runUntilComplete(readBounded(client, gone.url(), {}, 10)).status, 410);
}

TEST(ReadBounded, RefusesBeforeSendingForABadLimitOrACancelledToken) {
  RawHttpServer server(okAnswer("x"));
  http::HttpClient client;
  EXPECT_THROW(runUntilComplete(readBounded(client, server.url(), {}, 0)), std::invalid_argument);
  http::CancelToken cancelled;
  cancelled.cancel();
  try {
    runUntilComplete(readBounded(client, server.url(), cancelled, 10));
    ADD_FAILURE() << "no failure";
  } catch (const http::HttpClientException& e) {
    EXPECT_EQ(e.type(), http::HttpClientErrorType::cancel);
  }
  EXPECT_EQ(server.requests(), 0);
}

// ---- the local documents ----

struct LoaderFixture : ::testing::Test {
  korvel::testing::TempDir dir;
  prefs::PrefsStore store{dir.path() + "/prefs.json"};
  std::vector<std::string> sources;
  BootstrapLocalLoader loader{store, BootstrapDecryptor(fetchKey()), dir.path(), "brand_a",
                              [this](std::string_view, std::string_view v) { sources.emplace_back(v); }};

  void writeAsset(const std::string& text) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/flavors/brand_a/assets"));
    QFile file(dir.path() + "/flavors/brand_a/assets/fallback.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qsizetype(text.size()));
  }
  std::string envelopeText(std::string_view context = kBootstrapContext) {
    return BootstrapEnvelope{.schemaVersion = 1, .encrypted = fetchSealed(context, kPlain)}.toJson().dump();
  }
};

TEST_F(LoaderFixture, ADamagedCacheIsRemovedAndTheAssetServes) {
  ASSERT_TRUE(store.setString(kBootstrapCacheKey, envelopeText(kEncryptedSubscriptionContext)).ok());
  writeAsset(envelopeText());
  const auto payload = runUntilComplete(loader.load());
  ASSERT_TRUE(payload);
  EXPECT_FALSE(store.contains(kBootstrapCacheKey));
  EXPECT_EQ(sources, std::vector<std::string>{"fallback_asset"});
}

TEST_F(LoaderFixture, AGoodCacheComesFirstAndNothingGivesNone) {
  loader.saveEnvelope(BootstrapEnvelope::fromJson(records::parseJson(envelopeText())));
  ASSERT_TRUE(runUntilComplete(loader.load()));
  (void)store.remove(kBootstrapCacheKey);
  EXPECT_FALSE(runUntilComplete(loader.load()));
  EXPECT_EQ(sources, (std::vector<std::string>{"cache", "none"}));
}

TEST_F(LoaderFixture, NextUrlsKeepOnlyHttps) {
  loader.saveNextUrls({" https://a.test/d ", "http://b.test/d", ""});
  EXPECT_EQ(loader.readNextUrls(), std::vector<std::string>{"https://a.test/d"});
  loader.saveNextUrls({"http://b.test/d"});
  EXPECT_FALSE(store.contains(kNextBootstrapUrlsKey));
  for (const char* stored : {"not json", "{\"a\":1}", R"([1,"http://x","https://y"])"}) {
    ASSERT_TRUE(store.setString(kNextBootstrapUrlsKey, stored).ok());
    EXPECT_EQ(loader.readNextUrls(), stored[0] == '[' ? std::vector<std::string>{"https://y"} : std::vector<std::string>{})
        << stored;
  }
}

}  // namespace
}  // namespace korvel::xboard
