// The error boundary: a page that throws while it is built or rebuilt gives way to the friendly
// view naming its tab, while a sibling boundary's page keeps working.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/scope.h"
#include "korvel_app/common/print.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/shell/widgets/xb_error_boundary.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

// The lines the logging sink writes while it lives.
struct LogCapture {
  LogCapture() {
    previous = common::commonPrint().setConsoleWriter([this](common::LogLevel, std::string_view line) {
      lines.emplace_back(line);
    });
  }
  ~LogCapture() { common::commonPrint().setConsoleWriter(previous); }
  bool has(const std::string& part) const {
    for (const std::string& line : lines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
  common::CommonPrint::ConsoleWriter previous;
};

const detail::XbErrorFallback* fallbackOf(const XbErrorBoundary* boundary) {
  return dynamic_cast<const detail::XbErrorFallback*>(boundary->fallback());
}

TEST(XbErrorBoundary, AThrowingPageShowsItsTabWhileTheSiblingWorks) {
  LogCapture log;
  xbtest::PanelWindow w({600, 400});
  int clicks = 0;
  auto* shop = new XbErrorBoundary(QStringLiteral("商店"), []() -> QWidget* { throw std::runtime_error("plans broke"); },
                                   w.page);
  auto* home = new XbErrorBoundary(QStringLiteral("首页"), [&] {
    auto* button = new QPushButton(QStringLiteral("连接"));
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    return button;
  }, w.page);
  shop->setGeometry(0, 0, 300, 400);
  home->setGeometry(300, 0, 300, 400);
  shop->show();
  home->show();

  EXPECT_EQ(shop->page(), nullptr);
  ASSERT_NE(fallbackOf(shop), nullptr);
  EXPECT_EQ(fallbackOf(shop)->headline(), QStringLiteral("「商店」出错了"));
  EXPECT_TRUE(shop->fallback()->isVisible());
  EXPECT_TRUE(log.has("plans broke")) << "the failure is logged";

  ASSERT_NE(home->page(), nullptr);
  EXPECT_EQ(home->fallback(), nullptr);
  QTest::mouseClick(home->page(), Qt::LeftButton, {}, home->page()->rect().center());
  EXPECT_EQ(clicks, 1);
}

TEST(XbErrorBoundary, AThrowOnRebuildReplacesThePageAndAWorkingRebuildBringsItBack) {
  xbtest::PanelWindow w;
  bool fails = false;
  auto* boundary = new XbErrorBoundary(QStringLiteral("我的"), [&]() -> QWidget* {
    if (fails) throw std::logic_error("account card");
    return new QLabel(QStringLiteral("账号"));
  }, w.page);
  boundary->resize(300, 300);
  boundary->show();
  QPointer<QWidget> first = boundary->page();
  ASSERT_TRUE(first);

  fails = true;
  boundary->rebuild();
  EXPECT_TRUE(first.isNull()) << "the old page is gone";
  EXPECT_EQ(boundary->page(), nullptr);
  ASSERT_NE(fallbackOf(boundary), nullptr);
  EXPECT_EQ(fallbackOf(boundary)->headline(), QStringLiteral("「我的」出错了"));
  EXPECT_TRUE(boundary->fallback()->isVisible());

  fails = false;
  boundary->rebuild();
  EXPECT_EQ(boundary->fallback(), nullptr);
  ASSERT_NE(boundary->page(), nullptr);
  EXPECT_TRUE(boundary->page()->isVisible());
}

TEST(XbErrorBoundary, TheFallbackReadsTheNearestLabelAndRefreshesOnlyWhenItChanges) {
  xbtest::PanelWindow w;
  // Outside every boundary.
  QWidget* loose = XbErrorBoundary::friendlyErrorWidgetBuilder(nullptr);
  loose->setParent(w.page);
  auto* bare = dynamic_cast<detail::XbErrorFallback*>(loose);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->headline(), QStringLiteral("页面出错了"));
  // The watcher has no meta-object of its own: findChild would take any child object for it.
  const auto* bareWatcher = brisel::childOfType<brisel::ScopeWatcher>(bare);
  ASSERT_NE(bareWatcher, nullptr);
  EXPECT_EQ(bareWatcher->refreshCount(), 1);

  auto* boundary = new XbErrorBoundary(QStringLiteral("节点"), []() -> QWidget* { throw 42; }, w.page);
  boundary->show();
  auto* view = const_cast<detail::XbErrorFallback*>(fallbackOf(boundary));
  ASSERT_NE(view, nullptr) << "anything thrown counts";
  EXPECT_EQ(view->headline(), QStringLiteral("「节点」出错了"));
  brisel::ScopeWatcher* watcher = brisel::childOfType<brisel::ScopeWatcher>(view);
  ASSERT_NE(watcher, nullptr);
  ::korvel::testing::processEventsUntil([&] { return !watcher->isRefreshScheduled(); }, 1000ms);
  const int refreshes = watcher->refreshCount();
  boundary->setLabel(QStringLiteral("节点"));
  ::korvel::testing::processEventsUntil([] { return false; }, 10ms);
  EXPECT_EQ(watcher->refreshCount(), refreshes) << "the same label";
  boundary->setLabel(QStringLiteral("设置"));
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return view->headline() == QStringLiteral("「设置」出错了"); },
                                                    1000ms));
  EXPECT_EQ(watcher->refreshCount(), refreshes + 1);
}

TEST(XbErrorBoundary, TellsTheBuildOnceForTheFirstBoundary) {
  LogCapture log;
  const bool before = XbErrorBoundary::versionAnnounced();
  xbtest::PanelWindow w;
  new XbErrorBoundary(QStringLiteral("首页"), [] { return new QWidget; }, w.page);
  new XbErrorBoundary(QStringLiteral("节点"), [] { return new QWidget; }, w.page);
  EXPECT_TRUE(XbErrorBoundary::versionAnnounced());
  int lines = 0;
  for (const std::string& line : log.lines) lines += line.find("[XB-VERSION] " + xbBuildLabel().toStdString()) != std::string::npos;
  // Whichever test made the first boundary, the line is written once and never again.
  EXPECT_EQ(lines, before ? 0 : 1);
}

}  // namespace
}  // namespace korvel::xboard
