#include "brisel_ui/lists/keyed_animated_list_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>

#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;
using List = KeyedAnimatedList<int, int>;

std::vector<int> keys(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}

struct KeyedFixture {
  test::ManualFrames manual;
  QWidget window;
  List* list;
  int built = 0;
  explicit KeyedFixture(std::vector<int> items, int height = 2000) {
    list = new List(
        items, [](const int& i) { return i; },
        [this](const int& i) {
          ++built;
          auto* label = new QLabel(QString::number(i));
          label->setFixedHeight(20);
          return label;
        },
        &window);
    list->setGeometry(0, 0, 200, height);
    test::showOffscreen(window, {200, height});
    list->layoutNow();
  }
  void run(int ms) {
    manual.clock.advance(milliseconds(0));
    manual.clock.advance(milliseconds(ms));
  }
};

TEST(KeyedAnimatedListView, FiftyChangesAnimateFiftyOneDoNot) {
  struct Case {
    int added;
    int removed;
    bool animates;
  };
  for (const Case c : {Case{30, 20, true}, Case{30, 21, false}}) {
    KeyedFixture f(keys(0, 40));
    std::vector<int> next = keys(c.removed, 40);
    for (int i = 100; i < 100 + c.added; ++i) next.push_back(i);
    QWidget* kept = f.list->rowWidget(39);
    f.list->setItems(next);
    EXPECT_EQ(f.list->model().isAnimating(), c.animates) << c.added + c.removed;
    if (c.animates) {
      EXPECT_EQ(f.list->rowWidget(39), kept) << "a kept key keeps its row";
      EXPECT_EQ(f.list->shownHeightOf(f.list->rowWidget(100)), 0) << "entering rows start at no height";
      f.run(150);
      const double mid = f.list->shownHeightOf(f.list->rowWidget(100));
      EXPECT_GT(mid, 0);
      EXPECT_LT(mid, 20);
      f.run(400);
    }
    EXPECT_EQ(f.list->shownHeightOf(f.list->rowWidget(100)), 20);
    EXPECT_EQ(f.list->model().rows().size(), next.size());
  }
}

TEST(KeyedAnimatedListView, AReorderSlidesEveryMovedRow) {
  KeyedFixture f({1, 2, 3});
  f.list->setItems({3, 1, 2});
  EXPECT_FALSE(f.list->model().isAnimating()) << "no row enters or leaves";
  EXPECT_EQ(f.list->slideOffsetOf(f.list->rowWidget(3)), 40) << "drawn where it was";
  EXPECT_EQ(f.list->slideOffsetOf(f.list->rowWidget(1)), -20);
  f.run(100);
  const double mid = f.list->slideOffsetOf(f.list->rowWidget(3));
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 40);
  f.run(300);
  EXPECT_EQ(f.list->slideOffsetOf(f.list->rowWidget(3)), 0);
  EXPECT_EQ(f.list->rowWidget(3)->y(), 0);
}

TEST(KeyedAnimatedListView, LeavingRowsShrinkAlongTheReversedEaseInCubic) {
  KeyedFixture f({1, 2, 3});
  f.list->setItems({1, 3});
  QWidget* leaving = f.list->rowWidget(2);
  EXPECT_EQ(f.list->shownHeightOf(leaving), 20);
  f.run(150);
  // Half way: ease-in-cubic at 0.5 of the reversed run.
  EXPECT_NEAR(f.list->shownHeightOf(leaving), 20 * curves::kEaseInCubic.transform(0.5), 0.5);
  f.run(200);
  EXPECT_EQ(f.list->rowWidget(2), nullptr) << "gone once the run ends";
}

TEST(KeyedAnimatedListView, OnlyRowsInViewAreBuiltAndMovedRowsKeepTheirWidgets) {
  KeyedFixture f(keys(0, 5000), 400);
  EXPECT_LT(f.built, 60) << "a long list builds the rows in view and the cache area only";
  EXPECT_EQ(f.list->rowWidget(4000), nullptr);
  QWidget* rowOf5 = f.list->rowWidget(5);
  const int built = f.built;
  std::vector<int> swapped = keys(0, 5000);
  std::swap(swapped[5], swapped[9]);
  f.list->setItems(swapped);
  EXPECT_EQ(f.built, built) << "a reorder finds every row again by its key";
  EXPECT_EQ(f.list->rowWidget(5), rowOf5);
  EXPECT_EQ(f.list->slideOffsetOf(rowOf5), -80) << "drawn where it was, four rows up";
  f.run(400);
  EXPECT_EQ(rowOf5->parentWidget()->y(), 9 * 20);
}

TEST(KeyedAnimatedListView, TheSeparatorGoesUnderEveryRowButTheLastAndTravelsWithIt) {
  KeyedFixture f({1, 2});
  f.list->setSeparator([] {
    auto* line = new QWidget;
    line->setFixedHeight(1);
    return line;
  });
  f.list->layoutNow();
  ASSERT_NE(f.list->separatorOf(f.list->rowWidget(1)), nullptr);
  EXPECT_EQ(f.list->separatorOf(f.list->rowWidget(2)), nullptr) << "none under the last row";
  EXPECT_EQ(f.list->shownHeightOf(f.list->rowWidget(1)), 21);
  EXPECT_EQ(f.list->rowWidget(2)->parentWidget()->y(), 21);

  f.list->setItems({1, 2, 3});
  EXPECT_NE(f.list->separatorOf(f.list->rowWidget(2)), nullptr) << "no longer the last";
  EXPECT_EQ(f.list->separatorOf(f.list->rowWidget(3)), nullptr);
  f.run(400);
  f.list->setItems({2, 1, 3});
  QWidget* moved = f.list->rowWidget(1);
  EXPECT_EQ(f.list->slideOffsetOf(moved), -21) << "the row and its separator slide as one";
  EXPECT_EQ(f.list->separatorOf(moved)->parentWidget(), moved->parentWidget());
}

class RedBlock : public QWidget {
 public:
  RedBlock() { setFixedHeight(20); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

TEST(KeyedAnimatedListView, AnEnteringRowIsDrawnAsAFadedPictureOfItsShare) {
  test::ManualFrames manual;
  QWidget window;
  auto* list = new List(
      {1}, [](const int& i) { return i; },
      [](const int&) { return new RedBlock; },
      &window);
  list->setGeometry(0, 0, 200, 400);
  test::showOffscreen(window, {200, 400});
  list->layoutNow();
  list->setItems({1, 2});
  manual.clock.advance(milliseconds(0));
  manual.clock.advance(milliseconds(150));
  const double share = list->shownHeightOf(list->rowWidget(2));
  ASSERT_GT(share, 2);
  ASSERT_LT(share, 20);
  const QImage shot = list->grab().toImage();
  const QColor inside = shot.pixelColor(50, 21);
  EXPECT_GT(inside.red(), inside.green() + 40) << "the picture shows";
  EXPECT_GT(inside.green(), 10) << "faded by its share, over the white below";
  const QColor below = shot.pixelColor(50, 20 + int(share) + 2);
  EXPECT_NE(below, QColor(Qt::red)) << "clipped to its share";
}

}  // namespace
}  // namespace brisel
