#include "korvel_app/providers/mitm.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "korvel_app/common/mitm_body.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/models/core.h"
#include "korvel_app/providers/core.h"
#include "platform/async/background.h"
#include "platform/base/describe_error.h"
#include "platform/container/container.h"
#include "tarn_api/functions.h"

namespace korvel::providers {

KORVEL_RECORD_IMPL(MitmBodyKey)

namespace {

constexpr auto kRefreshEvery = std::chrono::seconds(2);

// Fetches the member again in 2 seconds while it lives; the timer dies with the build.
void refreshLater(const container::Ref& ref) {
  auto timer = std::make_shared<Subscription>(ref.container().clock().startTimer(kRefreshEvery, [ref] {
    if (ref.mounted()) ref.invalidateSelf();
  }));
  ref.onDispose([timer] { timer->cancel(); });
}

QCoro::Task<models::MitmExchangeList> buildExchanges(container::Ref ref, std::string connectionId) {
  const std::shared_ptr<core::CoreHandlerInterface> core = ref.read(coreHandlerProvider);
  const container::MountedFlag live = ref.mountedFlag();
  auto call = core->getMitmExchanges(connectionId);
  models::MitmExchangeList list = co_await std::move(call);
  const bool final = list.closed && std::none_of(list.exchanges.begin(), list.exchanges.end(),
                                                 [](const models::MitmExchangeSummary& e) { return e.pending; });
  if (!final && live) refreshLater(ref);
  co_return list;
}

QCoro::Task<std::optional<models::MitmExchange>> buildExchange(container::Ref ref, std::int64_t id) {
  const std::shared_ptr<core::CoreHandlerInterface> core = ref.read(coreHandlerProvider);
  const container::MountedFlag live = ref.mountedFlag();
  auto call = core->getMitmExchange(id);
  std::optional<models::MitmExchange> exchange = co_await std::move(call);
  if (exchange && exchange->pending && live) refreshLater(ref);
  co_return exchange;
}

struct CharsetText {
  common::MitmBodyContent content;
  List<std::uint8_t> transcoded;
  std::string contentType;
};

QCoro::Task<std::optional<common::MitmBodyContent>> buildBody(container::Ref ref, MitmBodyKey key) {
  const std::shared_ptr<core::CoreHandlerInterface> core = ref.read(coreHandlerProvider);
  auto call = core->getMitmBody(key.id, key.response);
  std::optional<models::MitmBody> body = co_await std::move(call);
  if (!body) co_return std::nullopt;

  auto reading = async::runInBackground(
      [contentType = key.contentType](models::MitmBody raw) { return common::readMitmBody(raw, contentType); },
      std::move(*body));
  common::MitmBodyContent content = co_await std::move(reading);
  if (content.charset.empty()) co_return content;

  std::optional<std::vector<std::uint8_t>> transcoded;
  std::exception_ptr failure;
  try {
    auto transcoding = mitmCharsetTranscoder(content.bytes.toVector(), content.charset, content.truncated);
    transcoded = co_await std::move(transcoding);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    common::commonPrint().log("Reading " + content.charset + " failed: " + describeError(failure),
                              common::LogLevel::info);
    co_return content;
  }
  if (!transcoded) co_return content;

  auto rebuilding = async::runInBackground(
      [](CharsetText in) { return common::readMitmCharsetText(in.content, in.transcoded, in.contentType); },
      CharsetText{content, List<std::uint8_t>(std::move(*transcoded)), key.contentType});
  common::MitmBodyContent text = co_await std::move(rebuilding);
  co_return text;
}

}  // namespace

bool MitmExportWarned::markWarned() {
  setState(true);
  return true;
}

MitmCharsetTranscoder mitmCharsetTranscoder = [](std::vector<std::uint8_t> bytes, std::string label, bool lossy) {
  return tarn::transcodeCharset(std::move(bytes), std::move(label), lossy);
};

const container::FutureProviderFamily<models::MitmExchangeList, std::string> mitmExchangesProvider(
    "mitmExchangesProvider", &buildExchanges, container::Lifetime::autoDispose);

const container::FutureProviderFamily<std::optional<models::MitmExchange>, std::int64_t> mitmExchangeProvider(
    "mitmExchangeProvider", &buildExchange, container::Lifetime::autoDispose);

const container::FutureProviderFamily<std::optional<common::MitmBodyContent>, MitmBodyKey> mitmBodyProvider(
    "mitmBodyProvider", &buildBody, container::Lifetime::autoDispose);

const container::NotifierProvider<MitmExportWarned> mitmExportWarnedProvider("mitmExportWarnedProvider");

QCoro::Task<std::optional<models::MitmBody>> fetchMitmBody(std::shared_ptr<core::CoreHandlerInterface> core,
                                                           models::MitmExchange exchange, bool response) {
  if (exchange.pending || (response ? exchange.responseSize : exchange.requestSize) == 0) co_return std::nullopt;
  auto call = core->getMitmBody(exchange.id, response);
  std::optional<models::MitmBody> body = co_await std::move(call);
  co_return body;
}

}  // namespace korvel::providers
