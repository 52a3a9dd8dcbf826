#include "korvel_app/xboard/services/guest_catalog.h"

#include <QRegularExpression>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "korvel_app/models/format_error.h"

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

constexpr const char* kInvalidEnvelope = "Invalid catalog envelope";
constexpr const char* kInvalidPlan = "Invalid plan";
constexpr const char* kInvalidPrice = "Invalid plan price";
// The reset price last: it alone does not make a plan worth showing.
constexpr std::array<const char*, 8> kPriceKeys = {"month_price",   "quarter_price",    "half_year_price",
                                                   "year_price",    "two_year_price",   "three_year_price",
                                                   "onetime_price", "reset_price"};
constexpr double kMaxCents = 9007199254740991.0;

// A boolean or the whole number 0 or 1; nothing else, and not absent.
bool isFlag(const Json& plan, const char* key) {
  const auto at = plan.find(key);
  if (at == plan.end()) return false;
  if (at->is_boolean()) return true;
  return at->is_number_integer() && (*at == 0 || *at == 1);
}

void checkPlan(const Json& plan, std::unordered_set<std::int64_t>& ids) {
  if (!plan.is_object()) throw models::FormatError(kInvalidPlan);
  const auto id = plan.find("id");
  if (id == plan.end() || !id->is_number_integer()) throw models::FormatError(kInvalidPlan);
  const bool positive = id->is_number_unsigned() ? id->get<std::uint64_t>() > 0 : id->get<std::int64_t>() > 0;
  if (!positive || id->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ||
      !ids.insert(id->get<std::int64_t>()).second) {
    throw models::FormatError(kInvalidPlan);
  }
  const auto name = plan.find("name");
  if (name == plan.end() || !name->is_string() ||
      QString::fromStdString(name->get_ref<const std::string&>()).trimmed().isEmpty()) {
    throw models::FormatError(kInvalidPlan);
  }
  const auto traffic = plan.find("transfer_enable");
  if (traffic == plan.end() || !traffic->is_number() || !std::isfinite(traffic->get<double>()) ||
      traffic->get<double>() < 0) {
    throw models::FormatError(kInvalidPlan);
  }
  if (!isFlag(plan, "show") || !isFlag(plan, "sell") || !isFlag(plan, "renew")) throw models::FormatError(kInvalidPlan);
}

// The price in cents under `key`: none when absent or null; whole cents as a number or its text,
// else the read fails.
std::optional<double> checkedCents(const Json& plan, const char* key) {
  const auto at = plan.find(key);
  if (at == plan.end() || at->is_null()) return std::nullopt;
  double cents = 0;
  if (at->is_number()) {
    cents = at->get<double>();
  } else if (at->is_string()) {
    std::string_view text = at->get_ref<const std::string&>();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cents);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
      throw models::FormatError(kInvalidPrice);
    }
  } else {
    throw models::FormatError(kInvalidPrice);
  }
  if (!std::isfinite(cents) || cents < 0 || cents > kMaxCents || std::abs(cents - std::round(cents)) > 1e-6) {
    throw models::FormatError(kInvalidPrice);
  }
  return cents;
}

// No limit (absent or null) or a number of places above 0.
bool hasCapacity(const Json& plan) {
  const auto at = plan.find("capacity_limit");
  return at == plan.end() || at->is_null() || (at->is_number() && at->get<double>() > 0);
}

std::shared_ptr<const XbDomainError> unexpected(std::string message) {
  return std::make_shared<const XbUnexpected>(std::move(message), "guestCatalog");
}

}  // namespace

std::optional<QUrl> guestPlanFetchUri(std::string_view baseUrl, bool allowLoopbackHttp) {
  const QString text = QString::fromUtf8(baseUrl.data(), static_cast<qsizetype>(baseUrl.size())).trimmed();
  // The authority as written: the parser would drop an empty user part ("https://@host").
  const qsizetype start = text.indexOf(QStringLiteral("://"));
  if (start < 0) return std::nullopt;
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[/?#]")), start + 3);
  if (text.mid(start + 3, end < 0 ? -1 : end - start - 3).contains(QLatin1Char('@'))) return std::nullopt;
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
  Json answer;
  try {
    answer = Json::parse(body.begin(), body.end());
  } catch (const Json::exception&) {
    throw models::FormatError(kInvalidEnvelope);
  }
  return parseGuestCatalog(answer, mapping);
}

List<PlanItem> parseGuestCatalog(const Json& answer, const PlanMapping& mapping) {
  if (!answer.is_object()) throw models::FormatError(kInvalidEnvelope);
  const auto status = answer.find("status");
  const auto data = answer.find("data");
  if (status == answer.end() || *status != "success" || data == answer.end() || !data->is_array()) {
    throw models::FormatError(kInvalidEnvelope);
  }
  std::vector<PlanItem> plans;
  plans.reserve(data->size());
  std::unordered_set<std::int64_t> ids;
  ids.reserve(data->size());
  for (const Json& entry : *data) {
    checkPlan(entry, ids);
    bool offered = false;
    for (const char* key : kPriceKeys) {
      const std::optional<double> cents = checkedCents(entry, key);
      if (cents && *cents > 0 && std::string_view(key) != "reset_price") offered = true;
    }
    panelkit::PlanModel plan;
    try {
      plan = panelkit::PlanModel::fromJson(entry);
    } catch (...) {
      throw models::FormatError(kInvalidPlan);
    }
    if (!plan.show || !plan.sell || !hasCapacity(entry) || !offered) continue;
    plans.push_back(mapping(plan));
  }
  return List<PlanItem>(std::move(plans));
}

QCoro::Task<XbResult<List<PlanItem>>> fetchGuestCatalog(std::string baseUrl, PlanMapping mapping,
                                                        GuestCatalogOptions options) {
  const std::optional<QUrl> address = guestPlanFetchUri(baseUrl, options.allowLoopbackHttp);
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
