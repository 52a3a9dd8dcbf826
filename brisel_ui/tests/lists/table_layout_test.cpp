#include "brisel_ui/lists/table_layout.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

TEST(TableLayout, CellsAndHandlesFollowTheWidthsInEitherDirection) {
  const std::vector<double> widths{100, 60, 40};
  EXPECT_EQ(tableCellRects(widths, 30, 8, false, 200),
            (std::vector<QRectF>{{8, 0, 84, 30}, {108, 0, 44, 30}, {168, 0, 24, 30}}));
  EXPECT_EQ(tableCellRects(widths, 30, 8, true, 200),
            (std::vector<QRectF>{{108, 0, 84, 30}, {48, 0, 44, 30}, {8, 0, 24, 30}}));
  EXPECT_EQ(resizeHandleRects(widths, 30, false, 200), (std::vector<QRectF>{{94, 0, 12, 30}, {154, 0, 12, 30}}));
  EXPECT_EQ(resizeHandleRects(widths, 30, true, 200), (std::vector<QRectF>{{94, 0, 12, 30}, {34, 0, 12, 30}}));
  EXPECT_TRUE(resizeHandleRects({120}, 30, false, 200).empty()) << "one column has no handle";
}

struct Resizes {
  std::vector<std::pair<int, double>> moves;
  int ends = 0;
  int resets = 0;
};

TEST(TableLayout, DraggingAHandleReportsInReadingOrder) {
  for (const bool rtl : {false, true}) {
    Resizes seen;
    QWidget window;
    window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    auto* resizer = new TableColumnResizer(
        new QLabel("header"),
        {.onResize = [&](int c, double dx) { seen.moves.emplace_back(c, dx); },
         .onResizeEnd = [&] { ++seen.ends; },
         .onReset = [&] { ++seen.resets; }},
        &window);
    resizer->setWidths({100, 60, 40});
    resizer->setGeometry(0, 0, 200, 30);
    test::showOffscreen(window, {200, 30});
    QWidget* handle = resizer->handles().at(0);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(6, 15));
    EXPECT_TRUE(resizer->indicatorShown(0));
    // Towards the left edge.
    QTest::mouseMove(handle, QPoint(-4, 15));
    QMouseEvent move(QEvent::MouseMove, QPointF(-4, 15), handle->mapToGlobal(QPointF(-4, 15)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(handle, &move);
    EXPECT_TRUE(resizer->indicatorShown(0)) << "stays while dragging outside the strip";
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-4, 15));
    ASSERT_FALSE(seen.moves.empty()) << rtl;
    EXPECT_EQ(seen.moves.back().first, 0);
    EXPECT_EQ(seen.moves.back().second, rtl ? 10 : -10) << "widening the column to its right in reading order";
    EXPECT_EQ(seen.ends, 1);
    QTest::mouseDClick(handle, Qt::LeftButton, {}, QPoint(6, 15));
    EXPECT_EQ(seen.resets, 1);
  }
}

TEST(TableLayout, ACancelledDragEndsOnce) {
  Resizes seen;
  QWidget window;
  auto* resizer = new TableColumnResizer(new QLabel("h"), {.onResizeEnd = [&] { ++seen.ends; }}, &window);
  resizer->setWidths({50, 50});
  resizer->setGeometry(0, 0, 100, 30);
  test::showOffscreen(window, {100, 30});
  QWidget* handle = resizer->handles().at(0);
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(6, 15));
  handle->hide();
  EXPECT_EQ(seen.ends, 1);
}

// Narrowing a column by dragging its handle: a text that no longer fits ends with an ellipsis
// inside its cell instead of being cut mid-glyph at the cell's edge.
TEST(TableLayout, TextCutByANarrowedColumnEndsWithAnEllipsis) {
  QWidget window;
  std::vector<double> widths{160, 60};
  const std::vector<TableColumn> columns{{.id = "domain", .label = "Domain"}, {.id = "size", .label = "Size"}};
  auto* text = new TableCellText(QStringLiteral("mail.example.org"), AppTextStyle::footnote, false);
  auto* row = new TableCells(columns, {text, new TableCellText(QStringLiteral("4 KB"), AppTextStyle::footnote, false)},
                             &window);
  TableColumnResizer* resizer = nullptr;
  resizer = new TableColumnResizer(new QLabel("header"),
                                   {.onResize =
                                        [&](int column, double delta) {
                                          widths[std::size_t(column)] += delta;
                                          row->setWidths(widths);
                                          resizer->setWidths(widths);
                                        }},
                                   &window);
  resizer->setWidths(widths);
  row->setWidths(widths);
  resizer->setGeometry(0, 0, 220, 30);
  row->setGeometry(0, 30, 220, 36);
  test::showOffscreen(window, {220, 66});
  EXPECT_EQ(text->shownText(), QStringLiteral("mail.example.org"));

  QWidget* handle = resizer->handles().at(0);
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(6, 15));
  QMouseEvent move(QEvent::MouseMove, QPointF(-84, 15), handle->mapToGlobal(QPointF(-84, 15)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-84, 15));
  ASSERT_EQ(widths[0], 70);

  const QString shown = text->shownText();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(text->geometry().right(), 70 - 8) << "inside the cell's padding";
  // What is drawn fits the cell: no glyph is cut at its edge.
  const QFontMetricsF metrics(text->font());
  EXPECT_LE(metrics.horizontalAdvance(shown), text->width() + 0.5);
}

}  // namespace
}  // namespace brisel
