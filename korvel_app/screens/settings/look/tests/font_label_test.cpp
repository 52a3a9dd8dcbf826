#include "korvel_app/screens/settings/look/font_label.h"

#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "korvel_app/common/system_fonts.h"
#include "korvel_app/common/tests/log_capture.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"

namespace korvel::screens {
namespace font_label_test {

using namespace std::chrono_literals;
using detail::FontReveal;

QString familyAt(std::size_t index) { return QStringLiteral("Family %1").arg(index, 3, 10, QLatin1Char('0')); }

std::vector<InstalledFont> families(std::size_t count) {
  std::vector<InstalledFont> fonts;
  for (std::size_t i = 0; i < count; ++i) fonts.push_back({familyAt(i)});
  return fonts;
}

// A window of 400 × 440 with a navigator, on the frames of a manual clock; every test starts
// with nothing revealed.
class FontLabelTest : public ::testing::Test {
 protected:
  FontLabelTest() { FontReveal::resetForTests(); }
  ~FontLabelTest() override { FontReveal::resetForTests(); }

  void show() {
    navigator->setGeometry(0, 0, 400, 440);
    brisel::test::showOffscreen(window, {400, 440});
  }
  // A list filling `page`.
  FontLabelList* listOn(QWidget* page, std::size_t count) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new FontLabelList(page);
    layout->addWidget(list);
    list->setFonts(families(count));
    return list;
  }
  // Runs exactly the next frame, when one is asked for.
  void frame() {
    const std::uint64_t before = frames.frames.frameCount();
    for (int ms = 0; ms < 100 && frames.frames.frameCount() == before; ++ms) frames.clock.advance(1ms);
    QCoreApplication::sendPostedEvents();
  }
  static std::size_t revealedOf(std::size_t count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) n += FontReveal::isShown(familyAt(i)) ? 1 : 0;
    return n;
  }
  static bool drawsIn(const FontLabel& label, const QString& family) {
    return label.drawsInFamily() && label.textView()->shownStyle().fontFamily == family;
  }
  static void wheelDown(brisel::BriselListView& list) {
    const QPoint at(100, 100);
    QWheelEvent event(at, list.viewport()->mapToGlobal(QPointF(at)), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.viewport(), &event);
  }

  brisel::test::ManualFrames frames;
  QWidget window;
  brisel::Navigator* navigator = new brisel::Navigator(new QWidget, &window);
};

TEST_F(FontLabelTest, TheBuiltLabelsAreRevealedOnePerFrameInTheOrderTheyCameAndNoFrameIsAskedAfterwards) {
  FontLabelList* list = listOn(navigator->currentPage(), 200);
  show();
  list->layoutNow();
  const auto live = list->liveItems();
  ASSERT_TRUE(live);
  ASSERT_EQ(live->first, 0u);
  const std::size_t built = live->second + 1;
  ASSERT_GT(built, 10u);
  ASSERT_LT(built, 30u) << "only the rows near the view are built";
  EXPECT_EQ(FontReveal::waitingCount(), built);

  for (std::size_t k = 0; k < built; ++k) {
    ASSERT_FALSE(list->labelOf(k)->drawsInFamily()) << k;
    frame();
    EXPECT_EQ(revealedOf(200), k + 1) << "one family a frame";
    EXPECT_TRUE(drawsIn(*list->labelOf(k), familyAt(k))) << k;
  }
  EXPECT_FALSE(FontReveal::isScheduled());
  EXPECT_EQ(FontReveal::waitingCount(), 0u);
  frame();
  EXPECT_EQ(revealedOf(200), built) << "rows never built never queued";
  EXPECT_FALSE(frames.frames.isFrameScheduled());
}

TEST_F(FontLabelTest, WhileTheWheelScrollsTheListNothingIsRevealedAndTheFirstFrameAfterItRevealsAgain) {
  FontLabelList* list = listOn(navigator->currentPage(), 200);
  show();
  list->layoutNow();
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(revealedOf(200), 3u);

  for (int step = 0; step < 8; ++step) {
    wheelDown(*list);
    ASSERT_TRUE(list->isScrolling());
    frame();
    EXPECT_EQ(revealedOf(200), 3u) << "step " << step;
    EXPECT_TRUE(FontReveal::isScheduled());
    EXPECT_TRUE(frames.frames.isFrameScheduled()) << "it keeps asking for frames while the list scrolls";
  }
  ASSERT_GT(list->pixels(), 400);
  frame();
  ASSERT_EQ(revealedOf(200), 4u) << "the first frame after the last step";
  // A label still shown: rows that left while it scrolled were passed over.
  std::size_t revealed = 3;
  while (revealed < 200 && !FontReveal::isShown(familyAt(revealed))) ++revealed;
  ASSERT_LT(revealed, 200u);
  FontLabel* label = list->labelOf(revealed);
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->isVisible());
  EXPECT_TRUE(drawsIn(*label, familyAt(revealed)));
}

TEST_F(FontLabelTest, AMovingRouteHoldsTheRevealWithoutAskingForFramesAndItsEndResumesIt) {
  show();
  auto* page = new QWidget;
  auto* alpha = new FontLabel(QStringLiteral("Alpha"), QStringLiteral("Alpha"), page);
  auto* beta = new FontLabel(QStringLiteral("Beta"), QStringLiteral("Beta"), page);
  beta->move(0, 40);
  navigator->push(page, brisel::RouteKind::card);
  frame();
  navigator->holdTransitionAt(0.5);
  ASSERT_TRUE(navigator->isMoving());
  frame();
  EXPECT_FALSE(frames.frames.isFrameScheduled()) << "the held route asks for no frames, nor does the reveal";
  frames.clock.advance(1s);
  EXPECT_FALSE(FontReveal::isShown(QStringLiteral("Alpha")));
  EXPECT_EQ(FontReveal::waitingCount(), 2u);
  EXPECT_TRUE(FontReveal::isScheduled());

  navigator->finishTransition();
  EXPECT_TRUE(frames.frames.isFrameScheduled()) << "a motion ended without a frame asks for one";
  frame();
  EXPECT_TRUE(drawsIn(*alpha, QStringLiteral("Alpha")));
  EXPECT_FALSE(beta->drawsInFamily());
  frame();
  EXPECT_TRUE(drawsIn(*beta, QStringLiteral("Beta")));
}

TEST_F(FontLabelTest, ALabelMadeOrRebuiltWithARevealedFamilyDrawsInItAtOnce) {
  auto* alpha = new FontLabel(QStringLiteral("Alpha"), QStringLiteral("Alpha"), &window);
  auto* beta = new FontLabel(QStringLiteral("Beta"), QStringLiteral("Beta"), &window);
  show();
  frame();
  frame();
  ASSERT_TRUE(drawsIn(*beta, QStringLiteral("Beta")));

  beta->setFamily(QStringLiteral("Alpha"));
  EXPECT_TRUE(drawsIn(*beta, QStringLiteral("Alpha")));
  EXPECT_FALSE(FontReveal::isWaiting(*beta));
  // A page opened again: its labels of revealed families do not queue.
  auto* again = new FontLabel(QStringLiteral("Beta"), QStringLiteral("Beta"), &window);
  again->show();
  EXPECT_TRUE(drawsIn(*again, QStringLiteral("Beta")));
  EXPECT_EQ(FontReveal::waitingCount(), 0u);

  alpha->setFamily(QStringLiteral("Gamma"));
  EXPECT_FALSE(alpha->drawsInFamily()) << "the default font until Gamma's turn";
  EXPECT_TRUE(FontReveal::isWaiting(*alpha));
  frame();
  EXPECT_TRUE(drawsIn(*alpha, QStringLiteral("Gamma")));
}

TEST_F(FontLabelTest, ALabelRefamiliedWhileQueuedKeepsItsPlaceAndAGoneOneIsDropped) {
  auto* alpha = new FontLabel(QStringLiteral("Alpha"), {}, &window);
  auto* beta = new FontLabel(QStringLiteral("Beta"), {}, &window);
  auto* gamma = new FontLabel(QStringLiteral("Gamma"), {}, &window);
  auto* delta = new FontLabel(QStringLiteral("Delta"), {}, &window);
  show();
  alpha->setFamily(QStringLiteral("Omega"));
  alpha->setFamily(QStringLiteral("Sigma"));
  delete beta;
  gamma->hide();
  EXPECT_EQ(FontReveal::waitingCount(), 3u) << "queued once; the gone one left";

  frame();
  EXPECT_TRUE(drawsIn(*alpha, QStringLiteral("Sigma")));
  EXPECT_FALSE(FontReveal::isShown(QStringLiteral("Alpha")));
  EXPECT_FALSE(FontReveal::isShown(QStringLiteral("Omega")));
  frame();
  EXPECT_TRUE(drawsIn(*delta, QStringLiteral("Delta"))) << "the hidden one was passed over";
  EXPECT_FALSE(FontReveal::isShown(QStringLiteral("Beta")));
  EXPECT_FALSE(FontReveal::isScheduled());

  // The hidden one queues again when it is shown.
  gamma->show();
  EXPECT_TRUE(FontReveal::isWaiting(*gamma));
  frame();
  EXPECT_TRUE(drawsIn(*gamma, QStringLiteral("Gamma")));
}

TEST_F(FontLabelTest, LoadingListsTheFamiliesInTheOrderReadAndAFailureGivesNoneAndAWarning) {
  common::FontFamiliesReader& reader = common::systemFontFamiliesReader();
  struct Restore {
    common::FontFamiliesReader& reader;
    common::FontFamiliesReader saved = reader;
    ~Restore() { reader = saved; }
  } restore{reader};
  async::Completer<std::vector<std::string>> answer;
  reader = [&answer]() -> QCoro::Task<std::vector<std::string>> { co_return co_await answer; };
  auto* list = new FontLabelList(&window);
  list->loadSystemFonts();
  QPointer<FontLabelList> gone = new FontLabelList(&window);
  gone->loadSystemFonts();
  delete gone.data();
  answer.complete({"Zeta", "Alpha", "Mu"});
  async::drainMicrotasks();
  EXPECT_EQ(list->fonts(), (std::vector<InstalledFont>{{"Zeta"}, {"Alpha"}, {"Mu"}}));
  EXPECT_EQ(list->itemCount(), 3u);

  common::testing::LogCapture log;
  reader = []() -> QCoro::Task<std::vector<std::string>> {
    throw std::runtime_error("fontconfig could not be loaded");
    co_return {};
  };
  list->loadSystemFonts();
  async::drainMicrotasks();
  EXPECT_TRUE(list->fonts().empty());
  EXPECT_EQ(list->itemCount(), 0u);
  const auto lines = log.lines();
  const auto warned = std::find_if(lines.begin(), lines.end(), [](const common::testing::LogCapture::Line& line) {
    return line.text.find("loadSystemFontFamilies: fontconfig could not be loaded") != std::string::npos;
  });
  ASSERT_NE(warned, lines.end());
  EXPECT_EQ(warned->level, common::LogLevel::warning);
}

}  // namespace font_label_test
}  // namespace korvel::screens
