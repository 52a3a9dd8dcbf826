#include "brisel_ui/theme/measure.h"

#include <gtest/gtest.h>

#include <QSizeF>
#include <QString>

#include "brisel_ui/theme/theme_data.h"

namespace brisel {
namespace measure_test {

TEST(Measure, SizeCacheEmptiesBeforeItsLimitIsPassed) {
  const Measure measure(1);
  const TextStyle style{.fontFamily = QStringLiteral("DejaVu Sans"), .fontSize = 13, .height = 18.0 / 13};
  for (std::size_t i = 0; i < Measure::kSizeCacheLimit; ++i) measure.sizeOf(QString::number(i), style);
  EXPECT_EQ(measure.cachedSizeCount(), Measure::kSizeCacheLimit);
  measure.sizeOf(QString::number(0), style);
  EXPECT_EQ(measure.cachedSizeCount(), Measure::kSizeCacheLimit);
  measure.sizeOf(QStringLiteral("new"), style);
  EXPECT_EQ(measure.cachedSizeCount(), 1u);
}

TEST(Measure, LinesFollowTheStyleAndTheScale) {
  const ThemeData theme;
  const Measure one(1);
  const Measure two(2);
  EXPECT_DOUBLE_EQ(one.bodyLineHeight(theme), 22);
  EXPECT_DOUBLE_EQ(one.subheadlineLineHeight(theme), 20);
  EXPECT_DOUBLE_EQ(two.bodyLineHeight(theme), 44);
  EXPECT_DOUBLE_EQ(profileCardHeight(one, theme), 22 + 4 + 18 + 20);
  EXPECT_DOUBLE_EQ(twoLineRowHeight(one, theme), 22 + 20 + 20);
  EXPECT_DOUBLE_EQ(twoLineRowHeight(Measure(0.5), theme), 56) << "11 + 10 + 20 is below the floor";

  const TextStyle body = resolveAppTextStyle(AppTextStyle::body, theme);
  const QSizeF wide = one.sizeOf(QStringLiteral("first line\nsecond"), body);
  EXPECT_DOUBLE_EQ(wide.height(), 44);
  EXPECT_DOUBLE_EQ(one.sizeOf(QStringLiteral("first line\nsecond"), body, 1).height(), 22);
  EXPECT_GT(two.sizeOf(QStringLiteral("first line"), body).width(), wide.width() * 1.5);
}

}  // namespace measure_test
}  // namespace brisel
