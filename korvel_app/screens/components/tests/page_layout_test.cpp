// Where scrolled content starts and ends, read from the scopes a page sits in.

#include <gtest/gtest.h>

#include <QApplication>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/screens/components/page_layout.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

// A body that reads the layout numbers whenever its scopes change.
class LayoutProbe final : public QWidget {
 public:
  LayoutProbe() : _watcher(new brisel::ScopeWatcher(this, [this] {
    header = headerExtentOf(*_watcher);
    top = topInsetOf(*_watcher);
    bottom = bottomInsetOf(*_watcher);
    damped = dampedTextScaleOf(*_watcher);
  })) {
    _watcher->refreshNow();
  }
  QSize sizeHint() const override { return {300, 200}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override { return 200; }

  double header = -1;
  double top = -1;
  double bottom = -1;
  double damped = -1;

 private:
  brisel::ScopeWatcher* _watcher;
};

brisel::BriselScaffold* scaffoldAround(LayoutProbe* probe) {
  auto* scaffold = new brisel::BriselScaffold;
  auto* bar = new brisel::ScaffoldBar(false);
  bar->setContent(new brisel::AppBar);
  scaffold->setBar(bar);
  scaffold->setBody(probe);
  return scaffold;
}

class PageLayoutTest : public ::testing::Test {
 protected:
  void show(QWidget* home) {
    root.setHome(home);
    root.setAttribute(Qt::WA_DontShowOnScreen);
    root.resize(1000, 700);
    root.show();
    processEventsUntil([] { return false; }, 30ms);
  }
  brisel::BriselApp root{nullptr, nullptr};
};

TEST_F(PageLayoutTest, APageStartsBelowItsBarAndASheetBelowItsToolBar) {
  auto* probe = new LayoutProbe;
  show(scaffoldAround(probe));
  EXPECT_EQ(probe->header, 72);
  EXPECT_EQ(probe->top, 84);
  EXPECT_EQ(probe->bottom, 0);
  EXPECT_EQ(probe->damped, 1);

  auto* inSheet = new LayoutProbe;
  brisel::showSheet(root.home(), scaffoldAround(inSheet));
  ASSERT_TRUE(processEventsUntil([&] { return inSheet->isVisible() && inSheet->top == 68; }, 2s));
  EXPECT_EQ(inSheet->header, 68);
}

TEST_F(PageLayoutTest, OutsideAnyScaffoldTheNumbersComeFromThePaddingAndTheTextScaleIsHalved) {
  auto* probe = new LayoutProbe;
  show(probe);
  EXPECT_EQ(probe->header, 72);
  EXPECT_EQ(probe->top, 84);
  root.setTextScale(1.4);
  ASSERT_TRUE(processEventsUntil([&] { return probe->damped != 1; }, 2s));
  EXPECT_NEAR(probe->damped, 1.2, 1e-9);
}

}  // namespace
}  // namespace korvel::screens
