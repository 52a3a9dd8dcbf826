// The inspection families over a fake core and a clock the test moves; bodies are decoded in
// background workers and transcoded by the native library of this build.

#include "korvel_app/providers/mitm.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "korvel_app/common/mitm_body.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/on_demand.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using common::MitmBodyContent;
using common::MitmBodyKind;
using core::CoreMethod;
using korvel::testing::runUntilComplete;

std::string base64(const std::string& bytes) {
  return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

std::string listJson(bool closed, bool pending) {
  return std::string(R"({"capturing": true, "closed": )") + (closed ? "true" : "false") +
         R"(, "exchanges": [{"id": 1, "start": "2026-01-02T03:04:05Z", "pending": )" + (pending ? "true" : "false") +
         "}]}";
}

class MitmProvidersTest : public ::testing::Test {
 protected:
  MitmProvidersTest() { tarn::testing::initTarnLib(); }
  ~MitmProvidersTest() override {
    _watches.clear();
    container.reset();
    mitmCharsetTranscoder = _transcoder;
  }

  template <class P>
  void watch(const P& provider) {
    _watches.push_back(container->listen(provider, [](const auto&) {}));
  }
  void forget() {
    _watches.clear();
    async::drainMicrotasks();
  }
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    async::drainMicrotasks();
  }
  std::optional<MitmBodyContent> bodyOf(const std::string& bytes, const std::string& contentType) {
    core->answer(CoreMethod::mitmBody, ("{\"data\": \"" + base64(bytes) + "\"}").c_str());
    const auto provider = mitmBodyProvider(MitmBodyKey{.id = 1, .contentType = contentType, .response = true});
    watch(provider);
    return runUntilComplete(container->read(provider.future()));
  }

  korvel::testing::ManualClock clock;
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  std::unique_ptr<container::ProviderContainer> container = std::make_unique<container::ProviderContainer>(
      std::vector<container::Override>{
          coreHandlerProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> {
            return core;
          })},
      nullptr, &clock);

 private:
  std::vector<Subscription> _watches;
  MitmCharsetTranscoder _transcoder = mitmCharsetTranscoder;
};

TEST_F(MitmProvidersTest, AClosedListRefreshesEveryTwoSecondsUntilNothingIsPending) {
  core->answer(listJson(true, true).c_str());
  core->answer(listJson(true, true).c_str());
  core->answer(CoreMethod::mitmExchanges, listJson(true, false).c_str());
  const auto provider = mitmExchangesProvider("c1");
  watch(provider);
  EXPECT_TRUE(runUntilComplete(container->read(provider.future())).exchanges[0].pending);
  EXPECT_EQ(core->last(CoreMethod::mitmExchanges)->arguments, Json::parse(R"({"id": "c1"})"));
  for (int step = 0; step < 4; ++step) {
    advance(1999ms);
    runUntilComplete(container->read(provider.future()));
    advance(1ms);
    runUntilComplete(container->read(provider.future()));
  }
  // Pending, pending, then final: no fetch after the third.
  EXPECT_EQ(core->count(CoreMethod::mitmExchanges), 3u);
  EXPECT_FALSE(runUntilComplete(container->read(provider.future())).exchanges[0].pending);
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(MitmProvidersTest, AnOpenListStopsRefreshingOnceUnwatched) {
  core->answer(CoreMethod::mitmExchanges, listJson(false, false).c_str());
  const auto provider = mitmExchangesProvider("c1");
  watch(provider);
  runUntilComplete(container->read(provider.future()));
  advance(2s);
  runUntilComplete(container->read(provider.future()));
  EXPECT_EQ(core->count(CoreMethod::mitmExchanges), 2u);
  forget();
  advance(10s);
  EXPECT_EQ(core->count(CoreMethod::mitmExchanges), 2u);
  EXPECT_FALSE(container->exists(provider));
}

TEST_F(MitmProvidersTest, AnExchangeRefreshesWhilePendingAndNothingIsNoExchange) {
  core->answer(R"({"id": 5, "start": "2026-01-02T03:04:05Z", "pending": true})");
  core->answer(CoreMethod::mitmExchange, R"({"id": 5, "start": "2026-01-02T03:04:05Z", "status": 204})");
  const auto provider = mitmExchangeProvider(5);
  watch(provider);
  EXPECT_TRUE(runUntilComplete(container->read(provider.future()))->pending);
  advance(2s);
  EXPECT_EQ(runUntilComplete(container->read(provider.future()))->status, 204);
  advance(10s);
  EXPECT_EQ(core->count(CoreMethod::mitmExchange), 2u);
  EXPECT_EQ(core->last(CoreMethod::mitmExchange)->arguments, Json::parse(R"({"id": 5})"));

  core->answer(CoreMethod::mitmExchange, "null");
  const auto gone = mitmExchangeProvider(6);
  watch(gone);
  EXPECT_EQ(runUntilComplete(container->read(gone.future())), std::nullopt);
  advance(10s);
  EXPECT_EQ(core->count(CoreMethod::mitmExchange), 3u);
}

TEST_F(MitmProvidersTest, BodiesInEveryCharsetTheLibraryTranscodes) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"iso-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"windows-1252", "\x80 5", "\xE2\x82\xAC 5"},
      {"shift_jis", "\x82\xA0", "\xE3\x81\x82"},
      {"euc-jp", "\xA4\xA2", "\xE3\x81\x82"},
      {"gbk", "\xC4\xE3", "\xE4\xBD\xA0"},
      {"gb18030", "\xC4\xE3", "\xE4\xBD\xA0"},
      {"big5", "\xA7\x41", "\xE4\xBD\xA0"},
      {"euc-kr", "\xB0\xA1", "\xEA\xB0\x80"},
      {"koi8-r", "\xF0", "\xD0\x9F"},
      {"windows-1251", "\xCF", "\xD0\x9F"},
  };
  for (const auto& c : cases) {
    const auto content = bodyOf(c.bytes, std::string("text/plain; charset=") + c.charset);
    ASSERT_TRUE(content) << c.charset;
    EXPECT_EQ(content->kind, MitmBodyKind::text) << c.charset;
    EXPECT_EQ(content->text, c.text) << c.charset;
    EXPECT_EQ(content->charset, "") << c.charset;
  }
  EXPECT_EQ(core->last(CoreMethod::mitmBody)->arguments, Json::parse(R"({"id": 1, "response": true})"));
}

TEST_F(MitmProvidersTest, ACharsetThatDoesNotConvertKeepsTheDecodedContent) {
  const auto unknown = bodyOf("\xFF\xFE", "text/plain; charset=x-no-such-set");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->kind, MitmBodyKind::binary);
  EXPECT_EQ(unknown->charset, "x-no-such-set");

  common::testing::LogCapture log;
  mitmCharsetTranscoder = [](std::vector<std::uint8_t>, std::string, bool)
      -> QCoro::Task<std::optional<std::vector<std::uint8_t>>> { throw std::runtime_error("library gone"); };
  const auto failed = bodyOf("abc", "text/plain; charset=gbk");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "abc");
  EXPECT_EQ(failed->charset, "gbk");
  bool logged = false;
  for (const auto& line : log.lines()) logged |= line.text.find("Reading gbk failed: ") != std::string::npos;
  EXPECT_TRUE(logged);

  core->answer(CoreMethod::mitmBody, "null");
  const auto none = mitmBodyProvider(MitmBodyKey{.id = 9});
  watch(none);
  EXPECT_EQ(runUntilComplete(container->read(none.future())), std::nullopt);
}

TEST_F(MitmProvidersTest, FreshStateAndTheExportWarning) {
  EXPECT_EQ(container->read(locationPermissionsProvider), WifiSsidPermission::denied);
  EXPECT_FALSE(container->read(mitmExportWarnedProvider));
  EXPECT_TRUE(container->read(mitmExportWarnedProvider.notifier())->markWarned());
  EXPECT_TRUE(container->read(mitmExportWarnedProvider));
  EXPECT_EQ(mitmBodyProvider(MitmBodyKey{.id = 1, .contentType = "a", .response = true}),
            mitmBodyProvider(MitmBodyKey{.id = 1, .contentType = "a", .response = true}));
  EXPECT_NE(mitmBodyProvider(MitmBodyKey{.id = 1, .response = true}), mitmBodyProvider(MitmBodyKey{.id = 1}));
}

TEST_F(MitmProvidersTest, FetchingABodySkipsPendingAndEmptySides) {
  core->answer(CoreMethod::mitmBody, R"({"data": "YQ=="})");
  const models::MitmExchange exchange{.id = 3, .requestSize = 0, .responseSize = 1};
  EXPECT_EQ(runUntilComplete(fetchMitmBody(core, exchange, false)), std::nullopt);
  EXPECT_EQ(runUntilComplete(fetchMitmBody(core, exchange.with(&models::MitmExchange::pending, true), true)),
            std::nullopt);
  EXPECT_EQ(core->count(CoreMethod::mitmBody), 0u);
  EXPECT_EQ(runUntilComplete(fetchMitmBody(core, exchange, true))->data, "YQ==");
}

}  // namespace
}  // namespace korvel::providers
