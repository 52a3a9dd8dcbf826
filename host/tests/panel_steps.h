#pragma once

// The panel build's steps that more than one driver takes (driver_steps.h for what every driver
// takes): the shell's tabs, the shown widgets by name, typing into a field, the sign-in on the
// login sheet and its state, the sign-out, and a plan bought in the shop and paid by QR code, the order settled over the stand-in's loopback
// control routes. `panel` is the stand-in's base address.

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "brisel_ui/text/text_field.h"
#include "host/tests/driver_steps.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/pages/order_payment_page.h"
#include "korvel_app/xboard/pages/plan_detail_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/sheets/login_sheet.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_account_card.h"
#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"
#include "korvel_app/xboard/shell/tabs/shop/shop_tab.h"
#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_support_row.h"

namespace vornix::driver::panel {

using namespace korvel::xboard;
using namespace std::chrono_literals;
using korvel::xboard::detail::PlanCard;
using korvel::xboard::detail::ShellTab;
using korvel::models::XbPlanPeriod;

// The plan bought, as the stand-in serves it.
inline constexpr std::int64_t kPlanId = 1;

// A POST to the stand-in; its JSON answer. Anything but 200 fails the step.
inline QJsonObject post(const QString& panel, const QString& path, const QUrlQuery& query = {},
                        const QJsonObject& body = {}) {
  QNetworkAccessManager network;
  network.setProxy(QNetworkProxy::NoProxy);
  QUrl url(panel + path);
  url.setQuery(query);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  std::unique_ptr<QNetworkReply> reply(network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
  waitUntil([&] { return reply->isFinished(); }, "the stand-in's answer to " + path.toStdString());
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray answer = reply->readAll();
  if (status != 200) throw StepFailed(path.toStdString() + " answered " + std::to_string(status) + ": " + answer.toStdString());
  return QJsonDocument::fromJson(answer).object();
}

inline XboardAppShell* shell() { return waitForShown<XboardAppShell>("the panel's shell"); }

inline void openTab(ShellTab tab) {
  XboardAppShell* at = shell();
  waitUntil([&] { return at->rail() && at->rail()->itemAt(int(tab)); }, "the rail");
  click(at->rail()->itemAt(int(tab)));
  waitUntil([&] { return at->tab() == tab; }, "the tab " + std::to_string(int(tab)));
}

// The visible widget of that accessible name.
inline QWidget* shownNamed(const QString& name) {
  for (QWidget* widget : shown<QWidget>())
    if (widget->accessibleName() == name) return widget;
  return nullptr;
}

inline QWidget* shownObject(const QString& name) {
  for (QWidget* widget : shown<QWidget>())
    if (widget->objectName() == name) return widget;
  return nullptr;
}

inline void typeInto(brisel::TextField* field, const QString& text) {
  clickInView(field->input());
  QTest::keyClicks(field->input(), text);
}

inline bool actionEnabled(const XbGradientAction* action) { return action->look() == XbGradientAction::Look::gradient; }

inline AuthState authState() { return appContainer().read(authStateProvider); }

inline std::optional<XbDomainSubscription> account() {
  const auto value = appContainer().read(userProfileProvider);
  return value.hasValue() ? std::optional(*value.valueOrNull()) : std::nullopt;
}

// The login sheet from the home tab's guest banner, standing and taking keys.
inline LoginSheet* openLoginSheet() {
  openTab(ShellTab::home);
  QWidget* banner = nullptr;
  waitUntil([&] { return (banner = shownNamed(QStringLiteral("登录解锁全部功能"))) != nullptr; }, "the guest banner");
  click(banner);
  auto* sheet = waitForShown<LoginSheet>("the login sheet");
  // The sheet comes in first; the fields take keys once it stands.
  pause(600ms);
  return sheet;
}

// The account typed into the login sheet and sent; answers the sheet, which stays open when the
// sign-in fails.
inline LoginSheet* submitLogin(const QString& email, const QString& password) {
  waitUntil([] { return appContainer().read(bootstrapReadyProvider); }, "the panel's start");
  LoginSheet* sheet = openLoginSheet();
  typeInto(sheet->emailField(), email);
  typeInto(sheet->passwordField(), password);
  waitUntil([&] { return actionEnabled(sheet->action()); }, "the login button");
  click(sheet->action());
  return sheet;
}

inline void signIn(const QString& email, const QString& password) {
  submitLogin(email, password);
  waitUntil([] { return authState() == AuthState::authenticated && account().has_value(); }, "the sign-in");
}

// The mine tab in front with what it shows read and laid out for its width: it makes its rows
// again when the account or the rebate rate arrives and when its first width takes the other
// layout, and a row clicked before then is gone.
inline MineTab* openMineTab() {
  openTab(ShellTab::mine);
  auto* mine = waitForShown<MineTab>("the mine tab");
  waitUntil(
      [&] {
        const bool read = mine->body() == MineTab::Body::guest ||
                          (mine->body() == MineTab::Body::card && !appContainer().read(userProfileProvider).isLoading() &&
                           !appContainer().read(rebateRateProvider).isLoading());
        return read && mine->isWide() == (mine->width() >= kMineWideFrom) && xbViewIsInFront(mine);
      },
      "the mine tab read and in front");
  return mine;
}

// The mine tab's row of that title, clicked.
inline void openMineRow(const QString& title) {
  MineTab* mine = openMineTab();
  clickFound([&] { return mine->row(title); }, "the row " + title.toStdString());
}

// The chat's window, once it shows.
inline QWidget* shownChatWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible() && top->windowTitle() == QStringLiteral("在线客服")) return top;
  return nullptr;
}

// The mine tab's support row clicked: the row it shows takes the click, not the box around it.
// Answers the chat's window once it shows; a chat that fails to open fails the step with what
// its dialog says.
inline QWidget* openSupportChat() {
  MineTab* mine = openMineTab();
  clickFound(
      [&]() -> QWidget* {
        auto* support = dynamic_cast<XbSupportRow*>(mine->row(QStringLiteral("mine-support")));
        return support && !support->busy() ? static_cast<QWidget*>(support->listRow()) : nullptr;
      },
      "the support row");
  QWidget* window = nullptr;
  CrispRecoveryDialog* failed = nullptr;
  waitUntil(
      [&] {
        const auto dialogs = shown<CrispRecoveryDialog>();
        failed = dialogs.empty() ? nullptr : dialogs.front();
        return failed || (window = shownChatWindow()) != nullptr;
      },
      "the support chat's window");
  if (failed) throw StepFailed("the support chat did not open: " + failed->title().toStdString());
  return window;
}

// The sign-out from the mine tab's row, its question confirmed.
inline void signOut() {
  openMineRow(QStringLiteral("退出登录"));
  auto* question = waitForShown<XbConfirmContent>("the sign-out question");
  pause(600ms);
  click(question->confirmButton());
  waitUntil([] { return authState() == AuthState::unauthenticated; }, "the sign-out");
}

// The plan's page from its card in the shop, the period picked, the coupon applied.
inline PlanDetailPage* openPlan(nlohmann::json& result) {
  openTab(ShellTab::shop);
  ShopTab* shop = waitForShown<ShopTab>("the shop");
  PlanCard* card = nullptr;
  waitUntil([&] { return (card = shop->card(kPlanId)) != nullptr && card->isVisible() && card->purchaseEnabled(); },
            "the plan's card");
  // The login sheet may still be on its way out; the shop acts once it is in front again.
  waitUntil([&] { return xbRouteIsCurrent(shop); }, "the shop in front");
  clickInView(card->purchaseButton());
  auto* page = waitForShown<PlanDetailPage>("the plan's page");
  waitUntil([&] { return !page->offeredPrices().empty() && page->periodOptions().size() == page->offeredPrices().size(); },
            "the plan's periods");
  std::size_t quarter = page->offeredPrices().size();
  for (std::size_t at = 0; at < page->offeredPrices().size(); ++at)
    if (page->offeredPrices()[at].period == XbPlanPeriod::quarterly) quarter = at;
  if (quarter == page->offeredPrices().size()) throw StepFailed("the plan offers no quarter");
  clickInView(page->periodOptions()[quarter]);
  waitUntil([&] { return page->selected() && page->selected()->period == XbPlanPeriod::quarterly; }, "the quarter");

  typeInto(page->couponField(), QStringLiteral("SAVE10"));
  QTest::keyClick(page->couponField()->input(), Qt::Key_Return);
  waitUntil([&] { return page->appliedCoupon().has_value() && !page->checkingCoupon(); }, "the coupon");
  result["price"] = page->priceCents();
  result["discount"] = page->discountCents();
  result["payable"] = page->payableCents();
  return page;
}

// The payment page on top: USDT picked, paid by QR code, the order settled by the stand-in's
// payment provider; answers once the page reads the order completed.
inline OrderPaymentPage* payByQrCode(const QString& panel) {
  OrderPaymentPage* page = nullptr;
  waitUntil(
      [&] {
        for (OrderPaymentPage* candidate : shown<OrderPaymentPage>())
          if (candidate->canPay() && !candidate->pageState().methods.empty()) page = candidate;
        return page != nullptr;
      },
      "the payment page with its methods");
  QAbstractButton* usdt = nullptr;
  for (auto* tile : page->findChildren<QAbstractButton*>(QStringLiteral("order-method-tile")))
    if (tile->text() == QLatin1String("USDT")) usdt = tile;
  if (!usdt) throw StepFailed("the payment page has no USDT");
  clickInView(usdt);
  waitUntil([&] { return page->pageState().selectedMethodId == std::optional<std::string>("usdt"); }, "USDT picked");
  clickInView(page->findChild<QWidget*>(QStringLiteral("order-pay")));
  waitUntil([] { return shownObject(QStringLiteral("order-qr-content")) != nullptr; }, "the QR code");
  waitUntil([&] { return page->pollingActive(); }, "the payment page's poll");
  post(panel, QStringLiteral("/_control/orders/settle"), QUrlQuery{{QStringLiteral("trade_no"), QString::fromStdString(page->tradeNo())}});
  waitUntil(
      [&] {
        return page->order() && page->order()->summary.status == std::optional<XbOrderStatus>(XbOrderStatus::completed);
      },
      "the order read completed");
  return page;
}

// Back through the pages on the shell's navigators to the shell itself.
inline void backToTheShell() {
  waitUntil(
      [] {
        for (XbBrandScaffold* scaffold : shown<XbBrandScaffold>()) {
          QWidget* back = scaffold->backButton();
          if (!back || !back->isVisible()) continue;
          click(back);
          // A second tap on the same navigator within half a second is taken for a double tap.
          pause(600ms);
          return false;
        }
        if (QWidget* close = shownObject(QStringLiteral("order-qr-close"))) {
          click(close);
          pause(600ms);
          return false;
        }
        return true;
      },
      "the way back to the shell");
}


}  // namespace vornix::driver::panel
