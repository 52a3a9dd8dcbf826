#include "korvel_app/xboard/services/xboard_service_impl.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>

#include <QUrl>

#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/xb_domain_mapping.h"
#include "korvel_app/xboard/services/guest_catalog.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/xb_format.h"
#include "panelkit/src/adapters/xboard/xboard_auth_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_config_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_invite_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_payment_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_plan_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/src/core/auth/token_manager.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

using panelkit::ValidityScope;

namespace {

constexpr std::array<std::string_view, 9> kWriteSet = {
    "register",   "sendEmailVerifyCode", "forgotPassword",     "createOrder",
    "checkout",   "cancelOrder",         "generateInviteCode", "withdrawCommission",
    "transferCommissionToBalance"};

constexpr std::array<std::string_view, 17> kRecoverableSet = {
    "login",          "getEmailSuffixes",     "getSubscription",      "getSubscribeUrl",        "getPlans",
    "getOrders",      "getOrder",             "checkCoupon",          "getPaymentMethods",      "getInviteInfo",
    "getCommissionRecords", "getWithdrawalRecordCount", "getWithdrawMethods", "getShareLink", "getTutorials",
    "getTutorialDetail", "getNotices"};

// Resumes on a later turn of the loop, behind the frames already asked for: a widget's frame is
// posted at this priority too.
QCoro::Task<void> behindPendingFrames() {
  class Resume : public QEvent {
   public:
    explicit Resume(async::Completer<void> done) : QEvent(QEvent::None), _done(std::move(done)) {}
    ~Resume() override { _done.complete(); }

   private:
    async::Completer<void> _done;
  };
  // The event does its work when it is done with, whoever takes it.
  static QObject* receiver = new QObject;
  async::Completer<void> done;
  QCoreApplication::postEvent(receiver, new Resume(done), Qt::LowEventPriority);
  co_await done.future();
}

// The copy is written once the answer was handed on and shown, not ahead of it.
QCoro::Task<void> keepCopy(std::shared_ptr<SubscriptionCache> cache, XbDomainSubscription subscription,
                           std::function<bool()> isCurrent, std::optional<std::string> token) {
  co_await behindPendingFrames();
  if (!isCurrent()) co_return;
  try {
    co_await cache->save(std::move(subscription), std::move(isCurrent), std::move(token));
  } catch (...) {
    // The cache only spares the next start a blank account card.
  }
}

std::string normalisedEmail(const std::string& email) {
  return QString::fromStdString(email).trimmed().toLower().toStdString();
}

std::optional<std::string> usableInviteCode(const panelkit::InviteInfoModel& info) {
  for (const panelkit::InviteCodeModel& code : info.codes) {
    const std::string trimmed = QString::fromStdString(code.code).trimmed().toStdString();
    if (!code.status && !trimmed.empty()) return code.code;
  }
  return std::nullopt;
}

// Whether a real price has at most two decimals, read from its shortest decimal text.
bool hasAtMostTwoDecimals(double value) {
  std::array<char, 64> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc()) return false;
  const std::string_view written(text.data(), static_cast<std::size_t>(end - text.data()));
  if (written.find_first_of("eE") != std::string_view::npos) return std::floor(value) == value;
  const auto point = written.find('.');
  return point == std::string_view::npos || written.size() - point - 1 <= 2;
}

}  // namespace

bool isWriteOperation(std::string_view name) {
  return std::find(kWriteSet.begin(), kWriteSet.end(), name) != kWriteSet.end();
}

bool isInRecoverableSet(std::string_view name) {
  return std::find(kRecoverableSet.begin(), kRecoverableSet.end(), name) != kRecoverableSet.end();
}

std::string writeGroupOf(std::string_view name) {
  if (name == "createOrder" || name == "checkout" || name == "cancelOrder") return "orders";
  if (name == "withdrawCommission" || name == "transferCommissionToBalance") return "commission";
  return std::string(name);
}

bool isNetworkUrl(std::string_view text) {
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return false;
  if (url.host().isEmpty() || url.authority().contains(QLatin1Char('@'))) return false;
  return url.port() == -1 || (url.port() >= 1 && url.port() <= 65535);
}

std::optional<std::string> iconUrl(const std::optional<std::string>& icon, const std::string& baseUrl) {
  if (!icon) return std::nullopt;
  QString s = QString::fromStdString(*icon).trimmed();
  if (s.isEmpty()) return std::nullopt;
  static const QRegularExpression control(QStringLiteral("[\\x00-\\x1f\\x7f\\\\]"));
  static const QRegularExpression userInfo(QStringLiteral("^\\w+://[^/?#]*@"));
  if (control.match(s).hasMatch() || userInfo.match(s).hasMatch()) return std::nullopt;
  const QUrl parsed(s, QUrl::StrictMode);
  if (!parsed.isValid()) return std::nullopt;
  if (!parsed.scheme().isEmpty()) {
    if (!isNetworkUrl(s.toStdString())) return std::nullopt;
    return s.toStdString();
  }
  if (s.startsWith(QLatin1String("//"))) return std::nullopt;
  const QString path = parsed.path(QUrl::FullyEncoded);
  if (path.isEmpty() || path == QLatin1String("/")) return std::nullopt;
  static const QRegularExpression escape(QStringLiteral("%[0-9a-fA-F]{2}"));
  for (const QString& segment : path.split(QLatin1Char('/'))) {
    const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
    if (decoded.contains(QLatin1Char('/')) || decoded.contains(QLatin1Char('\\')) || escape.match(decoded).hasMatch()) {
      return std::nullopt;
    }
  }
  const QUrl base(QString::fromStdString(baseUrl), QUrl::StrictMode);
  if (baseUrl.empty() || !base.isValid() || !isNetworkUrl(baseUrl)) return std::nullopt;
  QString basePath = base.path(QUrl::FullyEncoded);
  if (!basePath.endsWith(QLatin1Char('/'))) basePath += QLatin1Char('/');
  QUrl origin;
  origin.setScheme(base.scheme());
  origin.setHost(base.host());
  if (base.port() != -1) origin.setPort(base.port());
  origin.setPath(basePath, QUrl::TolerantMode);
  // A leading "/" would leave the base path: the icon belongs below it.
  if (s.startsWith(QLatin1Char('/')) && !path.startsWith(basePath)) s.remove(0, 1);
  const QUrl resolved = origin.resolved(QUrl(s, QUrl::StrictMode));
  if (resolved.scheme() != origin.scheme() || resolved.host() != origin.host() || resolved.port() != origin.port()) {
    return std::nullopt;
  }
  const QString resolvedPath = resolved.path(QUrl::FullyEncoded);
  if (!resolvedPath.startsWith(basePath)) return std::nullopt;
  for (const QString& segment : resolvedPath.split(QLatin1Char('/'))) {
    if (segment == QLatin1String(".") || segment == QLatin1String("..")) return std::nullopt;
  }
  return resolved.toString(QUrl::FullyEncoded).toStdString();
}

PlanItem mapPlan(const panelkit::PlanModel& plan) {
  std::vector<PricePlan> prices;
  for (int i = 0; i < 8; ++i) {
    const auto period = static_cast<panelkit::PlanPeriod>(i);
    const std::optional<Real> price = plan.getPriceForPeriod(period);
    if (!price) continue;
    const double value = *price;
    const bool free = value == 0 && period == panelkit::PlanPeriod::resetTraffic;
    if (!std::isfinite(value) || value < 0 || value >= 1e12 || !hasAtMostTwoDecimals(value)) continue;
    if (value <= 0 && !free) continue;
    prices.push_back({.period = xbPlanPeriodOf(period), .amountYuan = value});
  }
  return {.id = plan.id,
          .name = plan.name,
          .renewable = plan.renew,
          .description = plan.content,
          .transferEnableGb = static_cast<std::int64_t>(static_cast<double>(plan.transferEnable)),
          .prices = List<PricePlan>(std::move(prices))};
}

PaymentMethodItem mapPaymentMethod(const panelkit::PaymentMethodModel& method, const std::string& baseUrl) {
  return {.id = method.id,
          .name = method.name,
          .icon = iconUrl(method.icon, baseUrl),
          .paymentMethod = method.paymentMethod,
          .feeFixedYuan = static_cast<double>(method.handlingFeeFixed) / 100,
          .feePercent = method.handlingFeePercent};
}

// ---- session ----

XboardServiceImpl::XboardServiceImpl(panelkit::XBoardSDK& sdk, XboardServiceOptions options)
    : _sdk(sdk), _options(std::move(options)), _boundSdkRevision(currentSdkRevision()) {}

std::optional<int> XboardServiceImpl::currentSdkRevision() const {
  try {
    _sdk.ensureInitialized();
    return _sdk.sessionRevision().revision;
  } catch (...) {
    return std::nullopt;
  }
}

bool XboardServiceImpl::isSessionCurrent(int epoch, std::optional<int> revision) const {
  return !_closed && _sessionEpoch == epoch && _boundSdkRevision == revision && currentSdkRevision() == revision;
}

void XboardServiceImpl::invalidateSession() {
  ++_sessionEpoch;
  _closed = true;
}

bool XboardServiceImpl::isRecoverableRead(std::string_view name) const {
  // A library that recovers by itself needs no second attempt of ours.
  if (_sdk.isInitialized() && _sdk.httpService().hasRecovery()) return false;
  return isInRecoverableSet(name);
}

bool XboardServiceImpl::mayFailOver(std::string_view name, const XbDomainError& error) const {
  const bool kind = error.kind() == XbErrorKind::network || error.kind() == XbErrorKind::server;
  return kind && _options.failOver && isRecoverableRead(name);
}

QCoro::Task<void> XboardServiceImpl::failOverOnce() {
  // A fail-over that fails leaves the endpoint as it was; the repeat says how that went.
  return _failOverFlight.run(_options.failOver);
}

bool XboardServiceImpl::isDefiniteFailure(const XbDomainError& error) {
  switch (error.kind()) {
    case XbErrorKind::network:
      return static_cast<const XbNetwork&>(error).networkKind() == panelkit::NetworkErrorKind::cancelled;
    case XbErrorKind::business:
    case XbErrorKind::security:
    case XbErrorKind::rateLimit:
    case XbErrorKind::unauthorized:
      return true;
    default:
      return false;
  }
}

std::shared_ptr<const XbDomainError> XboardServiceImpl::unexpectedFailure(const std::exception_ptr& error,
                                                                          const std::string& name) {
  SentryBootstrap::captureError(error, {}, "api:" + name);
  return std::make_shared<const XbUnexpected>(describeError(error), name);
}

XboardServiceImpl::GroupHold::GroupHold(std::set<std::string>* set, std::shared_ptr<OrderDecisionSession> keep,
                                        std::string group)
    : _set(set), _keep(std::move(keep)), _group(std::move(group)) {}

XboardServiceImpl::GroupHold::GroupHold(GroupHold&& other) noexcept
    : _set(std::exchange(other._set, nullptr)), _keep(std::move(other._keep)), _group(std::move(other._group)) {}

XboardServiceImpl::GroupHold::~GroupHold() {
  if (_set) _set->erase(_group);
}

XboardServiceImpl::GroupHold XboardServiceImpl::holdGroup(const std::string& group, std::optional<int> revision) {
  std::shared_ptr<OrderDecisionSession> session;
  std::set<std::string>* set = &_inFlightGroups;
  if (group == "orders") {
    session = orderSessionFor(&_sdk, revision);
    set = &session->inFlight;
  }
  if (!set->insert(group).second) return GroupHold(nullptr, nullptr, group);
  return GroupHold(set, std::move(session), group);
}

std::string XboardServiceImpl::baseUrl() const {
  try {
    if (_sdk.isInitialized()) return _sdk.httpService().baseUrl();
  } catch (...) {
  }
  return {};
}

// ---- sign-in and sign-out ----

QCoro::Task<XbResult<std::string>> XboardServiceImpl::authenticate(std::string email, std::string password,
                                                                   IsActive isActive, EstablishStep establish) {
  const auto active = [isActive] { return !isActive || isActive(); };
  if (!active()) co_return ended<std::string>();
  const int epoch = _sessionEpoch;
  const std::optional<int> r0 = currentSdkRevision();
  auto loginCall = runMappedOperation<std::string, std::string>(
      "login",
      [this, email = normalisedEmail(email), password, active](ValidityScope scope) {
        // The sign-in sheet's own check narrows the session's: the request leaves only while both hold.
        return _sdk.authAdapter()->login(email, password, scope.narrowed(active));
      },
      [](const std::string& token) { return token; });
  XbResult<std::string> login = co_await std::move(loginCall);
  if (!login.isSuccess()) co_return login;
  if (!active()) co_return ended<std::string>();
  if (!r0) co_return XbFailure{std::make_shared<const XbUnexpected>("认证服务未就绪", "login")};
  std::exception_ptr error;
  std::optional<int> established;
  try {
    auto snapshotCall = _sdk.saveTokenIfRevision(login.value(), *r0);
    const std::optional<panelkit::AuthSessionSnapshot> snapshot = co_await std::move(snapshotCall);
    if (!snapshot) co_return ended<std::string>();
    established = snapshot->revision;
    if (_sessionEpoch != epoch || _closed || !active()) {
      auto pending22 = _sdk.clearSessionIfRevision(snapshot->revision);
      co_await std::move(pending22);
      co_return ended<std::string>();
    }
    if (currentSdkRevision() != snapshot->revision) co_return ended<std::string>();
    if (!establish) co_return login;
    auto establishing = establish(login.value());
    if (co_await std::move(establishing)) co_return login;
    auto pending23 = _sdk.clearSessionIfRevision(snapshot->revision);
    co_await std::move(pending23);
    co_return ended<std::string>();
  } catch (...) {
    error = std::current_exception();
  }
  SentryBootstrap::captureError(error, {}, "auth token save");
  // Whatever failed after the token was saved, not only the binding step, undoes that session:
  // a failed sign-in leaves no token behind.
  if (established) {
    try {
      auto pending24 = _sdk.clearSessionIfRevision(*established);
      co_await std::move(pending24);
    } catch (...) {
      SentryBootstrap::captureError(std::current_exception(), {}, "auth token delete");
    }
  }
  co_return XbFailure{std::make_shared<const XbUnexpected>("登录信息保存失败，请重试", "login")};
}

QCoro::Task<void> XboardServiceImpl::credentialsCleanup(bool tokenAlreadyGone, std::optional<std::string> owner,
                                                        std::optional<int> revision) {
  invalidateSession();
  if (!tokenAlreadyGone && revision) {
    try {
      auto pending25 = _sdk.clearSessionIfRevision(*revision);
      co_await std::move(pending25);
    } catch (...) {
      SentryBootstrap::captureError(std::current_exception(), {}, "auth token delete");
    }
  }
  if (owner && *owner != kAnonymousOwner && _options.subscriptionCache) {
    try {
      auto pending26 = _options.subscriptionCache->clearOwner(*owner);
      co_await std::move(pending26);
    } catch (...) {
      SentryBootstrap::captureError(std::current_exception(), {}, "auth cleanup subscription cache");
    }
  }
}

QCoro::Task<XbResult<void>> XboardServiceImpl::logoutCleanup() {
  std::exception_ptr error;
  try {
    const std::optional<int> revision = currentSdkRevision();
    std::optional<std::string> owner;
    try {
      auto reading = _sdk.getToken();
      const std::optional<std::string> token = co_await std::move(reading);
      owner = userIdHash(token);
    } catch (...) {
      SentryBootstrap::captureError(std::current_exception(), {}, "logout owner");
    }
    auto pending27 = credentialsCleanup(false, owner, revision);
    co_await std::move(pending27);
    co_return XbSuccess<void>{};
  } catch (...) {
    error = std::current_exception();
  }
  SentryBootstrap::captureError(error, {}, "logout local cleanup");
  co_return XbFailure{std::make_shared<const XbUnexpected>("部分本地会话数据清理失败", "logout")};
}

QCoro::Task<XbResult<bool>> XboardServiceImpl::registerAccount(std::string email, std::string password,
                                                               std::string emailCode) {
  auto pending28 = runMappedOperation<bool, bool>(
      "register",
      [this, email = normalisedEmail(email), password, emailCode](ValidityScope scope) {
        return _sdk.authAdapter()->registerAccount(email, password, emailCode, scope);
      },
      [](const bool& done) { return done; });
  co_return co_await std::move(pending28);
}

QCoro::Task<XbResult<bool>> XboardServiceImpl::sendEmailVerifyCode(std::string email) {
  auto pending29 = runMappedOperation<bool, bool>(
      "sendEmailVerifyCode",
      [this, email = normalisedEmail(email)](ValidityScope scope) {
        return _sdk.authAdapter()->sendEmailVerifyCode(email, scope);
      },
      [](const bool& sent) { return sent; });
  co_return co_await std::move(pending29);
}

QCoro::Task<XbResult<bool>> XboardServiceImpl::forgotPassword(std::string email, std::string emailCode,
                                                              std::string password) {
  auto pending30 = runOperation<bool>(
      "forgotPassword", [this, email = normalisedEmail(email), emailCode, password](ValidityScope scope) {
        return _sdk.authAdapter()->resetPassword(email, emailCode, password, scope);
      });
  co_return co_await std::move(pending30);
}

// ---- reads ----

QCoro::Task<XbResult<List<std::string>>> XboardServiceImpl::getEmailSuffixes() {
  auto pending31 = runOperation<List<std::string>>(
      "getEmailSuffixes", [this](ValidityScope scope) -> QCoro::Task<List<std::string>> {
        auto reading = _sdk.configAdapter()->getConfig(scope);
        const panelkit::ConfigModel config = co_await std::move(reading);
        co_return config.emailWhitelistSuffix;
      });
  co_return co_await std::move(pending31);
}

QCoro::Task<XbResult<XbDomainSubscription>> XboardServiceImpl::getSubscription() {
  const int epoch = _sessionEpoch;
  const std::optional<int> revision = currentSdkRevision();
  std::optional<std::string> token;
  try {
  auto tokenCall = _sdk.getToken();
    token = co_await std::move(tokenCall);
  } catch (...) {
    token.reset();
  }
  if (!isSessionCurrent(epoch, revision)) co_return ended<XbDomainSubscription>();
  auto resultCall = runOperation<XbDomainSubscription>(
      "getSubscription", [this](ValidityScope scope) -> QCoro::Task<XbDomainSubscription> {
        const panelkit::SubscriptionModel model = co_await _sdk.subscriptionAdapter()->getSubscription(scope);
        co_return XbDomainSubscription{
            .email = model.email.value_or(""),
            .uuid = model.uuid ? model.uuid->reveal() : std::string(),
            .planName = model.plan ? model.plan->name : std::nullopt,
            .totalBytes = model.transferEnable.value_or(0),
            .usedBytes = model.u.value_or(0) + model.d.value_or(0),
            .expiredAt = model.expiredAt,
            .nextResetAt = model.nextResetAt,
            .resetDay = model.resetDay,
            .planId = model.planId};
      });
  XbResult<XbDomainSubscription> result = co_await std::move(resultCall);
  if (!isSessionCurrent(epoch, revision)) co_return ended<XbDomainSubscription>();
  if (result.isSuccess() && _options.subscriptionCache) {
    // Asked when the copy is written: by then this service may be gone, or its session ended.
    const std::weak_ptr<void> alive = _alive;
    async::detach(keepCopy(
        _options.subscriptionCache, result.value(),
        [this, alive, epoch, revision] { return !alive.expired() && isSessionCurrent(epoch, revision); }, token));
  }
  co_return result;
}

QCoro::Task<XbResult<std::string>> XboardServiceImpl::getSubscribeUrl() {
  auto pending35 = runOperation<std::string>(
      "getSubscribeUrl", [this](ValidityScope scope) { return _sdk.subscriptionAdapter()->getSubscribeUrl(scope); });
  co_return co_await std::move(pending35);
}

QCoro::Task<XbResult<List<PlanItem>>> XboardServiceImpl::getPlans() {
  auto pending36 = runOperation<List<PlanItem>>("getPlans", [this](ValidityScope scope) -> QCoro::Task<List<PlanItem>> {
    const List<panelkit::PlanModel> plans = co_await _sdk.planAdapter()->getPlans(scope);
    std::vector<PlanItem> items;
    for (const panelkit::PlanModel& plan : plans) items.push_back(mapPlan(plan));
    co_return List<PlanItem>(std::move(items));
  });
  co_return co_await std::move(pending36);
}

QCoro::Task<XbResult<List<PlanItem>>> XboardServiceImpl::getGuestPlans() {
  std::string base = _sdk.isInitialized() ? _sdk.httpService().baseUrl() : std::string();
  auto reading = fetchGuestCatalog(std::move(base), mapPlan,
                                   {.clock = _options.clock,
                                    .allowLoopbackHttp = startup::XboardConfig::current().apiOnLoopbackHttp()});
  co_return co_await std::move(reading);
}

QCoro::Task<XbResult<XbPagedList<OrderSummary>>> XboardServiceImpl::getOrders(bool forceRefresh, std::int64_t page,
                                                                              std::int64_t pageSize) {
  auto pending37 = runOperation<XbPagedList<OrderSummary>>(
      "getOrders",
      [this, forceRefresh, page, pageSize](ValidityScope scope) -> QCoro::Task<XbPagedList<OrderSummary>> {
        const panelkit::PaginatedList<panelkit::OrderModel> orders =
            co_await _sdk.orderAdapter()->getOrders(forceRefresh, page, pageSize, scope);
        std::vector<OrderSummary> items;
        for (const panelkit::OrderModel& order : orders.items) items.push_back(mapOrderSummary(order));
        co_return XbPagedList<OrderSummary>{
            .items = List<OrderSummary>(std::move(items)), .page = page, .pageSize = pageSize, .total = orders.total};
      });
  co_return co_await std::move(pending37);
}

QCoro::Task<XbResult<std::optional<OrderDetail>>> XboardServiceImpl::getOrder(std::string tradeNo) {
  auto pending38 = runRead<std::optional<OrderDetail>>(
      "getOrder", [this, tradeNo](ValidityScope scope) -> QCoro::Task<std::optional<OrderDetail>> {
        co_return co_await readOrderDetail(tradeNo, scope);
      });
  co_return co_await std::move(pending38);
}

QCoro::Task<XbResult<std::optional<CouponInfo>>> XboardServiceImpl::checkCoupon(std::string code, std::int64_t planId,
                                                                                models::XbPlanPeriod period) {
  auto pending39 = runOperation<std::optional<CouponInfo>>(
      "checkCoupon", [this, code, planId, period](ValidityScope scope) -> QCoro::Task<std::optional<CouponInfo>> {
        const std::optional<panelkit::CouponModel> coupon =
            co_await _sdk.orderAdapter()->checkCoupon(code, planId, planPeriodOf(period), scope);
        if (!coupon) co_return std::nullopt;
        co_return CouponInfo{.code = code,
                             .type = coupon->type.value_or(0),
                             .value = coupon->value.value_or(0),
                             .discountAmountCents = {},
                             .endedAt = coupon->endedAt};
      });
  co_return co_await std::move(pending39);
}

QCoro::Task<XbResult<List<PaymentMethodItem>>> XboardServiceImpl::getPaymentMethods() {
  auto pending40 = runOperation<List<PaymentMethodItem>>(
      "getPaymentMethods", [this](ValidityScope scope) -> QCoro::Task<List<PaymentMethodItem>> {
        const List<panelkit::PaymentMethodModel> methods = co_await _sdk.paymentAdapter()->getPaymentMethods(scope);
        const std::string base = baseUrl();
        std::vector<PaymentMethodItem> items;
        for (const panelkit::PaymentMethodModel& method : methods) {
          if (!method.isAvailable || QString::fromStdString(method.id).trimmed().isEmpty()) continue;
          items.push_back(mapPaymentMethod(method, base));
        }
        co_return List<PaymentMethodItem>(std::move(items));
      });
  co_return co_await std::move(pending40);
}

QCoro::Task<XbResult<XbInviteInfo>> XboardServiceImpl::getInviteInfo(IsActive isActive) {
  auto pending41 = runOperation<XbInviteInfo>("getInviteInfo", [this](ValidityScope scope) -> QCoro::Task<XbInviteInfo> {
    // Both reads start before either is awaited.
    QCoro::Task<panelkit::InviteInfoModel> invites = _sdk.inviteAdapter()->getInviteInfo(scope);
    QCoro::Task<panelkit::UserModel> user = _sdk.userAdapter()->getUserInfo(scope);
    const panelkit::InviteInfoModel info = co_await std::move(invites);
    const panelkit::UserModel account = co_await std::move(user);
    co_return XbInviteInfo{.code = usableInviteCode(info),
                           .registeredCount = info.registeredCount(),
                           .pendingCommissionYuan = static_cast<double>(info.pendingCommission()) / 100,
                           .totalCommissionYuan = static_cast<double>(info.totalCommission()) / 100,
                           .commissionRate = info.commissionRate(),
                           .commissionBalanceYuan = static_cast<double>(account.commissionBalance) / 100,
                           .balanceYuan = static_cast<double>(account.balance) / 100};
  }, std::move(isActive));
  co_return co_await std::move(pending41);
}

QCoro::Task<XbResult<List<XbCommissionRecord>>> XboardServiceImpl::getCommissionRecords(IsActive isActive) {
  auto pending42 = runOperation<List<XbCommissionRecord>>(
      "getCommissionRecords", [this](ValidityScope scope) -> QCoro::Task<List<XbCommissionRecord>> {
        const List<panelkit::CommissionDetailModel> details = co_await _sdk.inviteAdapter()->getCommissionDetails(1, scope);
        std::vector<XbCommissionRecord> records;
        for (const panelkit::CommissionDetailModel& detail : details) records.push_back(mapCommissionRecord(detail));
        co_return List<XbCommissionRecord>(std::move(records));
      }, std::move(isActive));
  co_return co_await std::move(pending42);
}

QCoro::Task<XbResult<List<std::string>>> XboardServiceImpl::getWithdrawMethods(IsActive isActive) {
  auto pending43 = runOperation<List<std::string>>(
      "getWithdrawMethods", [this](ValidityScope scope) { return _sdk.inviteAdapter()->getWithdrawMethods(scope); },
      std::move(isActive));
  co_return co_await std::move(pending43);
}

QCoro::Task<std::optional<std::string>> XboardServiceImpl::readUsableInviteCode() {
  auto readCall = runOperation<panelkit::InviteInfoModel>(
      "getInviteInfo", [this](ValidityScope scope) { return _sdk.inviteAdapter()->getInviteInfo(scope); });
  const XbResult<panelkit::InviteInfoModel> read = co_await std::move(readCall);
  if (!read.isSuccess()) co_return std::nullopt;
  co_return usableInviteCode(read.value());
}

// ---- writes ----

QCoro::Task<XbResult<CheckoutOutcomeUi>> XboardServiceImpl::checkout(std::string tradeNo, std::string method) {
  auto pending45 = runMutation<CheckoutOutcomeUi>(
      "checkout",
      [this, tradeNo, method]() {
        return runRead<CheckoutOutcomeUi>(
            "checkout", [this, tradeNo, method](ValidityScope scope) -> QCoro::Task<CheckoutOutcomeUi> {
              const panelkit::CheckoutOutcome outcome =
                  co_await callConfirmed(_sdk.orderAdapter()->submitOrder(tradeNo, method, scope));
              using Kind = panelkit::CheckoutOutcome::Kind;
              switch (outcome.kind) {
                case Kind::redirect:
                  // The page hands this address to the system: https, or plain http to this
                  // machine only for a build whose panel is a stand-in there.
                  if (isOpenablePaymentAddress(QString::fromStdString(outcome.text),
                                               startup::XboardConfig::current().apiOnLoopbackHttp())) {
                    co_return CheckoutRedirect{outcome.text};
                  }
                  break;
                case Kind::qrCode:
                  co_return CheckoutQrCode{outcome.text};
                case Kind::paid:
                  co_return CheckoutPaid{};
                case Kind::failed:
                  break;
              }
              throw panelkit::EndpointException("结算响应无法确认", 200);
            });
      },
      [this, tradeNo] { return requirePendingOrder(tradeNo, "checkout"); }, tradeNo);
  co_return co_await std::move(pending45);
}

QCoro::Task<XbResult<bool>> XboardServiceImpl::cancelOrder(std::string tradeNo) {
  auto pending46 = runMutation<bool>(
      "cancelOrder",
      [this, tradeNo]() {
        return runRead<bool>("cancelOrder", [this, tradeNo](ValidityScope scope) {
          return callConfirmed(_sdk.orderAdapter()->cancelOrder(tradeNo, scope));
        });
      },
      [this, tradeNo] { return requirePendingOrder(tradeNo, "cancelOrder"); }, tradeNo);
  co_return co_await std::move(pending46);
}

QCoro::Task<XbResult<std::string>> XboardServiceImpl::generateInviteCode(IsActive isActive) {
  auto pending47 = runOperation<std::string>(
      "generateInviteCode", [this](ValidityScope scope) { return _sdk.inviteAdapter()->generateInviteCode(scope); },
      std::move(isActive));
  co_return co_await std::move(pending47);
}

QCoro::Task<XbResult<bool>> XboardServiceImpl::withdrawCommission(std::string method, std::string account,
                                                                   IsActive isActive) {
  auto pending48 = runOperation<bool>(
      "withdrawCommission",
      [this, method, account](ValidityScope scope) {
        return _sdk.inviteAdapter()->withdrawCommission(method, account, scope);
      },
      std::move(isActive));
  co_return co_await std::move(pending48);
}

QCoro::Task<XbResult<bool>> XboardServiceImpl::transferCommissionToBalance(double amountYuan, IsActive isActive) {
  // The panel takes cents; an amount that is not whole cents by the amount rule is never sent.
  const std::optional<std::int64_t> cents = yuanToCents(amountYuan);
  if (!cents) {
    co_return XbFailure{std::make_shared<const XbBusiness>("请输入有效的划转金额，最多两位小数",
                                                           panelkit::BusinessErrorKind::generic)};
  }
  auto pending49 = runOperation<bool>(
      "transferCommissionToBalance",
      [this, amount = static_cast<double>(*cents)](ValidityScope scope) {
        return _sdk.inviteAdapter()->transferCommission(amount, scope);
      },
      std::move(isActive));
  co_return co_await std::move(pending49);
}

QCoro::Task<XbResult<void>> XboardServiceImpl::requirePendingOrder(std::string tradeNo, std::string operation) {
  auto readCall = getOrder(tradeNo);
  const XbResult<std::optional<OrderDetail>> read = co_await std::move(readCall);
  if (read.isSuccess() && read.value() && read.value()->summary.status == models::XbOrderStatus::pending) {
    co_return XbSuccess<void>{};
  }
  co_return XbFailure{std::make_shared<const XbUnconfirmed>(
      "无法确认订单仍待支付，本次未发送请求，请核对订单状态。", std::move(operation))};
}

// ---- strict order reads ----

QCoro::Task<XboardServiceImpl::StrictOrder> XboardServiceImpl::readDecisionOrder(std::string tradeNo,
                                                                                 ValidityScope scope) {
  if (!isUsableTradeNo(tradeNo)) throw panelkit::ParameterException("订单号无效");
  const QByteArray encoded = QUrl::toPercentEncoding(QString::fromStdString(tradeNo));
  auto pending51 = _sdk.httpService().getRequest("/api/v1/user/order/detail?trade_no=" + encoded.toStdString(), {}, scope);
  const Json answer = co_await std::move(pending51);
  if (!answer.is_object()) throwOrderUnconfirmed();
  const auto success = answer.find("success");
  const auto data = answer.find("data");
  if (success == answer.end() || *success != true || data == answer.end() || !data->is_object()) {
    throwOrderUnconfirmed();
  }
  DecisionOrder order = DecisionOrder::parse(*data, true);
  if (order.tradeNo != tradeNo || !order.status) throwOrderUnconfirmed();
  co_return StrictOrder{std::move(order), *data};
}

QCoro::Task<OrderDetail> XboardServiceImpl::readOrderDetail(std::string tradeNo, ValidityScope scope) {
  auto readCall = readDecisionOrder(std::move(tradeNo), scope);
  const StrictOrder read = co_await std::move(readCall);
  if (!read.order.status || !read.order.planId || !read.order.period || !read.order.totalAmount) {
    throwOrderUnconfirmed();
  }
  requireDetailAmounts(read.raw);
  co_return mapOrderDetail(panelkit::OrderModel::fromJson(read.raw));
}

QCoro::Task<DecisionOrderSnapshot> XboardServiceImpl::readOrderSnapshot(ValidityScope scope) {
  auto answerCall = _sdk.httpService().getRequest("/api/v1/user/order/fetch", {}, scope);
  const Json answer = co_await std::move(answerCall);
  OrderListScan scan = scanOrderList(answer);
  DecisionOrderSnapshot snapshot{.seenTradeNos = std::move(scan.seenTradeNos), .pendingOrder = std::nullopt};
  for (const DecisionOrder& entry : scan.reRead) {
    auto detailCall = readDecisionOrder(entry.tradeNo, scope);
    const StrictOrder detail = co_await std::move(detailCall);
    if (!detailAgreesWithEntry(entry, detail.order)) throwOrderUnconfirmed();
    if (detail.order.isFinished()) continue;
    const bool complete = detail.order.planId && detail.order.period && detail.order.totalAmount;
    if (detail.order.status != panelkit::OrderStatus::pending || !complete || snapshot.pendingOrder) {
      throwOrderUnconfirmed();
    }
    snapshot.pendingOrder = detail.order;
  }
  co_return snapshot;
}

}  // namespace korvel::xboard
