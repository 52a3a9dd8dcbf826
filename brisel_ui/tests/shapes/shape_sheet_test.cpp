#include "brisel_ui/tools/shape_sheet.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace brisel {
namespace {

struct Difference {
  double meanChannelDelta = 0;
  double shareOfChangedPixels = 0;
};

// A pixel counts as changed when any channel moves by more than anti-aliasing does.
Difference compare(const QImage& a, const QImage& b) {
  constexpr int kChangedChannel = 40;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  double total = 0;
  long changed = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d[4] = {std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                        std::abs(qBlue(p[col]) - qBlue(q[col])), std::abs(qAlpha(p[col]) - qAlpha(q[col]))};
      total += d[0] + d[1] + d[2] + d[3];
      if (std::max({d[0], d[1], d[2], d[3]}) > kChangedChannel) ++changed;
    }
  }
  const double pixels = double(x.width()) * x.height();
  return {total / (4 * pixels), changed / pixels};
}

TEST(ShapeSheet, MatchesTheReferenceImage) {
  const QImage reference(QStringLiteral(BRISEL_UI_TEST_DATA "/shape_sheet.png"));
  ASSERT_FALSE(reference.isNull()) << "reference image missing: " BRISEL_UI_TEST_DATA "/shape_sheet.png";

  const QImage sheet = renderShapeSheet();
  ASSERT_EQ(sheet.size(), reference.size());
  const Difference d = compare(sheet, reference);
  if (d.meanChannelDelta > 0.5 || d.shareOfChangedPixels > 0.002) {
    const QString actual = QDir::temp().filePath("brisel_shape_sheet_actual.png");
    sheet.save(actual);
    ADD_FAILURE() << "sheet differs from the reference (mean " << d.meanChannelDelta << ", changed share "
                  << d.shareOfChangedPixels << "); rendered sheet saved to " << actual.toStdString();
  }
}

// The comparison notices a shape out of place, so a passing sheet means something.
TEST(ShapeSheet, ComparisonNoticesAMovedShape) {
  const QImage sheet = renderShapeSheet();
  QImage moved = sheet.copy();
  const QImage cell = sheet.copy(12, 12, 96, 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) moved.setPixel(16 + x, 12 + y, cell.pixel(x, y));
  const Difference d = compare(sheet, moved);
  EXPECT_TRUE(d.meanChannelDelta > 0.5 || d.shareOfChangedPixels > 0.002);
  EXPECT_EQ(compare(sheet, sheet).meanChannelDelta, 0);
}

}  // namespace
}  // namespace brisel
