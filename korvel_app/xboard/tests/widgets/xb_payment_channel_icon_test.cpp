// The payment method icon: the image when it draws, else the picture glyph and a fresh fetch later.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "korvel_app/xboard/widgets/xb_payment_channel_icon.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;

QByteArray png(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(XbPaymentChannelIcon, DrawsWhatDecodesAndEvictsWhatDoesNot) {
  ::korvel::testing::ManualClock clock;
  std::map<QString, IconImage> served{
      {"https://a.example/i.svg",
       {"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 2 2\"><rect width=\"2\" height=\"2\" fill=\"#f00\"/></svg>",
        true}},
      {"https://a.example/big.png", {png({400, 200}), false}},
      {"https://a.example/broken.png", {"not an image", false}},
  };
  int fetches = 0;
  PaymentIconCache cache(
      [&](QUrl url) -> QCoro::Task<IconImagePtr> {
        ++fetches;
        const auto found = served.find(url.toString());
        co_return found == served.end() ? nullptr : std::make_shared<IconImage>(found->second);
      },
      clock);
  for (const char* url : {"https://a.example/i.svg", "https://a.example/big.png"}) {
    XbPaymentChannelIcon icon(QString::fromUtf8(url), &cache);
    EXPECT_TRUE(::korvel::testing::processEventsUntil([&] { return icon.showsImage(); }, 2000ms)) << url;
  }
  XbPaymentChannelIcon broken(QStringLiteral("https://a.example/broken.png"), &cache);
  ::korvel::testing::processEventsUntil([&] { return fetches == 3; }, 2000ms);
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  EXPECT_FALSE(broken.showsImage());
  EXPECT_FALSE(cache.contains(QUrl(QStringLiteral("https://a.example/broken.png"))));
  EXPECT_TRUE(cache.contains(QUrl(QStringLiteral("https://a.example/i.svg"))));

  // No address, or one without a scheme: the glyph, and no fetch.
  XbPaymentChannelIcon none(std::nullopt, &cache);
  XbPaymentChannelIcon relative(QStringLiteral("/icons/a.png"), &cache);
  ::korvel::testing::processEventsUntil([] { return false; }, 20ms);
  EXPECT_EQ(fetches, 3);
  EXPECT_FALSE(none.showsImage());
}

}  // namespace
}  // namespace korvel::xboard
