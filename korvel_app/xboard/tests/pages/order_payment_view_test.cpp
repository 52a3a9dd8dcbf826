// The order payment view: the amount breakdown and fee texts in whole cents, the layout at the
// wide threshold, the status hint, the badge, the buttons for each state, and the taps, clicked
// with real mouse events.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/screens/components/qr/qr_code_view.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/order_payment_view.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_snack_bar.h"
#include "korvel_app/xboard/widgets/xb_states.h"

namespace korvel::xboard {
namespace {

using models::XbPlanPeriod;

// ----- Money ------------------------------------------------------------------------------

TEST(OrderMoney, CentsRoundHalvesAwayFromZeroAndCountNothingAsZero) {
  const struct {
    std::optional<double> yuan;
    std::int64_t cents;
  } cases[] = {
      {0.125, 13},  {-0.125, -13}, {0.375, 38},  {-0.375, -38}, {19.9, 1990}, {0.0, 0},
      {std::nullopt, 0}, {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
      {1e300, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(orderCents(c.yuan), c.cents) << (c.yuan ? *c.yuan : -1);
}

PaymentMethodItem method(std::string id, double percent, double fixed) {
  return {.id = std::move(id), .name = "方式", .feeFixedYuan = Real(fixed), .feePercent = Real(percent)};
}

TEST(OrderMoney, TheSelectedMethodsFeeInCents) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* what;
    std::int64_t total;
    List<PaymentMethodItem> methods;
    std::optional<std::string> selected;
    std::int64_t fee;
  } cases[] = {
      {"0.6 % + 0.30", 10000, {method("a", 0.6, 0.3)}, "a", 90},
      {"2 %", 10000, {method("a", 2, 0)}, "a", 200},
      {"minus 0.50", 10000, {method("a", 0, -0.5)}, "a", -50},
      {"half a cent up", 125, {method("a", 2, 0)}, "a", 3},
      {"half a cent down", 125, {method("a", -2, 0)}, "a", -3},
      {"the fixed part in whole cents first", 10000, {method("a", 0, 0.125)}, "a", 13},
      {"nothing to pay", 0, {method("a", 2, 1)}, "a", 0},
      {"a credit to pay back", -500, {method("a", 2, 1)}, "a", 0},
      {"none selected", 10000, {method("a", 2, 1)}, std::nullopt, 0},
      {"selected not offered", 10000, {method("a", 2, 1)}, "b", 0},
      {"the first with the id", 10000, {method("b", 1, 0), method("a", 2, 0), method("a", 5, 0)}, "a", 200},
      {"a percent that is no number", 10000, {method("a", nan, 1)}, "a", 0},
      {"a fixed part that is no number", 10000, {method("a", 1, nan)}, "a", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(orderMethodFeeCents(c.total, c.methods, c.selected), c.fee) << c.what;
}

TEST(OrderMoney, FeeTextsOfTheTiles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    std::int64_t total;
    double percent;
    double fixed;
    const char* text;
  } cases[] = {
      {10000, 0.6, 0.3, "手续费 0.6% + ¥0.30"},
      {10000, 2.0, 0, "手续费 2%"},
      {10000, 0, -0.5, "手续费 -¥0.50"},
      {10000, 1.5, -0.2, "手续费 1.5% - ¥0.20"},
      {10000, 0, 1, "手续费 ¥1.00"},
      {10000, 0.125, 0, "手续费 0.125%"},
      {10000, 0, 0, "免手续费"},
      {0, 2, 0.3, "免手续费"},
      {-100, 2, 0.3, "免手续费"},
      {10000, nan, 0.3, "免手续费"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(orderMethodFeeText(c.total, method("a", c.percent, c.fixed)), QString::fromUtf8(c.text))
        << c.percent << " " << c.fixed;
}

TEST(OrderMoney, DeductionsAndOrderTimes) {
  EXPECT_EQ(formatYuanDeduction(0), QStringLiteral("-¥0.00"));
  EXPECT_EQ(formatYuanDeduction(1.5), QStringLiteral("-¥1.50"));
  EXPECT_EQ(formatYuanDeduction(-1.5), QStringLiteral("-¥1.50"));
  // 2026-03-07 04:05:09 UTC: every field two digits.
  EXPECT_EQ(formatOrderTime(DateTime::fromMillisecondsSinceEpoch(1772856309000, true)),
            QStringLiteral("2026-03-07 04:05:09"));
}

OrderDetail order(double total, std::optional<XbOrderStatus> status = XbOrderStatus::pending) {
  OrderDetail o;
  o.summary.tradeNo = "T100";
  o.summary.planName = "专业套餐";
  o.summary.period = XbPlanPeriod::yearly;
  o.summary.totalAmountYuan = Real(total);
  o.summary.status = status;
  o.summary.createdAt = DateTime::fromMillisecondsSinceEpoch(1772856309000, true);
  return o;
}

std::optional<Real> yuan(std::optional<double> v) { return v ? std::optional<Real>(Real(*v)) : std::nullopt; }

TEST(OrderMoney, TheBreakdownRows) {
  using Rows = std::vector<OrderAmountRow>;
  const auto total = [](const char* value) { return OrderAmountRow{"应付金额", value, true}; };
  const struct {
    const char* what;
    double total;
    std::optional<double> discount, balance, surplus, credit;
    std::int64_t fee;
    Rows rows;
  } cases[] = {
      {"plain", 100, {}, {}, {}, {}, 0, {{"订单金额", "¥100.00"}, total("¥100.00")}},
      {"every deduction",
       50, 10, 5, 20, {}, 0,
       {{"抵扣前订单金额", "¥85.00"},
        {"订单优惠（已抵扣）", "-¥10.00"},
        {"旧套餐结余抵扣", "-¥20.00"},
        {"余额抵扣", "-¥5.00"},
        total("¥50.00")}},
      {"surplus with nothing to pay", 0, {}, {}, 30, {}, 0,
       {{"旧套餐结余（抵扣额待核实）", "¥30.00"}, total("¥0.00")}},
      {"credit above the surplus", 0, {}, {}, 10, 15, 0,
       {{"旧套餐结余（抵扣额待核实）", "¥10.00"}, total("¥0.00"), {"结余返还金额", "¥15.00"}}},
      {"credit within the surplus", 0, {}, {}, 30, 12, 0,
       {{"抵扣前订单金额", "¥18.00"}, {"旧套餐结余抵扣", "-¥18.00"}, total("¥0.00"), {"结余返还金额", "¥12.00"}}},
      {"credit while something is paid", 10, {}, {}, 30, 5, 0,
       {{"旧套餐结余（抵扣额待核实）", "¥30.00"}, total("¥10.00"), {"结余返还金额", "¥5.00"}}},
      {"a zero credit", 10, {}, {}, 0, 0, 0, {{"订单金额", "¥10.00"}, total("¥10.00")}},
      {"balance below a cent", 10, {}, 0.004, {}, {}, 0, {{"订单金额", "¥10.00"}, total("¥10.00")}},
      {"negative balance", 10, {}, -5, {}, {}, 0, {{"订单金额", "¥10.00"}, total("¥10.00")}},
      {"a fee", 100, {}, {}, {}, {}, 123, {{"订单金额", "¥100.00"}, {"支付手续费", "¥1.23"}, total("¥101.23")}},
      {"a negative fee", 100, {}, {}, {}, {}, -50,
       {{"订单金额", "¥100.00"}, {"支付手续费", "-¥0.50"}, total("¥99.50")}},
      {"halves away from zero", 0.125, 0.375, {}, {}, {}, 0,
       {{"抵扣前订单金额", "¥0.51"}, {"订单优惠（已抵扣）", "-¥0.38"}, total("¥0.13")}},
  };
  for (const auto& c : cases) {
    OrderDetail o = order(c.total);
    o.discountAmountYuan = yuan(c.discount);
    o.balanceAmountYuan = yuan(c.balance);
    o.surplusAmountYuan = yuan(c.surplus);
    o.surplusCreditYuan = yuan(c.credit);
    EXPECT_EQ(orderAmountRows(o, c.fee), c.rows) << c.what;
  }
}

TEST(OrderStatusBadge, IconsLabelsAccentsAndForegrounds) {
  using brisel::Color;
  const XbTokens& light = XbTokens::light;
  const XbTokens& dark = XbTokens::dark;
  const struct {
    XbOrderStatus status;
    const char* label;
    Color accentLight, accentDark, inkLight, inkDark;
  } cases[] = {
      {XbOrderStatus::pending, "待支付", kXbAmber, kXbAmber, light.warning, dark.warning},
      {XbOrderStatus::processing, "开通中", kXbBlue, kXbBlue, kXbBlue, Color::lerp(kXbBlue, dark.textPrimary, 0.35)},
      {XbOrderStatus::cancelled, "已取消", light.textSecondary, dark.textSecondary, light.textSecondary,
       dark.textSecondary},
      {XbOrderStatus::completed, "已完成", kXbGreen, kXbGreen, Color::lerp(light.success, Color(0xFF000000), 0.2),
       dark.success},
      {XbOrderStatus::discounted, "已折抵", kXbGreen, kXbGreen, Color::lerp(light.success, Color(0xFF000000), 0.2),
       dark.success},
  };
  for (const auto& c : cases) {
    const OrderStatusLook l = orderStatusLook(c.status, light);
    const OrderStatusLook d = orderStatusLook(c.status, dark);
    EXPECT_EQ(l.label, QString::fromUtf8(c.label));
    EXPECT_EQ(d.label, l.label);
    EXPECT_EQ(l.accent, c.accentLight) << c.label;
    EXPECT_EQ(d.accent, c.accentDark) << c.label;
    EXPECT_EQ(l.foreground, c.inkLight) << c.label;
    EXPECT_EQ(d.foreground, c.inkDark) << c.label;
  }
}

TEST(OrderQrContent, TheCodeInItsBoxAboveTheHint) {
  xbtest::PanelWindow w;
  QWidget* content = makeOrderQrContent(QStringLiteral("https://pay.example.org/qr/1"), w.page);
  auto* code = brisel::childOfType<screens::QrCodeView>(content);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), QStringLiteral("https://pay.example.org/qr/1"));
  EXPECT_EQ(code->maxWidth(), 220);
  EXPECT_EQ(code->parentWidget()->size(), QSize(220, 220));
  QStringList texts;
  for (auto* label : brisel::childrenOfType<XbLabel>(content)) texts << label->text();
  EXPECT_EQ(texts, QStringList{QStringLiteral("请用支付宝 / 微信扫描二维码完成支付")});
}

// ----- The view in a window ---------------------------------------------------------------------

struct Taps {
  std::vector<std::string> selected;
  int retry = 0, reload = 0, pay = 0, check = 0, cancel = 0;
};

class OrderView : public ::testing::Test {
 protected:
  void open(QSize size, const OrderPaymentViewState& state) {
    window = std::make_unique<xbtest::PanelWindow>(size);
    auto* column = new QVBoxLayout(window->page);
    column->setContentsMargins(0, 0, 0, 0);
    view = new OrderPaymentView(
        {.retry = [this] { ++taps.retry; },
         .reloadMethods = [this] { ++taps.reload; },
         .selectMethod = [this](std::string id) { taps.selected.push_back(id); },
         .pay = [this] { ++taps.pay; },
         .checkStatus = [this] { ++taps.check; },
         .cancel = [this] { ++taps.cancel; }},
        window->page);
    column->addWidget(view);
    view->setState(state);
    QApplication::setActiveWindow(&window->window);
    settle();
  }
  void resize(QSize size) {
    window->window.resize(size);
    window->theme->setGeometry(window->window.rect());
    settle();
  }
  void show(const OrderPaymentViewState& state) {
    view->setState(state);
    settle();
  }
  // Lays out what changed and lets the replaced parts go.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  void click(QWidget* target) {
    ASSERT_NE(target, nullptr);
    settle();
    xbtest::clickAt(window->window, target->mapTo(&window->window, target->rect().center()));
    settle();
  }
  QWidget* named(const char* name) const { return view->findChild<QWidget*>(QString::fromLatin1(name)); }
  QRect placeOf(const char* name) const {
    QWidget* w = named(name);
    return w ? QRect(w->mapTo(view, QPoint(0, 0)), w->size()) : QRect();
  }
  // The rows of the order card as "label value", top to bottom.
  QStringList amountTexts() const {
    QStringList out;
    QWidget* amounts = named("order-amounts");
    if (!amounts) return out;
    for (QObject* child : amounts->children()) {
      auto* row = qobject_cast<QWidget*>(child);
      if (row && !row->isHidden()) out << row->accessibleName();
    }
    return out;
  }
  QString hint() const {
    auto* label = dynamic_cast<XbLabel*>(named("order-status-hint"));
    return label ? label->text() : QString();
  }
  QStringList labelsIn(QWidget* in) const {
    QStringList out;
    if (in)
      for (auto* label : brisel::childrenOfType<XbLabel>(in))
        if (!label->isHidden()) out << label->text();
    return out;
  }
  QList<QAbstractButton*> tiles() const {
    QList<QAbstractButton*> out;
    for (auto* b : view->findChildren<QAbstractButton*>(QStringLiteral("order-method-tile")))
      if (!b->isHidden()) out << b;
    return out;
  }

  static OrderPaymentViewState pendingState() {
    OrderPaymentViewState s;
    s.order = order(100);
    s.methods = List<PaymentMethodItem>{method("1", 0.6, 0.3), method("2", 2, 0), method("3", 0, -0.5)};
    s.selectedMethodId = "1";
    s.canActOnOrder = true;
    s.canPay = true;
    return s;
  }

  Taps taps;
  std::unique_ptr<xbtest::PanelWindow> window;
  OrderPaymentView* view = nullptr;
};

TEST_F(OrderView, NarrowBelow840IsOneListAndWideIsTwoColumns) {
  open({839, 1400}, pendingState());
  EXPECT_FALSE(view->isWide());
  const QRect plan = placeOf("order-plan-card"), info = placeOf("order-info-card");
  const QRect methods = placeOf("order-methods-card"), actions = placeOf("order-actions");
  EXPECT_EQ(plan.left(), info.left());
  EXPECT_EQ(info.left(), methods.left());
  EXPECT_LT(plan.bottom(), info.top());
  EXPECT_LT(info.bottom(), methods.top());
  EXPECT_LT(methods.bottom(), actions.top());

  resize({840, 1400});
  EXPECT_TRUE(view->isWide());
  const QRect wPlan = placeOf("order-plan-card"), wInfo = placeOf("order-info-card");
  const QRect wMethods = placeOf("order-methods-card"), wActions = placeOf("order-actions");
  EXPECT_EQ(wPlan.left(), wInfo.left());
  EXPECT_LT(wPlan.bottom(), wInfo.top());
  EXPECT_GT(wMethods.left(), wInfo.right());
  EXPECT_EQ(wMethods.top(), wPlan.top());
  EXPECT_LT(wMethods.bottom(), wActions.top());
  // The columns share the width 21 : 19, cards stretched to them.
  EXPECT_NEAR(double(wInfo.width()) / wMethods.width(), 21.0 / 19.0, 0.03);

  // Past 1000 the content stops growing.
  resize({1400, 1400});
  EXPECT_LE(placeOf("order-methods-card").right() - placeOf("order-plan-card").left(), 1000);
}

TEST_F(OrderView, AFinalOrderStandsCentredAtMost560Wide) {
  OrderPaymentViewState s = pendingState();
  s.order = order(100, XbOrderStatus::completed);
  open({1280, 1000}, s);
  const QRect column = placeOf("order-final-column");
  EXPECT_LE(column.width(), 560);
  EXPECT_GT(column.width(), 500);
  EXPECT_NEAR(column.center().x(), view->width() / 2.0, 2);
  EXPECT_EQ(named("order-methods-card"), nullptr);
  EXPECT_EQ(named("order-actions"), nullptr);
  // Narrow, the same order is the plain list.
  resize({560, 1000});
  EXPECT_EQ(named("order-final-column"), nullptr);
  EXPECT_NE(named("order-info-card"), nullptr);
}

TEST_F(OrderView, ChoosingAnotherMethodChangesTheFeeAndTheTotalAtOnce) {
  open({839, 1400}, pendingState());
  EXPECT_EQ(amountTexts(), (QStringList{"订单金额 ¥100.00", "支付手续费 ¥0.90", "应付金额 ¥100.90"}));
  ASSERT_EQ(tiles().size(), 3);
  click(tiles()[1]);
  ASSERT_EQ(taps.selected, std::vector<std::string>{"2"});
  OrderPaymentViewState s = pendingState();
  s.selectedMethodId = "2";
  show(s);
  EXPECT_EQ(amountTexts(), (QStringList{"订单金额 ¥100.00", "支付手续费 ¥2.00", "应付金额 ¥102.00"}));
  EXPECT_TRUE(tiles()[1]->isChecked());
  EXPECT_FALSE(tiles()[0]->isChecked());
  s.selectedMethodId = "3";
  show(s);
  EXPECT_EQ(amountTexts(), (QStringList{"订单金额 ¥100.00", "支付手续费 -¥0.50", "应付金额 ¥99.50"}));
  // A settled order shows its own handling amount, not the method's.
  s.order = order(100, XbOrderStatus::processing);
  s.order->handlingAmountYuan = Real(1.5);
  show(s);
  EXPECT_EQ(amountTexts(), (QStringList{"订单金额 ¥100.00", "支付手续费 ¥1.50", "应付金额 ¥101.50"}));
}

TEST_F(OrderView, MethodTilesSelectOnlyWhileUnlocked) {
  OrderPaymentViewState s = pendingState();
  open({1280, 1000}, s);
  ASSERT_EQ(tiles().size(), 3);
  EXPECT_EQ(view->firstMethodTile(), tiles()[0]);
  EXPECT_TRUE(tiles()[0]->isChecked());
  const QStringList first = labelsIn(tiles()[0]);
  EXPECT_EQ(first, (QStringList{"方式", "手续费 0.6% + ¥0.30"}));
  EXPECT_EQ(labelsIn(tiles()[2]).last(), QStringLiteral("手续费 -¥0.50"));
  click(tiles()[2]);
  EXPECT_EQ(taps.selected, std::vector<std::string>{"3"});
  // The click asks; the page decides what is selected.
  EXPECT_FALSE(tiles()[2]->isChecked());
  s.interactionLocked = true;
  show(s);
  click(tiles()[1]);
  EXPECT_EQ(taps.selected, std::vector<std::string>{"3"});
  // Enter on a focused tile is a tap.
  s.interactionLocked = false;
  show(s);
  tiles()[1]->setFocus();
  QTest::keyClick(tiles()[1], Qt::Key_Return);
  EXPECT_EQ(taps.selected, (std::vector<std::string>{"3", "2"}));
}

TEST_F(OrderView, TheMethodSectionWhileEmptyLoadingAndFailed) {
  OrderPaymentViewState s = pendingState();
  s.methods = {};
  s.selectedMethodId.reset();
  open({839, 1400}, s);
  QWidget* section = view->methodSection();
  ASSERT_NE(section, nullptr);
  EXPECT_FALSE(section->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(labelsIn(section), QStringList{"暂无可用支付方式"});
  EXPECT_EQ(view->firstMethodTile(), nullptr);
  EXPECT_EQ(view->reloadButton(), nullptr);

  // Focus waits on the section while the methods load, and stays there through the state changes.
  section->setFocus();
  s.methodsLoading = true;
  s.interactionLocked = true;
  show(s);
  EXPECT_EQ(view->methodSection(), section);
  EXPECT_TRUE(section->hasFocus());
  EXPECT_EQ(labelsIn(section).first(), QStringLiteral("正在加载支付方式…"));
  auto* reload = dynamic_cast<XbGradientAction*>(view->reloadButton());
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->look(), XbGradientAction::Look::busy);
  EXPECT_EQ(reload->props().busyLabel, QStringLiteral("正在加载…"));

  s.methodsLoading = false;
  s.methodsFailed = true;
  show(s);
  EXPECT_TRUE(section->hasFocus());
  EXPECT_EQ(labelsIn(section).first(), QStringLiteral("支付方式加载失败"));
  reload = dynamic_cast<XbGradientAction*>(view->reloadButton());
  ASSERT_NE(reload, nullptr);
  EXPECT_EQ(reload->look(), XbGradientAction::Look::disabled) << "locked";
  s.interactionLocked = false;
  show(s);
  reload = dynamic_cast<XbGradientAction*>(view->reloadButton());
  EXPECT_EQ(reload->look(), XbGradientAction::Look::gradient);
  click(reload);
  EXPECT_EQ(taps.reload, 1);
  reload->setFocus();
  QTest::keyClick(reload, Qt::Key_Return);
  EXPECT_EQ(taps.reload, 2);

  section->setFocus();
  s.methodsFailed = false;
  s.methods = pendingState().methods;
  s.selectedMethodId = "1";
  show(s);
  EXPECT_TRUE(section->hasFocus());
  EXPECT_EQ(view->firstMethodTile(), tiles().value(0));
  EXPECT_EQ(view->reloadButton(), nullptr);
}

TEST_F(OrderView, TheSameStateTwiceKeepsWhatIsOnScreen) {
  open({839, 1400}, pendingState());
  QWidget* tile = view->firstMethodTile();
  QWidget* amounts = named("order-amounts")->findChildren<QWidget*>().value(0);
  show(pendingState());
  EXPECT_EQ(view->firstMethodTile(), tile);
  EXPECT_EQ(named("order-amounts")->findChildren<QWidget*>().value(0), amounts);
}

TEST_F(OrderView, ButtonsFollowTheState) {
  open({839, 1400}, pendingState());
  auto pay = [&] { return dynamic_cast<XbGradientAction*>(named("order-pay")); };
  auto check = [&] { return dynamic_cast<QAbstractButton*>(named("order-check")); };
  auto cancel = [&] { return dynamic_cast<QAbstractButton*>(named("order-cancel")); };
  const struct {
    const char* what;
    std::function<void(OrderPaymentViewState&)> change;
    XbGradientAction::Look payLook;
    QString payLabel;
    bool checkEnabled;
    QString checkLabel;
    bool cancelEnabled;
    QString cancelLabel;
  } cases[] = {
      {"ready", [](auto&) {}, XbGradientAction::Look::gradient, "立即支付", true, "检查支付状态", true, "取消订单"},
      {"cannot pay", [](auto& s) { s.canPay = false; }, XbGradientAction::Look::disabled, "立即支付", true,
       "检查支付状态", true, "取消订单"},
      {"paying",
       [](auto& s) {
         s.paying = s.interactionLocked = true;
         s.canPay = s.canActOnOrder = false;
       },
       XbGradientAction::Look::busy, "正在支付…", false, "检查支付状态", false, "取消订单"},
      {"paying while a re-check runs",
       [](auto& s) {
         s.paying = s.recheckRunning = s.interactionLocked = true;
         s.canPay = s.canActOnOrder = false;
       },
       XbGradientAction::Look::disabled, "立即支付", false, "支付状态检查中", false, "取消订单"},
      {"a status read runs", [](auto& s) { s.statusReadRunning = true; }, XbGradientAction::Look::gradient,
       "立即支付", false, "支付状态检查中", true, "取消订单"},
      {"cancelling",
       [](auto& s) {
         s.cancelling = s.interactionLocked = true;
         s.canPay = s.canActOnOrder = false;
       },
       XbGradientAction::Look::disabled, "立即支付", false, "检查支付状态", false, "正在取消…"},
  };
  for (const auto& c : cases) {
    OrderPaymentViewState s = pendingState();
    c.change(s);
    show(s);
    ASSERT_TRUE(pay() && check() && cancel()) << c.what;
    EXPECT_EQ(pay()->look(), c.payLook) << c.what;
    EXPECT_EQ(pay()->props().busyLabel.value_or(pay()->props().label), c.payLabel) << c.what;
    EXPECT_EQ(check()->isEnabled(), c.checkEnabled) << c.what;
    EXPECT_EQ(check()->text(), c.checkLabel) << c.what;
    EXPECT_EQ(cancel()->isEnabled(), c.cancelEnabled) << c.what;
    EXPECT_EQ(cancel()->text(), c.cancelLabel) << c.what;
  }
  // Processing: only the check; final: no actions at all.
  OrderPaymentViewState s = pendingState();
  s.order = order(100, XbOrderStatus::processing);
  show(s);
  EXPECT_EQ(pay(), nullptr);
  EXPECT_EQ(cancel(), nullptr);
  ASSERT_NE(check(), nullptr);
  EXPECT_EQ(named("order-methods-card"), nullptr);
  s.order = order(100, XbOrderStatus::cancelled);
  show(s);
  EXPECT_EQ(named("order-actions"), nullptr);
}

TEST_F(OrderView, ClicksOnPayCheckAndCancelCallTheirActions) {
  open({839, 1400}, pendingState());
  click(named("order-pay"));
  click(named("order-check"));
  click(named("order-cancel"));
  EXPECT_EQ(taps.pay, 1);
  EXPECT_EQ(taps.check, 1);
  EXPECT_EQ(taps.cancel, 1);
  // Disabled, they take no click.
  OrderPaymentViewState s = pendingState();
  s.canPay = s.canActOnOrder = false;
  s.statusReadRunning = true;
  show(s);
  click(named("order-pay"));
  click(named("order-check"));
  click(named("order-cancel"));
  EXPECT_EQ(taps.pay, 1);
  EXPECT_EQ(taps.check, 1);
  EXPECT_EQ(taps.cancel, 1);
}

TEST_F(OrderView, ClickingTheOrderNumberCopiesIt) {
  QGuiApplication::clipboard()->clear();
  open({839, 1400}, pendingState());
  click(named("order-trade-no"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("T100"));
  XbSnackBarMessenger* messenger = XbSnackBarMessenger::of(view);
  if (!messenger) messenger = brisel::childOfType<XbSnackBarMessenger>(&window->window);
  ASSERT_NE(messenger, nullptr);
  EXPECT_EQ(messenger->message(), QStringLiteral("订单号已复制"));
}

TEST_F(OrderView, TheStatusHintsFiveCases) {
  open({839, 1400}, pendingState());
  const struct {
    const char* what;
    std::function<void(OrderPaymentViewState&)> change;
    const char* hint;
  } cases[] = {
      {"offline",
       [](auto& s) {
         s.offline = true;
         s.statusUnconfirmed = s.statusErrorTransient = s.payAttempted = true;
       },
       "网络已断开，恢复后再核对订单。"},
      {"unconfirmed after paying, transient",
       [](auto& s) { s.statusUnconfirmed = s.payAttempted = s.statusErrorTransient = true; },
       "暂未确认，将在 5 秒后再检测。"},
      {"unconfirmed while processing, transient",
       [](auto& s) {
         s.order = order(100, XbOrderStatus::processing);
         s.statusUnconfirmed = s.statusErrorTransient = true;
       },
       "暂未确认，将在 5 秒后再检测。"},
      {"unconfirmed before paying, transient",
       [](auto& s) { s.statusUnconfirmed = s.statusErrorTransient = true; }, "订单状态尚未确认，请重新检测。"},
      {"unconfirmed, not transient", [](auto& s) { s.statusUnconfirmed = s.payAttempted = true; },
       "订单状态尚未确认，请重新检测。"},
      {"after paying", [](auto& s) { s.payAttempted = true; }, "每 5 秒自动检测，也可手动检测。"},
      {"processing", [](auto& s) { s.order = order(100, XbOrderStatus::processing); },
       "每 5 秒自动检测，也可手动检测。"},
      {"before paying", [](auto&) {}, "付款后返回此页，可检测订单状态。"},
  };
  for (const auto& c : cases) {
    OrderPaymentViewState s = pendingState();
    c.change(s);
    show(s);
    EXPECT_EQ(hint(), QString::fromUtf8(c.hint)) << c.what;
  }
}

TEST_F(OrderView, TheFrameTheLoadStatesAndTheBadge) {
  OrderPaymentViewState s;
  s.loading = true;
  open({839, 1000}, s);
  auto* async = brisel::childOfType<XbAsyncView>(view);
  ASSERT_NE(async, nullptr);
  EXPECT_EQ(async->state(), XbAsyncView::State::loading);
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("order-status-badge")), nullptr);
  EXPECT_TRUE(labelsIn(view).contains(QStringLiteral("订单详情")));

  s.loading = false;
  s.loadError = std::make_exception_ptr(std::runtime_error("socket closed"));
  show(s);
  async = brisel::childOfType<XbAsyncView>(view);
  EXPECT_EQ(async->state(), XbAsyncView::State::error);
  EXPECT_TRUE(labelsIn(async).contains(QStringLiteral("加载订单失败")));
  EXPECT_FALSE(labelsIn(async).contains(QStringLiteral("socket closed")));
  auto* retry = brisel::childOfType<XbErrorRetry>(async);
  ASSERT_NE(retry, nullptr);
  click(retry->retryButton());
  EXPECT_EQ(taps.retry, 1);
  // A panel error speaks its user message; with an order kept, still no badge.
  s.order = order(100);
  s.loadError = std::make_exception_ptr(XbUnauthorized("登录状态已变化，请重新打开订单。"));
  show(s);
  async = brisel::childOfType<XbAsyncView>(view);
  EXPECT_EQ(async->state(), XbAsyncView::State::error);
  EXPECT_EQ(view->findChild<QWidget*>(QStringLiteral("order-status-badge")), nullptr);

  s = {};
  s.reloading = true;
  s.loading = true;
  show(s);
  EXPECT_EQ(brisel::childOfType<XbAsyncView>(view)->state(), XbAsyncView::State::retrying);

  s = {};
  show(s);
  EXPECT_TRUE(labelsIn(view).contains(QStringLiteral("订单不存在")));

  s = pendingState();
  s.offline = true;
  show(s);
  EXPECT_NE(named("order-offline-note"), nullptr);
  QWidget* badge = view->findChild<QWidget*>(QStringLiteral("order-status-badge"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->accessibleName(), QStringLiteral("待支付"));
  s.order = order(100, XbOrderStatus::discounted);
  show(s);
  badge = view->findChild<QWidget*>(QStringLiteral("order-status-badge"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->accessibleName(), QStringLiteral("已折抵"));
  // The plan line, and a plan without a name.
  EXPECT_TRUE(labelsIn(view).contains(QStringLiteral("套餐内容")));
  s.order->summary.planName.reset();
  s.order->summary.period.reset();
  show(s);
  bool found = false;
  for (auto* text : brisel::childrenOfType<XbEmojiText>(view))
    found = found || text->text() == QStringLiteral("套餐订单 · 周期未知");
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvel::xboard
