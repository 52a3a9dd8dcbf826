// The inspection families paging the exchanges that the stand-in core answers from its
// recording, and the HAR documents of those exchanges.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <memory>

#include "korvel_app/common/mitm_body.h"
#include "korvel_app/common/mitm_export.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/mitm.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using common::MitmBodyFormat;
using common::MitmBodyKind;
using korvel::testing::runUntilComplete;

const QString kRecording = QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/common/tests/data/mitm/recording.json");

class MitmStandInTest : public core::testing::StandInCoreFixture {
 protected:
  void SetUp() override {
    StandInCoreFixture::SetUp();
    start(QStringLiteral("mitm-record"), true, {{QStringLiteral("KORVEL_CORE_MITM_RECORD"), kRecording}});
    if (HasFatalFailure()) return;
    init();
    std::shared_ptr<core::CoreHandlerInterface> core(std::shared_ptr<void>(), &handler);
    container = std::make_unique<container::ProviderContainer>(
        std::vector<container::Override>{coreHandlerProvider.overrideWithBuild([core](container::Ref) { return core; })},
        nullptr, &clock);
  }
  void TearDown() override {
    watches.clear();
    container.reset();
    StandInCoreFixture::TearDown();
  }

  template <class P>
  auto valueOf(const P& provider) {
    watches.push_back(container->listen(provider, [](const auto&) {}));
    return runUntilComplete(container->read(provider.future()));
  }
  common::MitmBodyContent bodyOf(const models::MitmExchange& exchange, bool response) {
    const auto& headers = response ? exchange.responseHeader : exchange.requestHeader;
    const auto content = valueOf(mitmBodyProvider(
        MitmBodyKey{.id = exchange.id, .contentType = common::headerValue(headers, "Content-Type"), .response = response}));
    EXPECT_TRUE(content) << exchange.id;
    return content.value_or(common::MitmBodyContent{});
  }

  korvel::testing::ManualClock clock;
  std::unique_ptr<container::ProviderContainer> container;
  std::vector<Subscription> watches;
};

TEST_F(MitmStandInTest, PagesTheRecordedExchangesAndTheirBodies) {
  const models::MitmExchangeList first = valueOf(mitmExchangesProvider("c1"));
  EXPECT_TRUE(first.capturing && first.closed);
  ASSERT_EQ(first.exchanges.size(), 2u);

  const auto items = valueOf(mitmExchangeProvider(first.exchanges[0].id));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->connection, "c1");
  EXPECT_EQ(items->actions.size(), 1u);
  const auto json = bodyOf(*items, true);
  EXPECT_EQ(json.language, models::Language::json);
  EXPECT_EQ(json.preview.substr(0, 16), "{\n  \"items\": [\n ");

  const auto rpc = valueOf(mitmExchangeProvider(first.exchanges[1].id));
  ASSERT_TRUE(rpc);
  const auto request = bodyOf(*rpc, false);
  EXPECT_EQ(request.format, MitmBodyFormat::protobuf);
  EXPECT_EQ(request.text, "# 1\n1: \"testing\"");
  const auto gzipped = bodyOf(*rpc, true);
  EXPECT_EQ(gzipped.kind, MitmBodyKind::text);
  EXPECT_EQ(gzipped.text, "{\n  \"ok\": true\n}");

  // The second connection's exchange is still pending at the first answer.
  const auto pending = mitmExchangesProvider("c2");
  EXPECT_TRUE(valueOf(pending).exchanges[0].pending);
  clock.advance(2s);
  async::drainMicrotasks();
  EXPECT_FALSE(runUntilComplete(container->read(pending.future())).exchanges[0].pending);

  const auto legacy = valueOf(mitmExchangeProvider(3));
  ASSERT_TRUE(legacy);
  const auto html = bodyOf(*legacy, true);
  EXPECT_EQ(html.kind, MitmBodyKind::text);
  EXPECT_TRUE(html.truncated);
  EXPECT_NE(html.text.find("\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"), std::string::npos);

  EXPECT_EQ(valueOf(mitmExchangeProvider(99)), std::nullopt);
  const models::MitmExchangeList unknown = valueOf(mitmExchangesProvider("nowhere"));
  EXPECT_TRUE(unknown.closed);
  EXPECT_TRUE(unknown.exchanges.empty());
}

// Writes the HAR document of every recorded exchange into KORVEL_MITM_HAR_DIR, for the
// check that reads them back with Python (korvel_app/providers/tests/mitm_har_check.py).
TEST_F(MitmStandInTest, ExportsTheRecordedExchangesAsHar) {
  const QString directory = qEnvironmentVariable("KORVEL_MITM_HAR_DIR");
  if (directory.isEmpty()) GTEST_SKIP() << "KORVEL_MITM_HAR_DIR names no folder; the Python check sets it";
  ASSERT_TRUE(QDir().mkpath(directory));
  std::shared_ptr<core::CoreHandlerInterface> core(std::shared_ptr<void>(), &handler);
  int written = 0;
  for (const char* connection : {"c1", "c2"}) {
    for (const auto& line : valueOf(mitmExchangesProvider(connection)).exchanges) {
      const auto exchange = runUntilComplete(handler.getMitmExchange(line.id));
      ASSERT_TRUE(exchange);
      const auto request = runUntilComplete(fetchMitmBody(core, *exchange, false));
      const auto response = runUntilComplete(fetchMitmBody(core, *exchange, true));
      QFile file(QDir(directory).filePath(QStringLiteral("exchange-%1.har").arg(exchange->id)));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(QByteArray::fromStdString(common::mitmHar(*exchange, request, response, "1.0.0")));
      ++written;
    }
  }
  EXPECT_EQ(written, 3);
}

TEST(MitmStandInRecording, TheCoreRefusesToStartWithoutAReadableRecording) {
  for (const QString& path : {QStringLiteral("/nonexistent/recording.json"), QStringLiteral(KORVEL_SOURCE_DIR "/README.md")}) {
    core::testing::StandInCore core;
    core.open();
    core.start(QStringLiteral("mitm-record"), false, {{QStringLiteral("KORVEL_CORE_MITM_RECORD"), path}});
    ASSERT_TRUE(core.process.waitForFinished(10'000)) << path.toStdString();
    EXPECT_EQ(core.process.exitCode(), 64) << path.toStdString();
    korvel::testing::runUntilComplete(core.binding.close());
  }
}

}  // namespace
}  // namespace korvel::providers
