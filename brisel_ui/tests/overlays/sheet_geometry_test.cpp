#include "brisel_ui/overlays/sheet_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brisel::sheet {
namespace {

struct FormCase {
  const char* name;
  QRectF area;
  double keyboard;
  std::optional<double> content;
  QRectF card;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class FormSheetBounds : public ::testing::TestWithParam<FormCase> {};

TEST_P(FormSheetBounds, KeepTheMarginsAndTheMaximumSize) {
  const FormCase& c = GetParam();
  EXPECT_EQ(formSheetRect(c.area, c.keyboard, c.content), c.card);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormSheetBounds,
    ::testing::Values(
        // 440 × 720 at most, centred.
        FormCase{"LargeWindow", {0, 0, 1200, 900}, 0, std::nullopt, {380, 90, 440, 720}},
        // Smaller than 520 × 800: 40 of margin on every side.
        FormCase{"SmallWindow", {0, 0, 400, 600}, 0, std::nullopt, {40, 40, 320, 520}},
        // The keyboard adds to the bottom margin and the card moves up.
        FormCase{"Keyboard", {0, 0, 400, 600}, 200, std::nullopt, {40, 40, 320, 320}},
        FormCase{"ShortContent", {0, 0, 1200, 900}, 0, 300.0, {380, 300, 440, 300}},
        FormCase{"TallContent", {0, 0, 1200, 900}, 0, 2000.0, {380, 90, 440, 720}},
        FormCase{"OffsetArea", {100, 50, 400, 600}, 0, std::nullopt, {140, 90, 320, 520}},
        FormCase{"TooSmall", {0, 0, 60, 60}, 0, std::nullopt, {30, 30, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SideSheetGeometry, WidthAndEntrance) {
  EXPECT_EQ(sideSheetWidth(500), 360);
  EXPECT_EQ(sideSheetWidth(1000), 400);
  EXPECT_EQ(sideSheetWidth(2000), 560);

  // Closed it lies just past the right edge; open it touches it.
  EXPECT_EQ(sideSheetRect({1000, 700}, 400, 0), QRectF(1000, 0, 400, 700));
  EXPECT_EQ(sideSheetRect({1000, 700}, 400, 1), QRectF(600, 0, 400, 700));
  EXPECT_EQ(sideSheetRect({1000, 700}, 400, 0.5), QRectF(800, 0, 400, 700));
  // A window narrower than the panel: the panel takes the whole width.
  EXPECT_EQ(sideSheetRect({300, 700}, 360, 1), QRectF(0, 0, 300, 700));

  EXPECT_EQ(sideSheetOccupiedInsets({400, 700}), QMarginsF(0, 0, 400, 0));
}

TEST(SideSheetGeometry, ProgressEasesExceptWhileDragged) {
  EXPECT_EQ(sideSheetProgress(0.3, true), 0.3);
  EXPECT_GT(sideSheetProgress(0.3, false), 0.6) << "standard decelerate runs ahead early";
  EXPECT_DOUBLE_EQ(sideSheetProgress(1, false), 1);
  EXPECT_DOUBLE_EQ(sideSheetProgress(0, false), 0);
}

TEST(SheetPieces, HandleCornersAndLift) {
  EXPECT_EQ(handleRect(300), QRectF(136, 6, 28, 4));
  EXPECT_EQ(sheetCornerRadius(std::nullopt), 28);
  EXPECT_EQ(sheetCornerRadius(12.0), 12);
  EXPECT_EQ(sheetCornerRadius(55.0), 38);
  EXPECT_EQ(overhangLift(12.0), -12);
  EXPECT_EQ(overhangLift(std::nullopt), 0);
}

}  // namespace
}  // namespace brisel::sheet
