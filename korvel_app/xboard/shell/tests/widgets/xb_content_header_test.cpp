// The content header: its height, the title and the pill after it, the trailing piece at the
// end, and the row kept to a maximum width in the middle.

#include <gtest/gtest.h>

#include <QLabel>

#include "korvel_app/xboard/shell/widgets/xb_content_header.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"

namespace korvel::xboard {
namespace {

// A piece of a fixed size.
QWidget* block(QSize size) {
  auto* w = new QWidget;
  w->setFixedSize(size);
  return w;
}

TEST(XbContentHeader, PlacesTheTitlePillAndTrailingPieceInItsRow) {
  const struct {
    const char* name;
    int width;
    std::optional<int> maxWidth;
    double rowLeft, rowRight;
  } cases[] = {
      {"no maximum", 900, std::nullopt, 28, 872},
      {"narrower than the maximum", 600, 800, 28, 572},
      {"a maximum of 600 in 1000", 1000, 600, 228, 772},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    xbtest::PanelWindow w({c.width, 200});
    QWidget* pill = block({60, 22});
    QWidget* trailing = block({90, 32});
    auto* header = new XbContentHeader(
        {.title = QStringLiteral("节点"), .pill = pill, .trailing = trailing, .maxWidth = c.maxWidth}, w.page);
    header->setGeometry(0, 0, c.width, header->sizeHint().height());
    header->show();
    EXPECT_EQ(header->height(), 58);
    const QRectF title = header->titleRect();
    EXPECT_DOUBLE_EQ(title.left(), c.rowLeft);
    EXPECT_GT(title.width(), 20);
    EXPECT_EQ(pill->x(), int(std::lround(title.right() + 10))) << "10 after the title";
    EXPECT_EQ(trailing->geometry().right() + 1, int(c.rowRight)) << "at the row's end";
    EXPECT_EQ(pill->geometry().center().y(), trailing->geometry().center().y()) << "both on the row's middle";
  }
}

TEST(XbContentHeader, AGrowingPillIsPlacedAgain) {
  xbtest::PanelWindow w({800, 200});
  auto* pill = new QWidget;
  pill->setFixedSize(0, 0);
  auto* header = new XbContentHeader({.title = QStringLiteral("首页"), .pill = pill}, w.page);
  header->setGeometry(0, 0, 800, 58);
  header->show();
  pill->setFixedSize(70, 24);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(pill->size(), QSize(70, 24));
  EXPECT_EQ(pill->geometry().center().y(), 28);
}

}  // namespace
}  // namespace korvel::xboard
