// The panel's page frame, list cards and rows, choice tiles, tags, fitted text and the
// pull-to-refresh view, driven with real input events.

#include <gtest/gtest.h>

#include <QLayout>
#include <QPointer>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/input_decoration_theme.h"
#include "brisel_ui/theme/measure.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/shell/emoji_pattern.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

using xbtest::PanelWindow;

TEST(XbBrandScaffold, LimitsItsBodyTo760From600WideUnlessGivenAWidth) {
  const struct {
    std::optional<double> maxWidth;
    int window;
    int body;
  } cases[] = {{std::nullopt, 599, 599},
               {std::nullopt, 600, 600},
               {std::nullopt, 1000, 760},
               {1000.0, 1200, 1000},
               {XbBrandScaffold::kUnlimited, 1200, 1200}};
  for (const auto& c : cases) {
    PanelWindow w({c.window, 500});
    auto* scaffold = new XbBrandScaffold({.title = QStringLiteral("订单"), .maxWidth = c.maxWidth}, w.page);
    scaffold->setGeometry(0, 0, c.window, 500);
    scaffold->show();
    EXPECT_EQ(scaffold->bodyRect().width(), c.body) << c.window;
    EXPECT_EQ(scaffold->bodyRect().center().x(), (c.window - 1) / 2) << c.window;
  }
}

// A page pushed over another is led by the way back, which a click takes; the first page has none.
TEST(XbBrandScaffold, APagePushedOverAnotherGoesBackByItsArrow) {
  PanelWindow w({800, 500});
  auto* home = new XbBrandScaffold({.title = QStringLiteral("首页")});
  auto* navigator = new brisel::Navigator(home, w.page);
  navigator->setGeometry(0, 0, 800, 500);
  navigator->show();
  EXPECT_FALSE(home->backButton()->isVisible());

  auto* page = new XbBrandScaffold({.title = QStringLiteral("关于")});
  QPointer<XbBrandScaffold> pushed(page);
  bool popped = false;
  korvel::async::detach([](QWidget* context, QWidget* page, bool* popped) -> QCoro::Task<> {
    auto pushing = pushXbPage(context, page, kXbDefaultBrand);
    co_await std::move(pushing);
    *popped = true;
  }(home, page, &popped));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return pushed && pushed->backButton()->isVisible(); }, 5s));
  QWidget* back = pushed->backButton();
  EXPECT_EQ(back->accessibleName(), QStringLiteral("返回"));
  QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return popped; }, 5s));
  EXPECT_EQ(navigator->depth(), 1);
}

TEST(XbListCard, PartsItsRowsWithDividersBetweenThemOnly) {
  PanelWindow w;
  for (const auto& [rows, dividers] : {std::pair{1, 0}, {3, 2}, {0, 0}}) {
    std::vector<QWidget*> children;
    for (int i = 0; i < rows; ++i) children.push_back(new XbListRow({.title = QStringLiteral("行")}));
    XbListCard card(children, w.page);
    EXPECT_EQ(card.dividerCount(), dividers) << rows;
  }
}

TEST(XbListRow, ShowsOneTrailingPartAndCallsItsTapOnAClick) {
  PanelWindow w;
  const struct {
    const char* name;
    bool trailing;
    bool text;
    bool chevron;
    XbListRow::Trailing kind;
  } cases[] = {{"both", true, true, true, XbListRow::Trailing::component},
               {"text over chevron", false, true, true, XbListRow::Trailing::text},
               {"chevron", false, false, true, XbListRow::Trailing::chevron},
               {"none", false, false, false, XbListRow::Trailing::none}};
  for (const auto& c : cases) {
    XbListRow row({.title = QStringLiteral("设置"),
                   .trailing = c.trailing ? new QWidget : nullptr,
                   .trailingText = c.text ? std::optional<QString>(QStringLiteral("深色")) : std::nullopt,
                   .showChevron = c.chevron},
                  w.page);
    EXPECT_EQ(row.trailingKind(), c.kind) << c.name;
    EXPECT_EQ(row.trailingPart() != nullptr, c.kind != XbListRow::Trailing::none) << c.name;
  }
  int taps = 0;
  auto* row = new XbListRow({.title = QStringLiteral("退出登录"), .onTap = [&] { ++taps; }, .destructive = true},
                            w.page);
  row->setGeometry(0, 0, 300, 50);
  row->show();
  // On its title, which lets the click through.
  xbtest::clickAt(w.window, row->mapTo(&w.window, QPoint(80, 25)));
  EXPECT_EQ(taps, 1);
  brisel::ScopeWatcher watcher(row, [] {});
  EXPECT_EQ(row->inkColor(), brisel::Theme::colorSchemeOf(watcher).error);
}

TEST(XbSelectableOption, AClickSelectsAndTheFloatingBadgeStaysInsideAtAnyTextScale) {
  xbtest::ManualFrames frames;
  for (const double scale : {1.0, 1.5, 2.0}) {
    PanelWindow w;
    new brisel::MeasureScope(w.page, std::make_shared<brisel::Measure>(scale));
    auto* host = new QWidget(w.page);
    host->setGeometry(w.page->rect());
    host->show();
    XbSelectableOption* option = nullptr;
    option = new XbSelectableOption(
        {.onTap = [&] { option->setSelected(!option->isSelected()); }, .badge = QStringLiteral("省20%")}, host);
    QCoreApplication::processEvents();
    option->setGeometry(20, 20, 160, option->sizeHint().height());
    option->show();
    const QRectF badge = *option->badgeRect();
    EXPECT_GE(badge.top(), 0) << scale;
    EXPECT_LT(badge.top(), option->boxRect().top()) << scale;
    EXPECT_GT(badge.bottom(), option->boxRect().top()) << scale;
    EXPECT_EQ(option->borderColor(), XbTokens::light.border);
    // A click on the transparent part above the box still reaches the option.
    xbtest::clickAt(w.window, option->mapTo(&w.window, QPoint(10, 2)));
    EXPECT_TRUE(option->isSelected()) << scale;
    // Fill and border move over 150 ms.
    EXPECT_EQ(option->borderColor(), XbTokens::light.border);
    frames.advance(std::chrono::milliseconds(80));
    EXPECT_NE(option->borderColor(), XbTokens::light.border);
    EXPECT_NE(option->borderColor(), kXbDefaultBrand);
    frames.advance(std::chrono::milliseconds(120));
    EXPECT_EQ(option->borderColor(), kXbDefaultBrand);
    EXPECT_EQ(option->fillColor(), brisel::Color::alphaBlend(kXbDefaultBrand.withOpacity(0.07), XbTokens::light.card));
  }
  PanelWindow w;
  XbSelectableOption inlined({.badge = QStringLiteral("推荐"), .inlineBadge = true}, w.page);
  inlined.setGeometry(0, 0, 160, inlined.sizeHint().height());
  EXPECT_GE(inlined.badgeRect()->top(), inlined.boxRect().top());
  XbSelectableOption plain({}, w.page);
  EXPECT_FALSE(plain.badgeRect());
  // Side by side, an inline option without a badge keeps the pill's row: their texts start level.
  auto* badged = new QWidget;
  auto* bare = new QWidget;
  XbSelectableOption withBadge({.child = badged, .badge = QStringLiteral("省 9%"), .inlineBadge = true}, w.page);
  XbSelectableOption withoutBadge({.child = bare, .inlineBadge = true}, w.page);
  withBadge.setGeometry(0, 0, 160, 110);
  withoutBadge.setGeometry(170, 0, 160, 110);
  EXPECT_FALSE(withoutBadge.badgeRect());
  EXPECT_EQ(bare->y(), badged->y());
  EXPECT_EQ(withoutBadge.sizeHint().height(), withBadge.sizeHint().height());
  // Under reduced motion the change is immediate.
  frames.frames.setReducedMotion(true);
  plain.setSelected(true);
  EXPECT_EQ(plain.borderColor(), kXbDefaultBrand);
  frames.frames.setReducedMotion(false);
}

TEST(XbTag, TakesThePrimaryWithoutAColour) {
  PanelWindow w;
  XbTag brand(QStringLiteral("热门"), std::nullopt, w.page);
  XbTag green(QStringLiteral("可用"), kXbGreen, w.page);
  EXPECT_EQ(brand.color(), kXbDefaultBrand);
  EXPECT_EQ(green.color(), kXbGreen);
}

TEST(XbFitText, ShrinksToFitButNeverGrows) {
  PanelWindow w;
  brisel::TextStyle style;
  style.fontSize = 28;
  XbFitText text(QStringLiteral("¥128.00"), style, Qt::AlignLeft, w.page);
  const QSize natural = text.sizeHint();
  text.resize(natural.width() / 2, natural.height());
  EXPECT_NEAR(text.fitScale(), 0.5, 0.02);
  text.resize(natural.width() * 2, natural.height() * 2);
  EXPECT_EQ(text.fitScale(), 1);
}

// Only the text's own breaks make lines, at most two; a long line shrinks instead of wrapping.
TEST(XbFitText, ShowsAtMostTwoOfItsOwnLinesWithoutWrapping) {
  PanelWindow w;
  brisel::TextStyle style;
  style.fontSize = 20;
  const struct {
    QString text;
    QStringList lines;
  } cases[] = {
      {QStringLiteral("¥128.00"), {QStringLiteral("¥128.00")}},
      {QStringLiteral("¥128.00\n/月"), {QStringLiteral("¥128.00"), QStringLiteral("/月")}},
      {QStringLiteral("一\n二\n三"), {QStringLiteral("一"), QStringLiteral("二")}},
      {QStringLiteral("一段很长很长很长很长很长很长很长很长很长很长的价格说明"),
       {QStringLiteral("一段很长很长很长很长很长很长很长很长很长很长的价格说明")}},
  };
  for (const auto& c : cases) {
    XbFitText text({.text = c.text, .style = style}, w.page);
    EXPECT_EQ(text.lines(), c.lines) << c.text.toStdString();
    text.resize(60, 200);
    EXPECT_LE(text.fitScale(), 1) << c.text.toStdString();
  }
}

// A span keeps the styles of its runs; a plain text draws its emoji in the emoji family.
TEST(XbFitText, DrawsASpanInItsStylesAndEmojiInTheEmojiFamily) {
  PanelWindow w;
  brisel::TextStyle base;
  base.fontSize = 14;
  brisel::TextStyle big;
  big.fontSize = 28;
  XbFitText rich({.span = brisel::TextSpan{.children = {{.text = QStringLiteral("¥"), .style = base},
                                                        {.text = QStringLiteral("128"), .style = big}}},
                  .style = base},
                 w.page);
  ASSERT_EQ(rich.runs().size(), 2u);
  EXPECT_EQ(rich.runs()[1].style.fontSize, 28);
  EXPECT_EQ(rich.lines(), QStringList{QStringLiteral("¥128")});

  XbFitText flagged({.text = QStringLiteral("套餐\U0001F1EF\U0001F1F5"), .style = base}, w.page);
  ASSERT_EQ(flagged.runs().size(), 2u);
  EXPECT_NE(flagged.runs()[0].style.fontFamily, shell::emojiFontFamily());
  EXPECT_EQ(flagged.runs()[1].style.fontFamily, shell::emojiFontFamily());
}

TEST(XbKeyboardLift, IsTheHeightOfTheKeyboardWithinTheWindow) {
  const struct {
    QRectF keyboard;
    double lift;
  } cases[] = {{QRectF(0, 400, 400, 200), 200}, {QRectF(0, 500, 400, 300), 100}, {QRectF(0, 600, 400, 200), 0}, {QRectF(), 0}};
  for (const auto& c : cases) EXPECT_EQ(xbKeyboardLift(QSizeF(400, 600), c.keyboard), c.lift) << c.keyboard.y();
}

// Inside the sheet body inputs are outlined in the border colour at 1.5 and keep the panel
// theme's other settings; the body is lifted clear of the on-screen keyboard and back.
TEST(XbSheetScaffold, OutlinesItsInputsAndLiftsAboveTheKeyboard) {
  PanelWindow w({400, 600});
  auto* field = new QWidget;
  auto* sheet = new XbSheetScaffold({.title = QStringLiteral("登录"), .subtitle = QStringLiteral("使用邮箱登录"),
                                     .children = {field}},
                                    w.page);
  sheet->setGeometry(w.page->rect());
  sheet->show();
  QCoreApplication::processEvents();
  {
    brisel::ScopeWatcher watcher(field, [] {});
    const brisel::InputDecorationThemeData& inputs = brisel::InputDecorationTheme::of(watcher);
    const brisel::InputBorder outline = brisel::AppInputBorder{{XbTokens::light.border, 1.5, -1}, 16};
    EXPECT_EQ(inputs.border, outline);
    EXPECT_EQ(inputs.enabledBorder, outline);
    const brisel::InputBorder focused = brisel::AppInputBorder{{kXbDefaultBrand, 1.8, -1}, 16};
    EXPECT_EQ(inputs.focusedBorder, focused);
    EXPECT_EQ(inputs.fillColor, XbTokens::light.muted);
  }
  QWidget* body = sheet->findChild<QScrollArea*>()->widget();
  EXPECT_EQ(body->layout()->contentsMargins().bottom(), 24);
  sheet->keyboard()->keyboardChanged(QRectF(0, 380, 400, 220));
  EXPECT_EQ(body->layout()->contentsMargins().bottom(), 24 + 220);
  sheet->keyboard()->keyboardChanged(QRectF());
  EXPECT_EQ(body->layout()->contentsMargins().bottom(), 24);
}

TEST(XbScreenTitle, SetsTheTitleStyleOnTheTextWithItsSpacing) {
  PanelWindow w;
  XbScreenTitle title(QStringLiteral("选择线路"), w.page);
  EXPECT_EQ(title.contentsMargins(), QMargins(4, 8, 4, 12));
  EXPECT_EQ(title.textStyle().fontSize, 20);
  EXPECT_EQ(title.textStyle().fontWeight, 700);
  EXPECT_EQ(title.textStyle().letterSpacing, -0.4);
  EXPECT_EQ(title.textStyle().color, XbTokens::light.textPrimary);
}

// A list that refreshes on a pull; each refresh waits until the test lets it finish.
struct PullFixture {
  PullFixture() {
    auto* list = new QListWidget;
    for (int i = 0; i < 40; ++i) list->addItem(QStringLiteral("订单 %1").arg(i));
    pull = new XbPullToRefresh(list, [this]() -> QCoro::Task<void> {
      ++refreshes;
      co_await *done;
    }, w.page);
    pull->setGeometry(w.page->rect());
    pull->show();
  }
  QWidget* viewport() const { return pull->view()->viewport(); }
  PanelWindow w;
  XbPullToRefresh* pull;
  int refreshes = 0;
  std::shared_ptr<async::Completer<void>> done = std::make_shared<async::Completer<void>>();
};

TEST(XbPullToRefresh, ADragPastTheTopRefreshesOnceAndShowsProgressUntilDone) {
  PullFixture f;
  QWidget* v = f.viewport();
  QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseMove(v, QPoint(100, 60));
  EXPECT_EQ(f.pull->pull(), 40);
  QTest::mouseMove(v, QPoint(100, 120));
  QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(100, 120));
  async::drainMicrotasks();
  EXPECT_EQ(f.refreshes, 1);
  EXPECT_TRUE(f.pull->isRefreshing());
  EXPECT_TRUE(f.pull->spinner()->isVisible());
  // Another pull while it runs starts nothing.
  QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseMove(v, QPoint(100, 150));
  QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(100, 150));
  EXPECT_EQ(f.refreshes, 1);
  f.done->complete();
  async::drainMicrotasks();
  EXPECT_FALSE(f.pull->isRefreshing());
  EXPECT_FALSE(f.pull->spinner()->isVisible());

  // A short drag, and a drag away from the top, refresh nothing.
  QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseMove(v, QPoint(100, 50));
  QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(100, 50));
  f.pull->view()->verticalScrollBar()->setValue(5);
  QTest::mousePress(v, Qt::LeftButton, {}, QPoint(100, 20));
  QTest::mouseMove(v, QPoint(100, 200));
  QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(100, 200));
  EXPECT_EQ(f.refreshes, 1);
}

TEST(XbPullToRefresh, WheelingUpPastTheTopRefreshesOnce) {
  PullFixture f;
  QWidget* v = f.viewport();
  auto wheelUp = [&](int pixels) {
    QWheelEvent event(QPointF(100, 100), v->mapToGlobal(QPointF(100, 100)), QPoint(0, pixels), QPoint(0, pixels),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v, &event);
  };
  wheelUp(30);
  EXPECT_EQ(f.refreshes, 0);
  wheelUp(30);
  wheelUp(30);
  wheelUp(30);
  async::drainMicrotasks();
  EXPECT_EQ(f.refreshes, 1);
  f.done->complete();
  async::drainMicrotasks();
  EXPECT_FALSE(f.pull->isRefreshing());
}

}  // namespace
}  // namespace korvel::xboard
