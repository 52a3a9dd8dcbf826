#pragma once

// What the facade's tests share: the library over a stand-in panel with one account signed in, a
// facade over it with a fail-over that can be pointed elsewhere, a subscription cache that
// records, and the outcome of a result as one line of text.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "platform/async/completer.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::xboard::testing {

// The test double of the subscription cache: it remembers what it was asked to do.
class RecordingSubscriptionCache final : public SubscriptionCache {
 public:
  struct Save {
    XbDomainSubscription subscription;
    std::optional<std::string> token;
    bool currentAtSave = false;
  };
  QCoro::Task<void> save(XbDomainSubscription subscription, std::function<bool()> isCurrent,
                         std::optional<std::string> token) override {
    saves.push_back({std::move(subscription), std::move(token), isCurrent()});
    co_return;
  }
  QCoro::Task<void> clearOwner(std::string owner) override {
    cleared.push_back(std::move(owner));
    co_return;
  }
  std::vector<Save> saves;
  std::vector<std::string> cleared;
};

inline const char* kindName(XbErrorKind kind) {
  static const char* const names[] = {"unconfirmed", "unexpected", "security",  "server",
                                      "network",     "business",   "rateLimit", "unauthorized"};
  return names[static_cast<int>(kind)];
}

// "ok <shown value>", or the kind (with the network kind or server status) and the message.
template <class T>
std::string describe(const XbResult<T>& result, const std::function<std::string(const T&)>& show) {
  if (result.isSuccess()) return "ok " + show(result.value());
  const XbDomainError& error = result.error();
  std::string kind = kindName(error.kind());
  if (error.kind() == XbErrorKind::network) {
    kind += "(" + panelkit::toString(static_cast<const XbNetwork&>(error).networkKind()) + ")";
  } else if (error.kind() == XbErrorKind::server) {
    kind += "(" + std::to_string(static_cast<const XbServer&>(error).statusCode()) + ")";
  }
  return kind + " " + error.message();
}
inline std::string describe(const XbResult<void>& result) {
  if (result.isSuccess()) return "ok";
  return std::string(kindName(result.error().kind())) + " " + result.error().message();
}
inline std::string describe(const XbResult<bool>& result) {
  return describe<bool>(result, [](const bool& v) { return v ? std::string("true") : std::string("false"); });
}

// The stand-in's routes the tests count.
namespace routes {
inline constexpr const char* kCancelRoute = "POST /api/v1/user/order/cancel";
inline constexpr const char* kCodeRoute = "POST /api/v1/passport/comm/sendEmailVerify";
inline constexpr const char* kCheckoutRoute = "POST /api/v1/user/order/checkout";
inline constexpr const char* kDetailRoute = "GET /api/v1/user/order/detail";
inline constexpr const char* kForgetRoute = "POST /api/v1/passport/auth/forget";
inline constexpr const char* kInviteFetchRoute = "GET /api/v1/user/invite/fetch";
inline constexpr const char* kInviteSaveRoute = "GET /api/v1/user/invite/save";
inline constexpr const char* kLoginRoute = "POST /api/v1/passport/auth/login";
inline constexpr const char* kOrdersRoute = "GET /api/v1/user/order/fetch";
inline constexpr const char* kPlansRoute = "GET /api/v1/user/plan/fetch";
inline constexpr const char* kRegisterRoute = "POST /api/v1/passport/auth/register";
inline constexpr const char* kSaveRoute = "POST /api/v1/user/order/save";
inline constexpr const char* kTransferRoute = "POST /api/v1/user/transfer";
inline constexpr const char* kWithdrawRoute = "POST /api/v1/user/ticket/withdraw";
}  // namespace routes

inline const std::string kEnded = "network(NetworkErrorKind.cancelled) 请求所属会话已结束";

class FacadeTest : public panelkit::testing::SignedInPanelTest {
 protected:
  void SetUp() override {
    SignedInPanelTest::SetUp();
    cache = std::make_shared<RecordingSubscriptionCache>();
    facade = makeFacade();
  }
  void TearDown() override {
    facade.reset();
    forgetOrderSessions(sdk.get());
    SignedInPanelTest::TearDown();
  }

  std::unique_ptr<XboardServiceImpl> makeFacade() {
    return std::make_unique<XboardServiceImpl>(
        *sdk, XboardServiceOptions{.failOver = [this]() -> QCoro::Task<void> {
                                     ++failOvers;
                                     if (onFailOver) onFailOver();
                                     if (const auto gate = failOverGate) co_await gate->future();
                                   },
                                   .subscriptionCache = cache,
                                   .now = [this] { return now; }});
  }

  template <class T>
  XbResult<T> run(QCoro::Task<XbResult<T>> task) {
    return withRetries(std::move(task));
  }

  // A pending order of the signed-in account, made on the stand-in.
  std::string pendingOrder(int planId = 2, const char* period = "year_price", qint64 cents = 39900) {
    return server->shop()
        .addOrder(kEmail, {.planId = planId, .period = QString::fromLatin1(period), .totalAmount = cents})
        .tradeNo.toStdString();
  }
  outside::panel::ShopOrder& order(const std::string& tradeNo) {
    return *server->shop().order(kEmail, QString::fromStdString(tradeNo));
  }

  std::shared_ptr<RecordingSubscriptionCache> cache;
  std::unique_ptr<XboardServiceImpl> facade;
  int failOvers = 0;
  std::function<void()> onFailOver;
  // Set: a fail-over lasts until the test completes it.
  std::shared_ptr<async::Completer<void>> failOverGate;
  DateTime now = DateTime::fromSecondsSinceEpoch(1767225600);
};

}  // namespace korvel::xboard::testing
