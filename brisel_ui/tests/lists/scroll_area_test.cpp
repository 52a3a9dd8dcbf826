#include "brisel_ui/lists/scroll_area.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

// A widget that counts the paint events it gets.
class PaintTally : public QWidget {
 public:
  using QWidget::QWidget;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// A page in a scroll area: a field with the focus, a spot that takes none and, away from both,
// a card that nothing here changes.
struct FocusedScrollPage {
  QWidget window;
  QScrollArea* area;
  QLineEdit* field;
  PaintTally* spot;
  PaintTally* card;

  FocusedScrollPage() {
    area = new ScrollArea(&window);
    area->setGeometry(0, 0, 400, 400);
    area->setFrameShape(QFrame::NoFrame);
    // See-through, as the panel's pages are: what the area repaints, all it holds repaints.
    area->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    QPalette clear = body->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    body->setPalette(clear);
    body->resize(380, 600);
    field = new QLineEdit(body);
    field->setGeometry(10, 10, 200, 30);
    spot = new PaintTally(body);
    spot->setGeometry(10, 60, 200, 40);
    card = new PaintTally(body);
    card->setGeometry(10, 200, 200, 100);
    area->setWidget(body);
    test::showOffscreen(window, {400, 400});
    field->setFocus();
    QTest::qWait(50);
    card->paints = 0;
  }

  void frame() {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &request);
  }

  // A click on the spot, and the frame that follows.
  void clickSpot() {
    QTest::mouseClick(spot, Qt::LeftButton, {}, spot->rect().center());
    frame();
  }
};

TEST(ScrollArea, AClickThatGivesItTheFocusRepaintsNothingElse) {
  FocusedScrollPage page;
  page.clickSpot();
  EXPECT_EQ(QApplication::focusWidget(), page.area) << "the focus goes to the area, as Qt gives it";
  EXPECT_EQ(page.card->paints, 0) << "the card away from the click is not painted again";
  page.field->setFocus();
  page.frame();
  EXPECT_EQ(page.card->paints, 0) << "nor when the focus leaves the area";
}

}  // namespace
}  // namespace brisel
