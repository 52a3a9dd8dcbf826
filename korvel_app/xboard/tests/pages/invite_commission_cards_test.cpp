// The invitation page's cards, drawn as a user sees them.

#include <gtest/gtest.h>

#include <QImage>
#include <QLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "brisel_ui/testing/screenshot.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/pages/invite_commission_cards.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard::detail {
namespace {

// A theme whose primary is the brand, as the panel's theme has it.
brisel::ThemeDataPtr brandTheme(brisel::Color brand, brisel::Brightness brightness) {
  brisel::ColorScheme scheme = brisel::ColorScheme::fromSeed(brightness, brand);
  scheme.primary = brand;
  return brisel::ThemeData::create({.colorScheme = std::make_shared<const brisel::ColorScheme>(scheme)});
}

// A shown window under that theme, so that its cards lay out and paint as on screen.
struct Host {
  QWidget window;
  explicit Host(brisel::ThemeDataPtr theme) {
    new brisel::Theme(&window, std::move(theme));
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(800, 600);
    window.show();
  }
  template <class W>
  W* add(W* widget) {
    widget->setParent(&window);
    widget->show();
    return widget;
  }
};

// How far apart two colours are: the largest channel difference.
int distance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(InviteStatsGrid, ShowsEachFigureWithItsUnitAndTheAmountsInYuan) {
  XbInviteInfo info;
  info.registeredCount = 12;
  info.pendingCommissionYuan = 3.5;
  info.totalCommissionYuan = 1280.456;
  info.commissionRate = 20;
  Host host(brandTheme(kXbDefaultBrand, brisel::Brightness::light));
  auto* grid = host.add(new StatsGrid(info));
  const struct {
    const char* label;
    const char* value;
    std::optional<QString> unit;
  } expected[] = {{"已注册用户", "12", QStringLiteral("人")},
                  {"确认中佣金", "¥3.50", std::nullopt},
                  {"累计获得佣金", "¥1280.46", std::nullopt},
                  {"返佣比例", "20", QStringLiteral("%")}};
  ASSERT_EQ(grid->tiles().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const StatTileBody::Props& props = grid->tiles()[i]->props();
    EXPECT_EQ(props.label, QString::fromUtf8(expected[i].label));
    EXPECT_EQ(props.value, QString::fromUtf8(expected[i].value));
    EXPECT_EQ(props.unit, expected[i].unit) << props.label.toStdString();
  }
  // Two rows of two: the registered users beside the pending commission, above the other two.
  grid->resize(480, grid->sizeHint().height());
  grid->layout()->activate();
  const auto at = [&](int i) { return grid->tiles()[i]->mapTo(grid, QPoint()); };
  EXPECT_EQ(at(0).y(), at(1).y());
  EXPECT_LT(at(0).x(), at(1).x());
  EXPECT_EQ(at(0).x(), at(2).x());
  EXPECT_LT(at(1).y(), at(3).y());
}

TEST(FlowSection, HighlightsOnlyTheFifthStepWithTheBrandGradient) {
  for (const brisel::Brightness brightness : {brisel::Brightness::light, brisel::Brightness::dark}) {
    for (const brisel::Color brand : {kXbDefaultBrand, kXbBlue}) {
      Host host(brandTheme(brand, brightness));
      auto* section = host.add(new FlowSection(20));
      section->resize(520, section->heightForWidth(520));
      const XbTokens& tokens = brightness == brisel::Brightness::dark ? XbTokens::dark : XbTokens::light;
      const QImage image = brisel::screenshot::renderWidget(*section, section->size());
      FlowBody* body = section->body();
      for (int i = 0; i < FlowBody::kStepCount; ++i) {
        const QRectF circle = body->stepCircle(i);
        // Inside the circle, below its icon: the step's fill.
        const QPoint probe = body->mapTo(section, (circle.center() + QPointF(0, circle.height() * 0.38)).toPoint());
        const QColor fill = image.pixelColor(probe);
        if (i == FlowBody::kStepCount - 1) {
          EXPECT_LT(distance(fill, brand.toQColor()), 40) << "the last step is filled with the brand, step " << i;
        } else {
          EXPECT_LT(distance(fill, tokens.card.toQColor()), 40) << "a plain step is a light tint, step " << i;
          EXPECT_GT(distance(fill, brand.toQColor()), 80) << i;
        }
      }
      // The gradient runs from the lighter brand at the top left to the brand at the bottom right.
      const QRectF last = body->stepCircle(FlowBody::kStepCount - 1);
      const QColor topLeft = image.pixelColor(body->mapTo(section, (last.center() + QPointF(-11, -11)).toPoint()));
      const QColor bottomRight = image.pixelColor(body->mapTo(section, (last.center() + QPointF(11, 11)).toPoint()));
      EXPECT_LT(distance(topLeft, xbLightBrand(brand).toQColor()), distance(bottomRight, xbLightBrand(brand).toQColor()));
    }
  }
}

TEST(FlowSection, ReadsAsOneSentenceWithTheRateAfterTheOrderAmount) {
  QString sentence;
  for (const TextSpan& span : FlowBody::sentenceOf(15)) sentence += span.text;
  EXPECT_EQ(sentence, QStringLiteral("好友通过你的链接下载客户端、注册时填写你的邀请码并成功购买套餐后，你将获得订单金额 15% 的返佣。"));
  for (const TextSpan& span : FlowBody::sentenceOf(15))
    EXPECT_EQ(span.brand, span.text == QStringLiteral("15%")) << span.text.toStdString();
}

TEST(RecordRow, WritesTheBookingsTimeToTheMinuteAndItsAmountWithAPlus) {
  Host host(brandTheme(kXbDefaultBrand, brisel::Brightness::light));
  const auto row = [&](const char* iso, double amount) {
    return host.add(new RecordRow({.id = 7, .amountYuan = amount, .createdAt = *DateTime::parse(iso)}));
  };
  RecordRow* morning = row("2025-03-07T09:05:59", 12.3);
  EXPECT_EQ(morning->timeText(), QStringLiteral("2025-03-07 09:05"));
  EXPECT_EQ(morning->amountText(), QStringLiteral("+¥12.30"));
  RecordRow* evening = row("2024-11-30T21:40:00", 0.5);
  EXPECT_EQ(evening->timeText(), QStringLiteral("2024-11-30 21:40"));
  EXPECT_EQ(evening->amountText(), QStringLiteral("+¥0.50"));
  // The amount is drawn in the records' green at the row's end.
  evening->resize(360, evening->sizeHint().height());
  const QImage image = brisel::screenshot::renderWidget(*evening, evening->size());
  int green = 0;
  for (int x = 300; x < 360; ++x)
    for (int y = 0; y < image.height(); ++y)
      if (distance(image.pixelColor(x, y), kXbGreen.toQColor()) < 30) ++green;
  EXPECT_GT(green, 10);
}

TEST(TransferRow, GivesEachBalanceHalfOfTheFreeWidth) {
  Host host(brandTheme(kXbDefaultBrand, brisel::Brightness::dark));
  auto* row = host.add(new TransferRow(88.8, 1024));
  for (const int width : {300, 520}) {
    row->resize(width, row->sizeHint().height());
    const auto [left, right] = row->sides();
    EXPECT_DOUBLE_EQ(left.width(), right.width()) << width;
    EXPECT_LT(left.right(), right.left());
    EXPECT_NEAR(left.left(), width - right.right(), 0.001) << "the sides sit symmetric";
  }
}

TEST(BoxedRow, CentresItsChildInABoxAtLeast48High) {
  Host host(brandTheme(kXbDefaultBrand, brisel::Brightness::light));
  auto* child = new QWidget;
  child->setFixedSize(60, 20);
  auto* boxed = host.add(new BoxedRow(child));
  EXPECT_EQ(boxed->sizeHint().height(), 48);
  boxed->resize(300, 48);
  EXPECT_EQ(child->geometry().center(), QRect(0, 0, 300, 48).center());
}

}  // namespace
}  // namespace korvel::xboard::detail
