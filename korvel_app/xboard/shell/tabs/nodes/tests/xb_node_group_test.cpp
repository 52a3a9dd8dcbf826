// The group view driven by real mouse events: the delay read-out of a node, the rows with
// their choice and check mark by group kind, the virtual list with its centred focus scroll,
// and the group test with the cooldown all groups share.

#include "korvel_app/xboard/shell/tabs/nodes/xb_node_group.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/xboard/shell/tabs/nodes/tests/node_test_support.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_toast.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using core::CoreErrorCode;
using detail::DelayText;
using models::GroupType;
using nodestest::group;
using nodestest::numbered;

struct NodeGroupView : nodestest::NodesFixture {
  std::unique_ptr<xbtest::PanelWindow> w;
  void SetUp() override {
    detail::resetGroupDelayCooldown();
    w = std::make_unique<xbtest::PanelWindow>(QSize(900, 700));
    signIn();
  }
  void TearDown() override {
    if (QWidget* toast = XbCenterToast::current()) delete toast;
    w.reset();
    // The cooldown counts on this test's clock, which goes with it.
    detail::resetGroupDelayCooldown();
  }
  QString toast() const { return XbCenterToast::current() ? XbCenterToast::current()->accessibleName() : QString(); }

  XbNodeGroup* view(XbNodeGroup::Props props, QSize size = {600, 560}) {
    auto* v = new XbNodeGroup(container, std::move(props), w->page);
    v->setGeometry(QRect(QPoint(20, 20), size));
    v->show();
    settle();
    v->layoutNow();
    settle();
    return v;
  }
  XbNodeGroup::Props propsOf(const models::Group& g, int columns = 1, bool action = false) {
    setGroups({g});
    return {.group = toGroupSummary(g), .columns = columns, .showDelayAction = action};
  }
  static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
  void setAppDelay(const std::string& name, std::int64_t value) {
    container.read(providers::delayDataSourceProvider.notifier())
        ->applyDelays({models::Delay{.name = name, .url = defaultUrl(), .value = value}});
    settle();
  }
};

// ---- the delay read-out ----

TEST_F(NodeGroupView, TheReadOutShowsTheMeasuredMillisecondsInTheirColourOrWhatIsGoingOn) {
  XbNodeGroup* v = view(propsOf(group("Proxy", GroupType::Selector, {"Tokyo"})));
  DelayText* delay = v->nodeRowOf("Tokyo")->delayText();
  const std::string key = defaultUrl() + '\0' + "Tokyo";
  const auto pending = container.read(providers::pendingDelayTestsProvider.notifier());
  const auto measuring = container.read(xbMeasuringNodesProvider.notifier());
  const struct {
    const char* name;
    std::function<void()> arrange;
    DelayText::Look look;
    QString text;
    QColor color;
  } cases[] = {
      {"never tested", [] {}, DelayText::Look::bolt, "", {}},
      {"slow", [&] { setAppDelay("Tokyo", 1203); }, DelayText::Look::value, "1203 ms", QColor(0xFFC57F0A)},
      {"fast", [&] { setAppDelay("Tokyo", 480); }, DelayText::Look::value, "480 ms", QColor(0xFF4CAF50)},
      {"599 is still green", [&] { setAppDelay("Tokyo", 599); }, DelayText::Look::value, "599 ms", QColor(0xFF4CAF50)},
      {"failed", [&] { setAppDelay("Tokyo", -1); }, DelayText::Look::value, "超时", QColor(0xFFF44336)},
      {"queued in a test",
       [&] {
         pending->apply({.acquired = {key}});
         settle();
       },
       DelayText::Look::spinner, "", {}},
      {"the queue ends",
       [&] {
         pending->apply({.released = {key}});
         settle();
       },
       DelayText::Look::value, "超时", QColor(0xFFF44336)},
      {"measured by the home tab",
       [&] {
         measuring->add("Tokyo");
         settle();
       },
       DelayText::Look::spinner, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_EQ(delay->look(), c.look);
    EXPECT_EQ(delay->text(), c.text);
    if (c.look == DelayText::Look::value) {
      EXPECT_EQ(delay->textColor(), c.color);
    }
  }
  measuring->remove("Tokyo");
}

TEST_F(NodeGroupView, ATapTestsTheNodeOnceAndATapWhileTestingDoesNothing) {
  bumpEpoch();
  XbNodeGroup* v = view(propsOf(group("Proxy", GroupType::Selector, {"Tokyo", "Osaka"})));
  DelayText* delay = v->nodeRowOf("Tokyo")->delayText();
  ASSERT_EQ(delay->look(), DelayText::Look::bolt);
  click(delay);
  settle();
  EXPECT_EQ(delay->look(), DelayText::Look::spinner);
  EXPECT_EQ(delay->accessibleName(), "测速中");
  click(delay);
  settle();
  EXPECT_EQ(core->testsOf("Tokyo"), 1);
  // The tap tested the delay, not the row: no choice was made.
  EXPECT_EQ(container.read(providers::selectedMapProvider).find("Proxy"), nullptr);

  answer("Tokyo", std::int64_t(1203));
  EXPECT_EQ(delay->look(), DelayText::Look::value);
  EXPECT_EQ(delay->text(), "1203 ms");
  // The row makes room for the text that replaced the spinner.
  EXPECT_GE(delay->width(), delay->sizeHint().width());
  EXPECT_EQ(verified("Tokyo"), 1203);
  // A tap on a measured delay tests it again.
  click(delay);
  settle();
  EXPECT_EQ(core->testsOf("Tokyo"), 2);
  answer("Tokyo", CoreErrorCode::proxyNotFound);
  EXPECT_EQ(delay->text(), "超时");
}

// ---- rows ----

TEST_F(NodeGroupView, RowsShowTheChoiceByGroupKindAndOnlyChoosableGroupsTakeATap) {
  const struct {
    GroupType type;
    models::SelectedMap selected;
    const char* now;
    bool checked;
    bool autoTag;
    bool tappable;
  } cases[] = {
      {GroupType::Selector, {{"G", "Osaka"}}, "", true, false, true},
      {GroupType::URLTest, {}, "Osaka", true, true, true},
      {GroupType::Fallback, {{"G", "Osaka"}}, "Osaka", true, false, true},
      {GroupType::LoadBalance, {}, "Osaka", false, false, false},
      {GroupType::Relay, {{"G", "Osaka"}}, "Osaka", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    models::Group g = group("G", c.type, {"Tokyo", "Osaka"});
    g.now = c.now;
    select(c.selected);
    XbNodeGroup* v = view(propsOf(g));
    detail::NodeRow* osaka = v->nodeRowOf("Osaka");
    ASSERT_NE(osaka, nullptr);
    EXPECT_EQ(osaka->data().selected, c.checked);
    EXPECT_EQ(osaka->autoTag()->isVisibleTo(osaka), c.autoTag);
    EXPECT_FALSE(v->nodeRowOf("Tokyo")->data().selected);
    EXPECT_EQ(bool(v->nodeRowOf("Tokyo")->data().onTap), c.tappable);
    delete v;
  }
}

TEST_F(NodeGroupView, AManyLineGroupBuildsOnlyTheRowsInViewAndCentresTheFocusedOne) {
  models::Group g = group("Proxy", GroupType::Selector, numbered("n", 5000));
  XbNodeGroup::Props props = propsOf(g, 2, true);
  XbNodeGroup* v = view(props);
  EXPECT_EQ(v->itemCount(), 1u + 2500u);
  EXPECT_LT(v->liveRowCount(), 60u);
  // Two lines per list item.
  EXPECT_EQ(v->listIndexOf("n0"), 1u);
  EXPECT_EQ(v->listIndexOf("n1"), 1u);
  EXPECT_EQ(v->listIndexOf("n4999"), 2500u);

  const auto centred = [&](const std::string& name) {
    detail::NodeRow* row = v->nodeRowOf(name);
    if (!row) return false;
    const QPoint middle = row->mapTo(v->viewport(), row->rect().center());
    return std::abs(middle.y() - v->viewport()->height() / 2) <= 2;
  };
  props.focusName = "n3001";
  v->setProps(props);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return centred("n3001"); }, 5s))
      << v->pixels() << " " << v->maxScrollExtent() << " " << v->nodeRowOf("n3001") << " " << v->isVisible();
  EXPECT_LT(v->liveRowCount(), 60u);
  // Centred within 2 pixels before its easing has quite ended: let it end.
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !v->focusScrolling(); }, 5s));
  EXPECT_TRUE(centred("n3001"));

  // Scrolled away by the user, the same line comes back for a new revision only.
  v->scrollTo(0);
  v->layoutNow();
  v->setProps(props);
  settle();
  EXPECT_EQ(v->pixels(), 0);
  props.focusRevision = 1;
  v->setProps(props);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return centred("n3001"); }, 5s));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !v->focusScrolling(); }, 5s));

  // A turn of the wheel while it moves there takes the list from it.
  v->scrollTo(0);
  props.focusRevision = 2;
  v->setProps(props);
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return v->focusScrolling(); }, 5s));
  const QPoint inside = v->viewport()->rect().center();
  QWheelEvent wheel(inside, v->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(v->viewport(), &wheel);
  EXPECT_FALSE(v->focusScrolling());
  const double left = v->pixels();
  settle();
  EXPECT_LT(v->pixels(), left + 400) << "the focus scroll went on after the wheel";

  // Made with a focus while hidden, it scrolls once it is shown.
  XbNodeGroup::Props hidden = props;
  hidden.focusName = "n4001";
  auto* later = new XbNodeGroup(container, hidden, w->page);
  later->setGeometry(20, 20, 600, 560);
  settle();
  EXPECT_EQ(later->pixels(), 0);
  later->show();
  v->hide();
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        detail::NodeRow* row = later->nodeRowOf("n4001");
        return row && std::abs(row->mapTo(later->viewport(), row->rect().center()).y() -
                               later->viewport()->height() / 2) <= 2;
      },
      5s));
  v->show();

  // A line the group does not hold asks for no scroll.
  const double before = v->pixels();
  props.focusName = "gone";
  v->setProps(props);
  settle();
  EXPECT_EQ(v->pixels(), before);
}

// ---- the group test ----

TEST_F(NodeGroupView, AGroupTestCountsItsProgressThenEveryGroupCoolsDownTogether) {
  setGroups({group("A", GroupType::Selector, {"a1", "a2"}), group("B", GroupType::Selector, {"b1"})});
  const auto summaryOf = [&](const std::string& name) {
    for (const auto& g : container.read(providers::groupsProvider))
      if (g.name == name) return toGroupSummary(g);
    return XbGroupSummary{};
  };
  auto* a = new XbNodeGroup(container, {.group = summaryOf("A"), .showDelayAction = true}, w->page);
  a->setGeometry(20, 20, 400, 300);
  a->show();
  auto* b = new XbNodeGroup(container, {.group = summaryOf("B"), .showDelayAction = true}, w->page);
  b->setGeometry(440, 20, 400, 300);
  b->show();
  settle();
  XbGroupDelayAction* actionA = a->delayAction();
  XbGroupDelayAction* actionB = b->delayAction();
  ASSERT_TRUE(actionA->isVisible());
  EXPECT_EQ(actionA->label(), "测延迟");

  click(actionA);
  settle();
  EXPECT_EQ(actionA->label(), "测延迟 0/2");
  EXPECT_FALSE(actionA->isEnabled());
  // Pressing while it runs does nothing.
  click(actionA);
  settle();
  EXPECT_EQ(core->waiting.size(), 2u);
  // The rows of the tested lines show the spinner.
  EXPECT_EQ(a->nodeRowOf("a1")->delayText()->look(), DelayText::Look::spinner);

  answer("a1", std::int64_t(120));
  EXPECT_EQ(actionA->label(), "测延迟 1/2");
  answer("a2", std::int64_t(130));
  EXPECT_EQ(actionA->label(), "测延迟 60s");
  EXPECT_EQ(actionB->label(), "测延迟 60s");
  EXPECT_TRUE(actionA->isEnabled());

  click(actionB);
  settle();
  EXPECT_EQ(toast(), "延迟刚刚测试过，请勿频繁测试，您可以点击单个节点进行测试延迟");
  EXPECT_EQ(core->testsOf("b1"), 0);

  clock.advance(48s);
  settle();
  EXPECT_EQ(actionB->label(), "测延迟 12s");
  EXPECT_EQ(cooldownRemaining(), 12);
  clock.advance(12s);
  settle();
  EXPECT_EQ(actionA->label(), "测延迟");
  EXPECT_EQ(actionB->label(), "测延迟");
  click(actionB);
  settle();
  EXPECT_EQ(core->testsOf("b1"), 1);
  answer("b1", CoreErrorCode::proxyNotFound);
  answer("b1", CoreErrorCode::proxyNotFound);
  answer("b1", CoreErrorCode::proxyNotFound);
  EXPECT_EQ(cooldownRemaining(), 60);
}

TEST_F(NodeGroupView, AGroupWithoutLinesCannotBeTestedAndAVanishedOneStillCoolsDown) {
  XbNodeGroup* empty = view({.group = {.name = "Empty"}, .showDelayAction = true});
  EXPECT_FALSE(empty->delayAction()->pressable());
  EXPECT_FALSE(empty->delayAction()->isEnabled());

  // The view still shows a group the proxies view no longer holds: its test fails at once.
  models::Group gone = group("Gone", GroupType::Selector, {"x"});
  XbNodeGroup* v = view({.group = toGroupSummary(gone), .showDelayAction = true});
  click(v->delayAction());
  settle();
  EXPECT_TRUE(core->tested.empty());
  EXPECT_FALSE(v->delayAction()->running());
  EXPECT_EQ(cooldownRemaining(), 60);
}

}  // namespace
}  // namespace korvel::xboard
