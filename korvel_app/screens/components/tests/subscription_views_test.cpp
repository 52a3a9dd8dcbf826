// Subscription views: what the usage line shows and leaves out for its width, the detail list's
// figures, and the expiry chip's tone either side of the present.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/status/loading.h"
#include "brisel_ui/text/selection_area.h"
#include "korvel_app/screens/components/subscription_views.h"

namespace korvel::screens {
namespace subscription_views_test {

constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;

TEST(SubscriptionInfoViewTest, ShowsNothingWithoutATotalAndAFullBarWhenOverUsed) {
  SubscriptionInfoView none(models::SubscriptionInfo{.upload = 5, .download = 5, .total = 0, .expire = 0});
  EXPECT_EQ(none.usageText(), nullptr);
  EXPECT_EQ(none.sizeHint(), QSize(0, 0));

  SubscriptionInfoView over(models::SubscriptionInfo{.upload = 60 * kGiB, .download = 50 * kGiB, .total = 100 * kGiB});
  ASSERT_NE(over.progressBar(), nullptr);
  EXPECT_EQ(over.progressBar()->value(), 1.0);
  EXPECT_EQ(over.usageText()->text(), "110GB / 100GB");
  EXPECT_EQ(over.expiryText()->text(), "Never expires");
  EXPECT_EQ(subscriptionUsageText({.upload = kGiB, .download = kGiB / 2, .total = 100 * kGiB}), "1.5GB / 100GB");
}

TEST(SubscriptionInfoViewTest, LeavesTheDateOutWhenTheLineIsNarrow) {
  const QDateTime expire(QDate(2027, 3, 1), QTime(12, 0));
  SubscriptionInfoView view(
      models::SubscriptionInfo{.upload = kGiB, .download = 0, .total = 100 * kGiB, .expire = expire.toSecsSinceEpoch()});
  view.setAttribute(Qt::WA_DontShowOnScreen);
  EXPECT_EQ(view.expiryText()->text(), "2027-03-01");
  view.resize(400, view.sizeHint().height());
  view.show();
  EXPECT_TRUE(view.expiryText()->isVisible());
  EXPECT_LE(view.usageText()->geometry().right(), view.expiryText()->geometry().left() - 12);
  view.resize(view.sizeHint().width() - 10, view.height());
  EXPECT_FALSE(view.expiryText()->isVisible());
  EXPECT_EQ(view.usageText()->width(), view.width()) << "the usage keeps the whole line";
}

TEST(SubscriptionInfoDetailViewTest, ListsBothTrafficRowsEvenWithoutATotal) {
  SubscriptionInfoDetailView view(models::SubscriptionInfo{.upload = 512, .download = 512, .total = 0, .expire = 0});
  EXPECT_EQ(view.values(), (QStringList{"1KB", "0B", "Never expires"}));

  // Its texts select together, and the platform's keys copy them.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(360, view.sizeHint().height());
  view.show();
  view.selectionArea()->setFocus();
  QTest::keyClick(view.selectionArea(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view.selectionArea(), Qt::Key_C, Qt::ControlModifier);
  const QString copied = QApplication::clipboard()->text();
  for (const QString& value : view.values()) EXPECT_TRUE(copied.contains(value)) << copied.toStdString();
  EXPECT_TRUE(copied.contains("Used traffic")) << copied.toStdString();
}

TEST(ExpireChipTest, TurnsToTheErrorColourOnceThePresentIsPast) {
  const brisel::Color primary = brisel::Color(0xFF1565C0);
  const brisel::Color error = brisel::Color(0xFFC62828);
  const QDateTime expire(QDate(2027, 1, 1), QTime(0, 0));
  const QFont font;
  const QSizeF size = ExpireChip::sizeFor(expire, font);
  EXPECT_EQ(size.width(), std::ceil(QFontMetricsF(font).horizontalAdvance("2027-01-01")) + 16);
  const auto toneAt = [&](const QDateTime& now) {
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    ExpireChip::paint(painter, QRectF(QPointF(), size), expire, now, primary, error, font);
    painter.end();
    // A point of the fill, left of the text.
    return image.pixelColor(4, image.height() / 2);
  };
  const QColor before = toneAt(expire.addSecs(-60));
  const QColor after = toneAt(expire.addSecs(60));
  EXPECT_GT(before.blue(), before.red()) << "primary before the date";
  EXPECT_GT(after.red(), after.blue()) << "error a minute after it";
  EXPECT_TRUE(ExpireChip(QDateTime::currentDateTime().addSecs(-60)).expired());
  EXPECT_FALSE(ExpireChip(QDateTime::currentDateTime().addSecs(60)).expired());
}

}  // namespace subscription_views_test
}  // namespace korvel::screens
