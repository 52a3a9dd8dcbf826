// Plan details with the device help button and its dialog, and the plan notice card.

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_html_view.h"
#include "korvel_app/xboard/widgets/xb_plan_details.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

struct Window {
  QWidget window;
  Window() {
    new brisel::Theme(&window, brisel::ThemeData::create({}));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(700, 600);
    window.show();
  }
};

TEST(XbPlanDetails, TheHelpButtonOpensTheRulesAndTheirButtonClosesThem) {
  Window host;
  auto* details = new XbPlanDetails(std::string("<p>流量：200 GB</p><p>设备数量：</p><p>3 台</p>"), true,
                                    QStringLiteral("https://panel.example/api/"), {}, &host.window);
  details->setGeometry(10, 10, 400, details->heightForWidth(400));
  details->show();
  details->view()->repaint();
  ASSERT_EQ(details->view()->document().objects->rects.size(), 1u);
  const QRectF help = details->view()->document().objects->rects[0];
  ASSERT_FALSE(help.isEmpty());
  // The marker follows the value line, not the label.
  EXPECT_TRUE(details->view()->plainText().contains(QStringLiteral("3 台") + QChar(QChar::ObjectReplacementCharacter)));

  QTest::mouseClick(details->view(), Qt::LeftButton, {}, help.center().toPoint());
  std::optional<XbOpenSheet> open;
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return (open = xbOpenSheetIn(&host.window)).has_value(); }, 3000ms));
  XbGradientAction* done = nullptr;
  for (QWidget* child : open->frame->findChildren<QWidget*>()) {
    auto* button = dynamic_cast<XbGradientAction*>(child);
    if (button && button->props().label == QStringLiteral("我知道了")) done = button;
  }
  ASSERT_TRUE(done);
  ASSERT_TRUE(::korvel::testing::processEventsUntil([&] { return done->isVisible() && done->width() > 0; }, 3000ms));
  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  EXPECT_TRUE(::korvel::testing::processEventsUntil([&] { return !xbOpenSheetIn(&host.window); }, 5000ms));
}

TEST(XbPlanDetails, ABlankDescriptionShowsNothing) {
  Window host;
  for (const std::optional<std::string>& description : {std::optional<std::string>(), std::optional<std::string>("  \n ")}) {
    XbPlanDetails details(description, false, std::nullopt, {}, &host.window);
    EXPECT_EQ(details.heightForWidth(300), 0);
    EXPECT_EQ(details.view(), nullptr);
  }
}

TEST(XbPlanNoticeCard, RunsItsActionOnATapAndIsInertWithoutOne) {
  Window host;
  int taps = 0;
  auto* active = new XbPlanNoticeCard({.title = "套餐即将到期", .message = "还剩 3 天", .actionLabel = "续费",
                                       .critical = true, .onAction = [&] { ++taps; }},
                                      &host.window);
  active->setGeometry(0, 0, 500, active->sizeHint().height());
  active->show();
  QTest::mouseClick(active, Qt::LeftButton, {}, active->box().center().toPoint());
  EXPECT_EQ(taps, 1);

  auto* inert = new XbPlanNoticeCard({.title = "同步失败", .message = "请稍后重试", .actionLabel = "重试"}, &host.window);
  inert->setGeometry(0, 100, 500, inert->sizeHint().height());
  inert->show();
  QTest::mouseClick(inert, Qt::LeftButton, {}, inert->chipRect().center().toPoint());
  EXPECT_EQ(taps, 1);
  // Its chip is neutral: the muted token, not the tone.
  const QImage shot = inert->grab().toImage();
  const QPoint chipEdge = (inert->chipRect().topLeft() + QPointF(14, 3)).toPoint();
  EXPECT_EQ(shot.pixelColor(chipEdge * shot.devicePixelRatio()).rgb(), XbTokens::light.muted.toQColor().rgb());

  // A compact card keeps its natural width, centred.
  auto* compact = new XbPlanNoticeCard({.title = "t", .message = "m", .actionLabel = "a", .compact = true}, &host.window);
  compact->setGeometry(0, 200, 600, compact->sizeHint().height());
  EXPECT_LT(compact->box().width(), 600);
  EXPECT_NEAR(compact->box().center().x(), 300, 1);
}

}  // namespace
}  // namespace korvel::xboard
