#include "brisel_ui/text/selection_area.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/overlays/anchored_popup.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/overlays/tooltip.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace selection_area_test {

struct OffsetCase {
  const char* name;
  QPointF point;
  int offset;
};

// "alpha beta gamma" in two lines of 20 px, the second elided to "gam…".
TEST(SelectionArea, PointsMapToOffsetsAcrossWrappedAndElidedLines) {
  QFont font;
  font.setPixelSize(14);
  const QFontMetricsF metrics(font);
  const QString text = QStringLiteral("alpha beta gamma");
  const QString second = QStringLiteral("gam") + QChar(0x2026);
  const auto lines = selectableLinesOf(
      text, {QStringLiteral("alpha beta"), second},
      {QRectF(0, 0, metrics.horizontalAdvance(QStringLiteral("alpha beta")), 20),
       QRectF(0, 20, metrics.horizontalAdvance(second), 20)});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].start, 11);
  EXPECT_EQ(lines[1].shown, QStringLiteral("gam"));

  const double afterAlpha = metrics.horizontalAdvance(QStringLiteral("alpha"));
  const OffsetCase cases[] = {
      {"above", {5, -4}, 0},
      {"below", {5, 60}, 16},
      {"left of the first line", {-10, 10}, 0},
      {"just past alpha", {afterAlpha + 1, 10}, 5},
      {"right of the first line", {400, 10}, 11},
      {"start of the second line", {0.5, 30}, 11},
      // The ellipsis stands for the rest of the text.
      {"right of the elided line", {400, 30}, 16},
  };
  for (const OffsetCase& c : cases) EXPECT_EQ(selectableOffsetAt(lines, font, c.point, int(text.size())), c.offset) << c.name;
}

// Three texts and a button in an area, shown in a window.
struct Area {
  QWidget window;
  SelectionArea* area;
  StyledText* label;
  TooltipLabel* value;
  StyledText* expiry;
  Card* button;
  int taps = 0;

  Area() {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    label = new StyledText(QStringLiteral("Used traffic"));
    label->setMaxLines(1);
    value = new TooltipLabel(QStringLiteral("1.5 GB"), AppTextStyle::subheadline);
    expiry = new StyledText(QStringLiteral("Never expires"));
    expiry->setMaxLines(1);
    button = new Card;
    button->setOnTap([this] { ++taps; });
    button->setFixedHeight(30);
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(value), static_cast<QWidget*>(expiry),
                       static_cast<QWidget*>(button)})
      layout->addWidget(w);
    layout->addStretch();
    area = new SelectionArea(column, &window);
    area->setGeometry(0, 0, 300, 200);
    window.resize(300, 200);
    test::showOffscreen(window);
    window.activateWindow();
    test::settle();
  }

  // The point in the area just after the `k`-th character of a text's first line.
  QPoint after(QWidget* text, Selectable* selectable, int k) const {
    const auto lines = selectable->selectableLines();
    const QFontMetricsF metrics(selectable->selectableFont());
    const double x = lines[0].box.left() + metrics.horizontalAdvance(selectable->selectableText().left(k));
    return text->mapTo(area, QPointF(x, lines[0].box.center().y()).toPoint());
  }
  // Delivered as the window would: to the widget under the pointer, which passes it up.
  QWidget* under(QPoint areaPoint) const {
    QWidget* hit = area->childAt(areaPoint);
    return hit && !hit->testAttribute(Qt::WA_TransparentForMouseEvents) ? hit : area;
  }
  void drag(QPoint from, QPoint to) {
    QWidget* pressed = under(from);
    QTest::mousePress(pressed, Qt::LeftButton, {}, pressed->mapFrom(area, from));
    // Moves go to the pressed widget until the release.
    QTest::mouseMove(pressed, pressed->mapFrom(area, (from + to) / 2));
    QTest::mouseMove(pressed, pressed->mapFrom(area, to));
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFrom(area, to));
  }
};

TEST(SelectionArea, ADragSelectsAcrossTextsInReadingOrderEitherWay) {
  Area a;
  const QPoint start = a.label->mapTo(a.area, QPoint(0, a.label->height() / 2));
  const QPoint inValue = a.after(a.value, a.value, 3);
  a.drag(start, inValue);
  EXPECT_EQ(a.area->selectedText(), QStringLiteral("Used traffic\n1.5"));

  // Backwards, from below everything to the middle of the label.
  a.drag(QPoint(150, 190), a.after(a.label, a.label, 5));
  EXPECT_EQ(a.area->selectedText(), QStringLiteral("traffic\n1.5 GB\nNever expires"));

  // The selection is painted behind the selected characters only: at the top edge of the line,
  // above the glyphs, the fill shows under "traffic" and not under "Used".
  const QImage shot = a.label->grab().toImage();
  const int y = int(a.label->selectableLines()[0].box.top()) + 1;
  const int selectedX = a.label->mapFrom(a.area, a.after(a.label, a.label, 9)).x();
  EXPECT_NE(shot.pixelColor(selectedX, y), shot.pixelColor(1, y));
}

TEST(SelectionArea, KeysCopyAndSelectAllAndAPressElsewhereClears) {
  Area a;
  a.drag(a.after(a.expiry, a.expiry, 0), a.after(a.expiry, a.expiry, 5));
  QTest::keyClick(a.area, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Never"));

  QTest::keyClick(a.area, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(a.area->selectedText(), QStringLiteral("Used traffic\n1.5 GB\nNever expires"));

  // A click collapses the selection.
  QTest::mouseClick(a.area, Qt::LeftButton, {}, a.after(a.label, a.label, 2));
  EXPECT_FALSE(a.area->hasSelection());

  // A double click takes the word under the pointer.
  QTest::mouseDClick(a.area, Qt::LeftButton, {}, a.after(a.label, a.label, 7));
  EXPECT_EQ(a.area->selectedText(), QStringLiteral("traffic"));
}

TEST(SelectionArea, AControlKeepsItsPressesAndTheMenuOffersCopyAndSelectAll) {
  Area a;
  QTest::mouseClick(a.button, Qt::LeftButton, {}, a.button->rect().center());
  test::settle();
  EXPECT_EQ(a.taps, 1);
  EXPECT_FALSE(a.area->hasSelection());

  a.drag(a.after(a.value, a.value, 0), a.after(a.value, a.value, 3));
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), a.area->mapToGlobal(QPoint(20, 20)));
  QApplication::sendEvent(a.area, &menuEvent);
  ASSERT_NE(a.area->menu(), nullptr);
  auto* menu = static_cast<PopupMenu*>(a.area->menu()->content());
  QStringList labels;
  for (const PopupMenuItem& entry : *menu->state().levels().front().entries) labels << entry.label;
  EXPECT_EQ(labels, (QStringList{QStringLiteral("Copy"), QStringLiteral("Select all")}));
}

}  // namespace selection_area_test
}  // namespace brisel
