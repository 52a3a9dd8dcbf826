// The panel's state switch and its loading, refresh, failure and empty views.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QWidget>

#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_states.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using xbtest::ManualFrames;
using xbtest::PanelWindow;

// Widgets of type T below `root`; the kit's widgets have no meta-object to find them by.
template <class T>
int countOf(QWidget* root) {
  int n = 0;
  for (QWidget* child : root->findChildren<QWidget*>()) n += dynamic_cast<T*>(child) != nullptr;
  return n;
}

std::exception_ptr serverError(int status) { return std::make_exception_ptr(XbServer("服务器繁忙", status)); }

TEST(XbAsyncView, ShowsTheFirstStateThatHolds) {
  auto marked = [](const char* name) {
    return [name] {
      auto* w = new QWidget;
      w->setObjectName(name);
      return w;
    };
  };
  const struct {
    const char* name;
    XbAsyncView::Props props;
    XbAsyncView::State state;
  } cases[] = {
      {"retrying over loading", {.loading = true, .retrying = true, .skeletonKind = XbSkeletonKind::list},
       XbAsyncView::State::retrying},
      {"loading over error", {.loading = true, .error = serverError(503)}, XbAsyncView::State::loading},
      {"error", {.error = serverError(503)}, XbAsyncView::State::error},
      {"data", {.builder = marked("data")}, XbAsyncView::State::data},
  };
  for (const auto& c : cases) EXPECT_EQ(XbAsyncView::stateOf(c.props), c.state) << c.name;

  PanelWindow w;
  // Loading with its own view and a skeleton kind shows the view.
  XbAsyncView view({.loading = true, .loadingView = marked("own"), .skeletonKind = XbSkeletonKind::list}, w.page);
  EXPECT_EQ(view.content()->objectName(), QStringLiteral("own"));
  view.setProps({.loading = true, .skeletonKind = XbSkeletonKind::list});
  EXPECT_NE(dynamic_cast<QScrollArea*>(view.content()), nullptr);
  EXPECT_EQ(countOf<XbSkeletonBar>(view.content()), 5 * 4);
  view.setProps({.retrying = true});
  EXPECT_EQ(countOf<XbSyncBanner>(view.content()), 1);
}

TEST(XbAsyncView, NeverShowsARawFailure) {
  const QString fallback = QStringLiteral("加载订单失败");
  EXPECT_EQ(XbAsyncView::errorMessageOf(serverError(503), fallback), QStringLiteral("服务器繁忙"));
  EXPECT_EQ(XbAsyncView::errorMessageOf(std::make_exception_ptr(std::runtime_error("socket 7 reset")), fallback),
            fallback);
  PanelWindow w;
  int retries = 0;
  XbAsyncView view({.error = std::make_exception_ptr(std::runtime_error("socket 7 reset")),
                    .onRetry = [&] { ++retries; },
                    .errorText = fallback},
                   w.page);
  view.setGeometry(w.window.rect());
  auto* failure = dynamic_cast<XbErrorRetry*>(view.content());
  ASSERT_NE(failure, nullptr);
  EXPECT_EQ(failure->message(), fallback);
  QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
  EXPECT_EQ(retries, 1);
}

TEST(XbAsyncView, CrossFadesOnlyOnAChangeOfStateAndNotUnderReducedMotion) {
  ManualFrames frames;
  PanelWindow w;
  XbAsyncView view({.loading = true}, w.page, &frames.frames);
  view.setGeometry(w.window.rect());
  view.show();
  view.setProps({.builder = [] { return new QWidget; }});
  EXPECT_TRUE(view.isFading());
  frames.advance(std::chrono::milliseconds(140));
  EXPECT_TRUE(view.isFading());
  EXPECT_GT(view.fadeValue(), 0.0);
  EXPECT_LT(view.fadeValue(), 1.0);
  frames.advance(std::chrono::milliseconds(160));
  EXPECT_FALSE(view.isFading());
  EXPECT_EQ(view.fadeValue(), 1.0);
  // New data within the same state: no fade.
  view.setProps({.builder = [] { return new QWidget; }});
  EXPECT_FALSE(view.isFading());

  frames.frames.setReducedMotion(true);
  view.setProps({.loading = true});
  EXPECT_FALSE(view.isFading());
  EXPECT_EQ(view.fadeValue(), 1.0);
  frames.frames.setReducedMotion(false);
}

TEST(XbSkeletonBar, ClampsItsWidthFactor) {
  PanelWindow w;
  const struct {
    double factor;
    double width;
  } cases[] = {{1.3, 300}, {-0.2, 0}, {0.5, 150}};
  for (const auto& c : cases) {
    XbSkeletonBar bar(c.factor, 12, 6, w.page);
    bar.setGeometry(0, 0, 300, 12);
    EXPECT_EQ(bar.barRect().width(), c.width) << c.factor;
    EXPECT_EQ(bar.barRect().left(), 0);
  }
}

TEST(XbShimmerTicker, OneTickerRepaintsEveryVisibleBarAndSpinnerEachAtItsOwnPhase) {
  PanelWindow w;
  XbShimmerTicker& ticker = XbShimmerTicker::instance();
  const int before = ticker.memberCount();
  auto* first = new XbSkeletonBar(1, 12, 6, w.page);
  QTest::qWait(30);
  auto* second = new XbSkeletonBar(1, 12, 6, w.page);
  auto* spinner = new XbSpinner(kXbAmber, 14, 2.2, w.page);
  auto* hidden = new XbSpinner(kXbAmber, 14, 2.2, w.page);
  for (QWidget* m : {static_cast<QWidget*>(first), static_cast<QWidget*>(second), static_cast<QWidget*>(spinner)})
    m->show();
  hidden->hide();
  EXPECT_EQ(ticker.memberCount(), before + 4);
  EXPECT_TRUE(ticker.isTicking());
  EXPECT_EQ(ticker.tick(), 3);
  EXPECT_NE(first->phase(), second->phase());
  delete first;
  delete second;
  delete spinner;
  delete hidden;
  EXPECT_EQ(ticker.memberCount(), before);
}

// Off screen nothing wakes the process: not a tab hidden with its skeleton, nor a spinner kept
// hidden in its button until a request runs. The frames come back with the first one shown.
TEST(XbShimmerTicker, TakesNoFrameWhileNoMemberIsVisible) {
  ManualFrames frames;
  PanelWindow w;
  XbShimmerTicker& ticker = XbShimmerTicker::instance();
  ASSERT_EQ(ticker.memberCount(), 0);
  auto* tab = new QWidget(w.page);
  auto* bar = new XbSkeletonBar(1, 12, 6, tab);
  auto* idle = new XbSpinner(kXbAmber, 14, 2.2, w.page);
  idle->hide();
  tab->show();
  const auto wakes = [&] { return frames.clock.firedTimerCount(); };
  frames.advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(ticker.isTicking());
  const struct {
    const char* step;
    std::function<void()> change;
    bool ticking;
  } steps[] = {
      {"the tab hidden", [&] { tab->hide(); }, false},
      {"the tab shown again", [&] { tab->show(); }, true},
      {"the idle spinner shown beside it", [&] { idle->show(); }, true},
      {"both hidden", [&] { tab->hide(), idle->hide(); }, false},
      {"the spinner shown alone", [&] { idle->show(); }, true},
      {"the spinner hidden, then its window", [&] { idle->hide(), w.window.hide(), tab->show(); }, false},
      {"the window shown", [&] { w.window.show(); }, true},
  };
  for (const auto& step : steps) {
    step.change();
    // One frame to find every member off screen; from then on none.
    frames.advance(std::chrono::milliseconds(32));
    const std::size_t before = wakes();
    frames.advance(std::chrono::seconds(1));
    EXPECT_EQ(ticker.isTicking(), step.ticking) << step.step;
    if (step.ticking)
      EXPECT_GT(wakes(), before + 30) << step.step;
    else
      EXPECT_EQ(wakes(), before) << step.step;
  }
  delete bar;
  delete idle;
  delete tab;
  EXPECT_EQ(ticker.memberCount(), 0);
}

TEST(XbSkeletonBar, HoldsStillUnderReducedMotion) {
  ManualFrames frames;
  PanelWindow w;
  XbSkeletonBar bar(1, 12, 6, w.page);
  frames.advance(std::chrono::milliseconds(350));
  EXPECT_NEAR(bar.phase(), 0.25, 0.02);
  frames.frames.setReducedMotion(true);
  EXPECT_EQ(bar.phase(), 0.5);
  frames.advance(std::chrono::milliseconds(350));
  EXPECT_EQ(bar.phase(), 0.5);
}

TEST(XbSyncBanner, SpansTheWidthBelow840AndFitsItsContentFrom840) {
  PanelWindow w({1000, 300});
  XbSyncBanner banner(QStringLiteral("正在刷新服务，请稍候…"), w.page);
  banner.resize(839, banner.heightForWidth(839));
  EXPECT_EQ(banner.bannerRect().width(), 839);
  EXPECT_EQ(banner.bannerRect().left(), 0);
  banner.resize(840, banner.heightForWidth(840));
  EXPECT_LT(banner.bannerRect().width(), 400);
  EXPECT_NEAR(banner.bannerRect().center().x(), 420, 0.5);
}

TEST(XbEmptyState, ShowsTheSecondaryActionOnlyBesideAPrimaryOne) {
  PanelWindow w;
  int actions = 0;
  int secondaries = 0;
  XbEmptyState lone({.title = QStringLiteral("暂无返佣记录"),
                     .secondaryLabel = QStringLiteral("刷新"),
                     .onSecondary = [&] { ++secondaries; }},
                    w.page);
  EXPECT_EQ(lone.actionButton(), nullptr);
  EXPECT_EQ(lone.secondaryButton(), nullptr);
  XbEmptyState both({.title = QStringLiteral("请先登录"),
                     .message = QStringLiteral("登录后查看使用教程。"),
                     .actionLabel = QStringLiteral("去登录"),
                     .onAction = [&] { ++actions; },
                     .secondaryLabel = QStringLiteral("刷新"),
                     .onSecondary = [&] { ++secondaries; }},
                    w.page);
  both.setGeometry(w.window.rect());
  both.show();
  ASSERT_NE(both.actionButton(), nullptr);
  ASSERT_NE(both.secondaryButton(), nullptr);
  QTest::mouseClick(both.actionButton(), Qt::LeftButton);
  QTest::mouseClick(both.secondaryButton(), Qt::LeftButton);
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(secondaries, 1);
}

// Pixels of `image` within `area` close to `colour`.
int pixelsNear(const QImage& image, QRect area, brisel::Color colour) {
  const QColor want = colour.toQColor();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 40;
    }
  return n;
}

// The failure view draws its cloud-off mark in the secondary text colour above the message, and
// its retry button a refresh icon before the label in the primary.
TEST(XbErrorRetry, DrawsTheCloudOffMarkAndARefreshIconOnItsButton) {
  PanelWindow w;
  int retries = 0;
  auto* failure = new XbErrorRetry(QStringLiteral("加载订单失败"), [&] { ++retries; }, w.page);
  failure->setGeometry(w.page->rect());
  failure->show();
  QCoreApplication::processEvents();
  const QImage picture = failure->grab().toImage();
  const QRect button = failure->retryButton()->geometry();
  // The mark: centred above the message, which is in the primary text colour.
  const QRect mark(failure->width() / 2 - 20, 0, 40, button.top());
  EXPECT_GT(pixelsNear(picture, mark, XbTokens::light.textSecondary), 20);
  const QImage face = failure->retryButton()->grab().toImage();
  EXPECT_GT(pixelsNear(face, QRect(16, face.height() / 2 - 9, 18, 18), kXbDefaultBrand), 10);
  QTest::mouseClick(failure->retryButton(), Qt::LeftButton);
  EXPECT_EQ(retries, 1);
}

// The empty state fills its space with the content centred, and scrolls when it is taller.
TEST(XbEmptyState, CentresItsContentAndScrollsWhenTallerThanItsSpace) {
  for (const int height : {700, 220}) {
    PanelWindow w({400, height});
    auto* empty = new XbEmptyState({.icon = glyphs::lock(),
                                    .title = QStringLiteral("登录已过期"),
                                    .message = QStringLiteral("请重新登录后同步线路。"),
                                    .actionLabel = QStringLiteral("去登录"),
                                    .onAction = [] {},
                                    .secondaryLabel = QStringLiteral("刷新")},
                                   w.page);
    empty->setGeometry(w.page->rect());
    empty->show();
    QCoreApplication::processEvents();
    QScrollBar* bar = empty->scrollArea()->verticalScrollBar();
    if (height == 700) {
      EXPECT_EQ(bar->maximum(), 0);
      const QPoint button = empty->secondaryButton()->mapTo(empty, QPoint(0, 0));
      EXPECT_LT(button.y() + empty->secondaryButton()->height(), height - 100) << "centred, not at the foot";
      continue;
    }
    ASSERT_GT(bar->maximum(), 0);
    const QPoint inside(200, 100);
    QWheelEvent wheel(inside, empty->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(empty->scrollArea()->viewport(), &wheel);
    EXPECT_GT(bar->value(), 0);
  }
}

}  // namespace
}  // namespace korvel::xboard
