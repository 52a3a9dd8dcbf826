// The shell with the real home and nodes tabs: the home tab's line card hands its group and
// line to the nodes tab, which shows that group.

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/routes/navigator_key.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/tabs/home/home_tab.h"
#include "korvel_app/xboard/shell/tabs/home/xb_home_cards.h"
#include "korvel_app/xboard/shell/tabs/nodes/tests/nodes_tab_fixture.h"
#include "korvel_app/xboard/shell/xboard_app_shell.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {
namespace {

using namespace nodestest;
using nodestest::group;
using Tab = XboardAppShell::ShellTab;

TEST(NodesShell, TheHomeLineCardShowsItsGroupOnTheNodesTab) {
  korvel::testing::ManualClock clock;
  xbtest::ManualFrames frames;
  AccountScript script;
  container::ProviderContainer container{{accountReadOverride(script)}, nullptr, &clock};
  TabHarness h{clock, container};
  brisel::BriselApp root{nullptr, nullptr};
  root.setAttribute(Qt::WA_DontShowOnScreen);
  root.setNavigatorKey(&brisel::rootNavigatorKey());
  const auto settle = [&] {
    for (int i = 0; i < 4; ++i) {
      clock.advance(0ms);
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  };

  h.signIn();
  container.read(bootstrapReadyProvider.notifier())->set(true);
  // The line in use runs through the first group into the second.
  models::Group proxy = group("Proxy", {"Auto", "Tokyo"});
  proxy.now = "Auto";
  h.setGroups({proxy, group("Auto", {"HK 1", "HK 2"})});

  HomeTab* home = nullptr;
  NodesTab* nodes = nullptr;
  XboardAppShell::Options options;
  options.pages.home = [&](XbHomeTabArgs args) -> QWidget* {
    HomeTab::Props props;
    props.onLogin = args.login;
    props.onTapToNodes = [show = args.showOnNodes](std::optional<std::string> g, std::optional<std::string> l) {
      show(QString::fromStdString(g.value_or("")), QString::fromStdString(l.value_or("")));
    };
    props.tunAvailable = false;
    home = new HomeTab(container, std::move(props));
    return home;
  };
  options.pages.nodes = [&](XbNodesTabArgs args) -> QWidget* {
    nodes = static_cast<NodesTab*>(makeXbNodesPage(container, std::move(args), clock));
    return nodes;
  };
  auto* shell = new XboardAppShell(container, std::move(options));
  root.setHome(shell);
  root.resize(1280, 800);
  root.show();
  settle();
  ASSERT_NE(home, nullptr);
  // The nodes tab is made when it first comes into view: the line card's tap makes it.
  EXPECT_EQ(nodes, nullptr);

  XbLineCard* line = home->lineCard();
  ASSERT_NE(line, nullptr);
  QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
  frames.advance(600ms);
  settle();
  EXPECT_EQ(shell->tab(), Tab::nodes);
  ASSERT_NE(nodes, nullptr);
  EXPECT_EQ(nodes->shownGroup(), "Auto");
  EXPECT_EQ(nodes->scrollTarget(), "HK 1");
  EXPECT_EQ(nodes->appliedFocusRevision(), 1);
  TabHarness::clearToast();
}

}  // namespace
}  // namespace korvel::xboard
