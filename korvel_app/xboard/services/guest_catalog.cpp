#include "korvel_app/xboard/services/guest_catalog.h"

#include <chrono>

#include "korvel_app/xboard/services/bounded_response_reader.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "panelkit/src/adapters/xboard/xboard_plan_adapter.h"
#include "panelkit/src/panels/xboard/models/xboard_plan_models.h"
#include "platform/async/timeout.h"
#include "platform/base/describe_error.h"
#include "platform/http/http_error.h"
#include "platform/records/json.h"

namespace korvel::xboard {

namespace {

constexpr std::chrono::milliseconds kLimit{5000};

std::shared_ptr<const XbDomainError> unexpected(std::string message) {
  return std::make_shared<const XbUnexpected>(std::move(message), "guestCatalog");
}

}  // namespace

std::optional<QUrl> guestCatalogAddress(std::string_view baseUrl, bool allowLoopbackHttp) {
  const QString text = QString::fromUtf8(baseUrl.data(), static_cast<qsizetype>(baseUrl.size())).trimmed();
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
    return std::nullopt;
  }
  if (url.port() == 0 || url.port() > 65535 || !isUsableReleaseUrl(url, allowLoopbackHttp)) return std::nullopt;
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path + QStringLiteral("/api/v1/guest/plan/fetch"));
  return url;
}

List<PlanItem> parseGuestCatalog(const QByteArray& body, const PlanMapping& mapping) {
  const Json answer = Json::parse(body.toStdString());
  if (!answer.is_object()) throw std::invalid_argument("catalog is not an object");
  const auto status = answer.find("status");
  const auto data = answer.find("data");
  if (status == answer.end() || *status != "success" || data == answer.end() || !data->is_array()) {
    throw std::invalid_argument("catalog has no plan list");
  }
  std::vector<PlanItem> plans;
  for (const Json& entry : *data) {
    if (!entry.is_object()) throw std::invalid_argument("catalog entry is not an object");
    plans.push_back(mapping(panelkit::XBoardPlanAdapter::mapPlan(panelkit::Plan::fromJson(entry))));
  }
  return List<PlanItem>(std::move(plans));
}

QCoro::Task<XbResult<List<PlanItem>>> fetchGuestCatalog(std::string baseUrl, PlanMapping mapping,
                                                        GuestCatalogOptions options) {
  const std::optional<QUrl> address = guestCatalogAddress(baseUrl, options.allowLoopbackHttp);
  if (!address) co_return XbFailure{unexpected("商店服务地址不可用")};
  async::Clock& clock = options.clock ? *options.clock : async::Clock::system();

  http::HttpClientOptions clientOptions;
  clientOptions.defaultHeaders = {{"User-Agent", kReleaseUserAgent}, {"Accept", "application/json"}};
  clientOptions.certificates = http::CertificatePolicy::verify;
  // One client for this one request: it goes, with its connection, when the read ends.
  auto client = std::make_unique<http::HttpClient>(std::move(clientOptions));
  http::CancelToken token;
  http::HttpRequestOptions request;
  request.connectTimeout = kLimit;
  request.followRedirects = false;
  request.headers = {{"Connection", "close"}};
  request.validateStatus = [](int) { return true; };

  std::exception_ptr error;
  std::optional<XbResult<List<PlanItem>>> result;
  try {
    auto responseCall = async::withTimeout(
        readBounded(*client, *address, token, kGuestCatalogMaxBytes, kLimit, kLimit, request),
        std::chrono::duration_cast<async::Clock::Duration>(kLimit), clock);
    const http::HttpResponse response = co_await std::move(responseCall);
    if (response.status != 200) {
      result = XbResult<List<PlanItem>>(XbFailure{std::make_shared<const XbServer>("加载公开套餐失败", response.status)});
    } else if (response.body.isEmpty()) {
      throw std::invalid_argument("Missing catalog");
    } else {
      result = XbResult<List<PlanItem>>(XbSuccess<List<PlanItem>>{parseGuestCatalog(response.body, mapping)});
    }
  } catch (...) {
    error = std::current_exception();
  }
  token.cancel();
  client.reset();
  if (result) co_return *result;
  try {
    std::rethrow_exception(error);
  } catch (const async::TimeoutError&) {
    co_return XbFailure{std::make_shared<const XbNetwork>("加载公开套餐超时", panelkit::NetworkErrorKind::timeout)};
  } catch (const http::HttpClientException& e) {
    using Type = http::HttpClientErrorType;
    const bool timedOut =
        e.type() == Type::connectionTimeout || e.type() == Type::sendTimeout || e.type() == Type::receiveTimeout;
    co_return XbFailure{std::make_shared<const XbNetwork>(
        "加载公开套餐失败", timedOut ? panelkit::NetworkErrorKind::timeout : panelkit::NetworkErrorKind::connectionFailed)};
  } catch (...) {
  }
  // An oversized body, an unreadable catalog and every other failure.
  co_return XbFailure{unexpected("公开套餐响应无效")};
}

}  // namespace korvel::xboard
