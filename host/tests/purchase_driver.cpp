// The panel build with a new user who buys a plan, as the purchase test runs it beside the
// stand-in panel program: every step in the window is a click or a key as QTest sends them. The
// stand-in's own side (the account made by its operator, the payment provider settling an order,
// the traffic the account has used) goes over the stand-in's loopback routes.
//
//   sign-in on the home tab's banner; the shop: the first plan, its quarter, the coupon SAVE10
//   typed and sent with Enter, the order submitted; the payment page: USDT, pay, the QR dialog;
//   the order settled by the stand-in; the subscription synced into a local profile that
//   becomes current; the home tab with the plan and its line. Then 85 % of the traffic used,
//   the account refreshed on the mine tab, the home tab's traffic notice, the reset dialog,
//   confirm, the reset order paid by QR code, and the account read with nothing used.
//
// KORVEL_PURCHASE_PANEL: the stand-in's base address; KORVEL_PURCHASE_EMAIL and
// KORVEL_PURCHASE_PASSWORD: the account; KORVEL_PURCHASE_RESULT: the result file, holding
// {"ok": true, …} or {"ok": false, "failure": text}; KORVEL_PURCHASE_PICTURES: where the windows
// are saved as pictures when a step fails (<path>-1.png, …).

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "brisel_ui/text/text_field.h"
#include "host/runner.h"
#include "host/tests/driver_steps.h"
#include "host/tests/panel_steps.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/xboard/models/plan_offer.h"
#include "korvel_app/xboard/pages/order_payment_page.h"
#include "korvel_app/xboard/pages/plan_detail_page.h"
#include "korvel_app/xboard/pages/reset_traffic_page.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/sheets/login_sheet.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/home/xb_home_cards.h"
#include "korvel_app/xboard/shell/tabs/mine/mine_tab.h"
#include "korvel_app/xboard/shell/tabs/shop/plan_card.h"
#include "korvel_app/xboard/shell/tabs/shop/shop_tab.h"
#include "korvel_app/xboard/shell/widgets/xb_nav_rail.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"

namespace {

using Json = nlohmann::json;
using namespace korvel;
using namespace korvel::xboard;
using namespace std::chrono_literals;
using namespace vornix::driver;
using namespace vornix::driver::panel;
using models::XbPlanPeriod;
using xboard::detail::ShellTab;
using xboard::detail::PlanCard;

// The account's traffic, as the stand-in serves it.
constexpr qint64 kTotalBytes = 100LL << 30;
constexpr qint64 kUploadBytes = 10LL << 30;
constexpr qint64 kDownloadBytes = 75LL << 30;

QString panelBase() { return qEnvironmentVariable("KORVEL_PURCHASE_PANEL"); }
QString email() { return qEnvironmentVariable("KORVEL_PURCHASE_EMAIL"); }

QJsonObject postToStandIn(const QString& path, const QUrlQuery& query = {}, const QJsonObject& body = {}) {
  return panel::post(panelBase(), path, query, body);
}

void signIn() {
  waitUntil([] { return appContainer().read(bootstrapReadyProvider); }, "the panel's start");
  openTab(ShellTab::home);
  QWidget* banner = nullptr;
  waitUntil([&] { return (banner = shownNamed(QStringLiteral("登录解锁全部功能"))) != nullptr; }, "the guest banner");
  click(banner);
  auto* sheet = waitForShown<LoginSheet>("the login sheet");
  // The sheet comes in first; the fields take keys once it stands.
  pause(600ms);
  typeInto(sheet->emailField(), email());
  typeInto(sheet->passwordField(), qEnvironmentVariable("KORVEL_PURCHASE_PASSWORD"));
  waitUntil([&] { return actionEnabled(sheet->action()); }, "the login button");
  click(sheet->action());
  waitUntil([] { return authState() == AuthState::authenticated && account().has_value(); }, "the sign-in");
}

Json buyThePlan() {
  Json result;
  PlanDetailPage* plan = openPlan(result);
  waitUntil([&] { return actionEnabled(plan->submitButton()); }, "the submit button");
  // A second click while the first is under way makes no second order.
  clickInView(plan->submitButton());
  click(plan->submitButton());
  OrderPaymentPage* payment = payByQrCode(panelBase());
  result["tradeNo"] = payment->tradeNo();
  if (const auto total = payment->order()->summary.totalAmountYuan)
    result["total"] = amountToCents(double(*total)).value_or(-1);
  // The settled order's plan comes down as the subscription, into a profile that becomes current.
  waitUntil(
      [] {
        const auto profiles = appContainer().read(providers::profilesProvider);
        const auto current = appContainer().read(providers::currentProfileIdProvider);
        return profiles.size() == 1 && current == profiles.front().id;
      },
      "the plan's profile to become current");
  result["profile"] = appContainer().read(providers::profilesProvider).front().label;
  backToTheShell();
  openTab(ShellTab::home);
  auto* home = waitForShown<HomeTab>("the home tab");
  waitUntil([&] { return home->lineCard() && !home->lineCard()->title().isEmpty() && !home->noLinesHint(); },
            "the home tab's line");
  result["line"] = home->lineCard()->title().toStdString();
  XbNavRail* rail = shell()->rail();
  waitUntil([&] { return rail->accountChip()->content().record.has_value(); }, "the account chip");
  result["chip"] = rail->accountChip()->content().title.toStdString();
  return result;
}

Json resetTheTraffic() {
  Json result;
  const qint64 expires = QDateTime::currentSecsSinceEpoch() + 30 * 24 * 3600;
  postToStandIn(QStringLiteral("/_control/accounts/allowance"),
       QUrlQuery{{QStringLiteral("email"), email()},
                 {QStringLiteral("u"), QString::number(kUploadBytes)},
                 {QStringLiteral("d"), QString::number(kDownloadBytes)},
                 {QStringLiteral("transfer_enable"), QString::number(kTotalBytes)},
                 {QStringLiteral("expired_at"), QString::number(expires)},
                 {QStringLiteral("reset_day"), QStringLiteral("12")}});
  // The user asks for the account afresh on the mine tab.
  openTab(ShellTab::mine);
  auto* mine = waitForShown<MineTab>("the mine tab");
  waitUntil([&] { return mine->refreshButton() && mine->refreshButton()->isVisible(); }, "the refresh button");
  clickInView(mine->refreshButton());
  waitUntil([] { return account() && account()->usedBytes == kUploadBytes + kDownloadBytes && account()->totalBytes == kTotalBytes; },
            "the account with 85 % used");

  openTab(ShellTab::home);
  XbTrafficNotice* notice = nullptr;
  waitUntil(
      [&] {
        const auto notices = shown<XbTrafficNotice>();
        notice = notices.empty() ? nullptr : notices.front();
        return notice && notice->notice() && notice->card() && notice->card()->isVisible();
      },
      "the home tab's traffic notice");
  result["notice"] = notice->notice()->title.toStdString();
  clickInView(notice->card());

  auto* dialog = waitForShown<ResetTrafficPage>("the reset dialog");
  waitUntil([&] { return actionEnabled(dialog->confirmButton()); }, "the reset's confirm button");
  result["used"] = dialog->usedText().toStdString();
  result["price"] = dialog->rowValue(ResetTrafficPage::Row::price).toStdString();
  clickInView(dialog->confirmButton());
  OrderPaymentPage* payment = payByQrCode(panelBase());
  result["tradeNo"] = payment->tradeNo();
  waitUntil([] { return account() && account()->usedBytes == 0; }, "the account read with nothing used");
  backToTheShell();
  openTab(ShellTab::home);
  waitUntil(
      [] {
        for (XbTrafficNotice* shownNotice : shown<XbTrafficNotice>())
          if (shownNotice->notice()) return false;
        return true;
      },
      "the traffic notice to go");
  result["chipTraffic"] = shell()->rail()->accountChip()->trafficText().toStdString();
  return result;
}

void drive() {
  Json result;
  try {
    waitUntil([] { return providers::globalState().bootstrapped(); }, "the start");
    postToStandIn(QStringLiteral("/api/v1/passport/auth/register"), {},
         QJsonObject{{"email", email()}, {"password", qEnvironmentVariable("KORVEL_PURCHASE_PASSWORD")}});
    signIn();
    result["plan"] = buyThePlan();
    result["reset"] = resetTheTraffic();
    result["ok"] = true;
  } catch (const std::exception& error) {
    result["ok"] = false;
    result["failure"] = error.what();
    savePictures(qEnvironmentVariable("KORVEL_PURCHASE_PICTURES"));
  }
  writeResult("KORVEL_PURCHASE_RESULT", result);
  quit();
}

}  // namespace

int main(int argc, char** argv) {
  return vornix::run(argc, argv, [] { drive(); });
}
