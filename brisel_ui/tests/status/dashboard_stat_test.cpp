#include "brisel_ui/status/dashboard_stat.h"

#include <gtest/gtest.h>

#include <optional>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

TEST(FormatCount, GroupsUpTo99999AndIsCompactAbove) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0"},          {999, "999"},        {1234, "1,234"},     {99'999, "99,999"},     {100'000, "100K"},
      {123'456, "123K"}, {999'999, "1M"},     {1'500'000, "1.5M"}, {1'234'567, "1.23M"},   {12'345'678, "12.3M"},
      {2'000'000'000, "2B"}, {3'210'000'000'000, "3.21T"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatCount(value).toStdString(), text) << value;
}

TEST(DashboardStat, OpensTheSheetAtTheStartForConnectionsAndAtTheNewestEndOtherwise) {
  QWidget window;
  test::showOffscreen(window, {400, 200});
  for (const bool atStart : {true, false}) {
    auto* count = new DashboardCount(12'345);
    auto* stat = new DashboardStat(QStringLiteral("Live connections"), count, atStart, &window);
    stat->setGeometry(0, 0, 130, 80);
    stat->show();
    std::optional<double> offset;
    stat->setOnOpenSheet([&offset](double o) { offset = o; });
    stat->activate();
    ASSERT_TRUE(offset.has_value());
    EXPECT_EQ(*offset, atStart ? 0.0 : 1.7976931348623157e308);
    EXPECT_EQ(count->text(), QStringLiteral("12,345"));
    count->setValue(250'000);
    EXPECT_EQ(count->text(), QStringLiteral("250K"));
    delete stat;
  }
}

}  // namespace
}  // namespace brisel
