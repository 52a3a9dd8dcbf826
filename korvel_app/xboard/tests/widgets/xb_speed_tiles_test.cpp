// The home speed tiles: the speed texts and the tiles following the core's traffic samples.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <limits>

#include "korvel_app/providers/app.h"
#include "korvel_app/xboard/providers/xb_traffic_adapter.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_speed_tiles.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"

namespace korvel::xboard {
namespace {

TEST(FormatSpeedTile, UsesKbpsBelowAThousandAndMbpsFromThere) {
  const struct {
    double bytesPerSecond;
    const char* value;
    const char* unit;
  } cases[] = {
      {0, "0", "Kbps"},
      {-50, "0", "Kbps"},
      {std::numeric_limits<double>::quiet_NaN(), "0", "Kbps"},
      {std::numeric_limits<double>::infinity(), "0", "Kbps"},
      // 0.5 Kbps rounds half up.
      {62.5, "1", "Kbps"},
      {1, "0", "Kbps"},
      // 999.992 Kbps: still below the threshold, which is tested before rounding.
      {124'999, "1000", "Kbps"},
      {125'000, "1.0", "Mbps"},
      {12'437'500, "99.5", "Mbps"},
      // 99.96 Mbps keeps its decimal even where it rounds up to 100.
      {12'495'000, "100.0", "Mbps"},
      {12'500'000, "100", "Mbps"},
      {12'562'500, "101", "Mbps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytesPerSecond);
    EXPECT_EQ(formatSpeedTile(c.bytesPerSecond), (XbSpeedText{QString::fromUtf8(c.value), QString::fromUtf8(c.unit)}));
  }
}

struct TilesFixture : ::testing::Test {
  container::ProviderContainer container;
  xbtest::PanelWindow w{{720, 300}};
  detail::SpeedTilesDesktop* tiles = nullptr;

  void show(std::optional<std::int64_t> latency) {
    tiles = new detail::SpeedTilesDesktop(container, latency, w.page);
    tiles->setGeometry(0, 0, 700, tiles->heightForWidth(700));
    tiles->show();
  }
  void sample(double down, double up) {
    container.read(providers::trafficsProvider.notifier())->add({.up = up, .down = down});
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  }
  std::pair<QString, QString> shown(int index) const {
    const auto& content = tiles->tile(index)->content();
    return {content.value, content.unit};
  }
};

TEST_F(TilesFixture, FollowTheLastSampleAndShowTheLatencyWhenThereIsOne) {
  show(std::nullopt);
  EXPECT_EQ(tiles->tile(0)->content().title, QStringLiteral("下载"));
  EXPECT_EQ(tiles->tile(1)->content().title, QStringLiteral("上传"));
  EXPECT_EQ(tiles->tile(2)->content().title, QStringLiteral("延迟"));
  // No sample yet.
  EXPECT_EQ(shown(0), std::pair(QStringLiteral("0"), QStringLiteral("Kbps")));
  EXPECT_EQ(shown(1), std::pair(QStringLiteral("0"), QStringLiteral("Kbps")));
  EXPECT_EQ(shown(2), std::pair(QStringLiteral("--"), QString()));

  sample(12'437'500, 62'500);
  EXPECT_EQ(shown(0), std::pair(QStringLiteral("99.5"), QStringLiteral("Mbps")));
  EXPECT_EQ(shown(1), std::pair(QStringLiteral("500"), QStringLiteral("Kbps")));
  sample(0, 125'000);
  EXPECT_EQ(shown(0), std::pair(QStringLiteral("0"), QStringLiteral("Kbps")));
  EXPECT_EQ(shown(1), std::pair(QStringLiteral("1.0"), QStringLiteral("Mbps")));

  // The measured milliseconds, as the proxies page shows them.
  tiles->setLatency(203);
  EXPECT_EQ(shown(2), std::pair(QStringLiteral("203"), QStringLiteral("ms")));
  tiles->setLatency(std::nullopt);
  EXPECT_EQ(shown(2), std::pair(QStringLiteral("--"), QString()));
}

TEST_F(TilesFixture, UploadIsGreenAndTheCardsShareTheWidthWithGapsOfTwelve) {
  show(40);
  EXPECT_EQ(tiles->tile(1)->content().colour, kXbGreen);
  EXPECT_EQ(shown(2), std::pair(QStringLiteral("40"), QStringLiteral("ms")));
  std::vector<QRectF> boxes;
  for (int i = 0; i < 3; ++i) {
    detail::SpeedTile* tile = tiles->tile(i);
    boxes.push_back(tile->box().translated(tile->pos()));
  }
  EXPECT_NEAR(boxes[0].width(), boxes[1].width(), 1);
  EXPECT_NEAR(boxes[1].width(), boxes[2].width(), 1);
  EXPECT_NEAR(boxes[1].left() - boxes[0].right(), 12, 1);
  EXPECT_NEAR(boxes[2].left() - boxes[1].right(), 12, 1);
  EXPECT_LE(boxes[2].right(), tiles->width());
}

}  // namespace
}  // namespace korvel::xboard
