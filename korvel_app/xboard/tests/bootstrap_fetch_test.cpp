#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/services/bounded_response_reader.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "platform/http/http_error.h"
#include "platform/http/tests/test_servers.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using korvel::testing::RawAnswer;
using korvel::testing::RawHttpServer;
using korvel::testing::runUntilComplete;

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
  EXPECT_EQ(second.reason(), "Bounded response reader finished");
  // Whatever the status: the caller judges it.
  RawHttpServer gone({.head = "HTTP/1.1 410 Gone\r\nContent-Length: 2\r\n\r\nno"});
  EXPECT_EQ(runUntilComplete(readBounded(client, gone.url(), {}, 10)).status, 410);
}

TEST(ReadBounded, RefusesBeforeSendingForABadLimitOrACancelledToken) {
  RawHttpServer server(okAnswer("x"));
  http::HttpClient client;
  EXPECT_THROW(runUntilComplete(readBounded(client, server.url(), {}, 0)), std::invalid_argument);
  http::CancelToken cancelled;
  cancelled.cancel("the caller left");
  try {
    runUntilComplete(readBounded(client, server.url(), cancelled, 10));
    ADD_FAILURE() << "no failure";
  } catch (const http::HttpClientException& e) {
    EXPECT_EQ(e.type(), http::HttpClientErrorType::cancel);
    EXPECT_STREQ(e.what(), "the caller left");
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

TEST_F(LoaderFixture, ACacheEntryThatNoLongerOpensIsRemovedAndTheAssetServes) {
  const auto sealedUnder = [](const DocumentKey& key, std::string_view plain) {
    return BootstrapEnvelope{.schemaVersion = 1, .encrypted = testing::toBase64(testing::sealedBytes(key, kBootstrapContext, plain))}
        .toJson()
        .dump();
  };
  const std::pair<const char*, std::string> entries[] = {
      {"sealed under an earlier key", sealedUnder(testing::documentKey(0x77), kPlain)},
      {"sealed for the subscriptions", envelopeText(kEncryptedSubscriptionContext)},
      {"endpoints no longer usable", sealedUnder(fetchKey(), R"({"api_endpoints":["https://a.test"]})")},
      {"an envelope of no version", R"({"encrypted":"abc"})"},
      {"no JSON", "{"},
  };
  writeAsset(envelopeText());
  for (const auto& [name, entry] : entries) {
    SCOPED_TRACE(name);
    sources.clear();
    ASSERT_TRUE(store.setString(kBootstrapCacheKey, entry).ok());
    const auto payload = runUntilComplete(loader.load());
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->apiEndpoints.front().url, "https://api.example.test");
    EXPECT_FALSE(store.contains(kBootstrapCacheKey));
    EXPECT_EQ(sources, std::vector<std::string>{"fallback_asset"});
  }
}

TEST(MergeBootstrapUrls, RememberedFirstTrimmedWithoutEmptiesOrRepeats) {
  EXPECT_EQ(mergeBootstrapUrls({" https://next.test/d ", "", "https://built.test/a"},
                               {"https://built.test/a", "  ", "https://next.test/d", "https://built.test/b\n"}),
            (std::vector<std::string>{"https://next.test/d", "https://built.test/a", "https://built.test/b"}));
  EXPECT_EQ(mergeBootstrapUrls({}, {"https://built.test/a"}), std::vector<std::string>{"https://built.test/a"});
  EXPECT_TRUE(mergeBootstrapUrls({" "}, {}).empty());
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
